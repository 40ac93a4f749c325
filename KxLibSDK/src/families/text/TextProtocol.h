#ifndef KXLIB_TEXTPROTOCOL_H
#define KXLIB_TEXTPROTOCOL_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>
#include <vector>

#include "kxlib.h"
#include "signature/EepromSignature.h"

namespace kxlib {
namespace textproto {

// Raw device state of the text families, in physical units (seconds,
// amperes, volts); wire units are applied when a line is parsed or formatted.
struct RawTriggerData
{
    int enable = 1; // 1 = enabled
    int active = 1; // non-zero = active
    double delayTime = 0.0;
    double onTime = 0.0;
    double offTime = 0.0;
    int eventCount = 0;
};

struct RawChannelData
{
    int trgInputIndex = 0; // 255 on the wire means no trigger input
    double currentValue = 0.0;
    double currentMeasure = 0.0;
    double voltageMeasure = 0.0;
};

struct RawSupplyData
{
    int autosenseValue = 0; // 1 = on
    double voltageValue = 0.0;
    double optimalVoltage = 0.0;
    double voltageMeasure = 0.0;
};

struct RawControllerData
{
    int runMode = RM_OFF;
    int triggerEdge = TE_POSITIVE;
    std::vector<RawTriggerData> triggers;
    std::vector<RawChannelData> channels;
    std::vector<RawSupplyData> supplies;
    int faultCode = 0;
    double temperature = 0.0;
    double inputVoltage = 0.0;
    double maxInputPower = 0.0;
    bool analogIdValid = false;
    int analogId = 0;
    CEepromSignature signature;
};

// Power-on defaults of a raw image; vector sizes are kept, event counts too.
void ResetRawData(RawControllerData& raw);

// Wire value of "no trigger input" on a current output.
constexpr int kNoTriggerInput = 255;

// --- Reply lines ---

enum ReplyKind
{
    RK_IGNORED = 0,  // empty line, bracket acknowledgement, well-formed line of an unknown tag,
                     // or a line of a group the caller does not take
    RK_APPLIED = 1,  // the line changed (or could have changed) the image
    RK_END = 2,      // an end line "A!", "L!", "N!", "P!", "T!" or "S!"
    RK_LOG = 3,      // an "XL" device log record
    RK_MALFORMED = 4 // a line of a known tag that does not parse, or line noise
};

struct ReplyResult
{
    ReplyKind kind = RK_IGNORED;
    // The line's two-character tag: its group letter and its item ('!' for
    // an end line). Both 0 for line noise and for lines without such a tag.
    char group = 0;
    char item = 0;
    // The element (trigger, channel, supply, EEPROM page) the line names; -1
    // when the tag names none.
    int index = -1;
    int logType = 0;
    int logCode = 0;
    int logValue1 = 0;
    int logValue2 = 0;
};

struct ParseOptions
{
    // "LA" marks the analog id as valid (one family stores the id only).
    bool markAnalogIdValid = true;
    // The group letters whose lines are taken; a line of any other group is
    // reported as RK_IGNORED (with its tag) and not looked at further. NULL
    // takes every group. End lines and log records are reported whatever
    // their group; an end line acts on the image only when its group is
    // taken.
    const char* groups = nullptr;
};

// Parses one reply line (its CR, and stray LF, removed) into the image.
// Fields are '#'-separated; fields beyond the ones a tag carries are
// accepted. A line of a known tag with too few fields, a field that is not
// a number (integers: decimal; decimals: finite in single precision), an
// index that names no element, or hexadecimal text of the wrong length is
// RK_MALFORMED, and so is any line holding a byte outside printable ASCII;
// a malformed line changes nothing. "L!" resets an incomplete signature.
// "S!" is reported as an end line with group 'S'. With a NULL image the line
// is only classified (end lines, log records and line noise), nothing is
// applied.
ReplyResult ParseReplyLine(const QString& line, RawControllerData* image,
                           const ParseOptions& options = ParseOptions());

// Mode number on the wire <-> running mode.
_RunMode RunModeFromWire(int modeNumber);
unsigned int RunModeToWire(int runMode);

// --- Requests ---

// Seconds or amperes to a whole wire unit, rounded half up; NaN, negative and
// huge values are held to the unsigned range.
unsigned int ToWireUnits(double value, double resolution);
// Volts to whole volts, truncated (23.9 V -> 23).
unsigned int ToWireVolts(double volts);

// The parameter write sequence, one entry per write: edge, per trigger
// times and enable, per supply voltage, per channel current and trigger
// input, running mode, and the store request "SP".
QList<QByteArray> FormatWriteSequence(const RawControllerData& image, double timeResolution,
                                      double currentResolution);
// One "N#i#active" line per trigger input.
QList<QByteArray> FormatTriggerActiveLines(const RawControllerData& image);
// The software trigger request.
QByteArray FormatSoftwareTrigger(int triggerIndex);

// --- Network address change ---

// Builds "Tolvane#I#serial#mode#ip#mask#name" from the new parameter list
// (ip, mask, "DHCP" or another mode, name). Returns false when fewer than
// four entries are given or when a field holds a field separator or a line
// break, which would change what the device reads.
bool FormatAddressChangeRequest(const std::string& serialNumber,
                                const std::vector<std::string>& params, QString& request);
// The serial-line form: "&" + request + CR.
QByteArray SerialAddressChangeRequest(const QString& request);
// The exact echo a device gives to the serial request.
QByteArray SerialAddressChangeAnswer(const QString& request);

} // namespace textproto
} // namespace kxlib

#endif
