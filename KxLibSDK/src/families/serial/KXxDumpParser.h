#ifndef KXLIB_KXXDUMPPARSER_H
#define KXLIB_KXXDUMPPARSER_H

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kxlib {

// The raw device state of a serial-family controller, in device units.
struct KXxRawData
{
    int runMode = 1;     // a _RunMode value
    int triggerEdge = 1; // a _TrgEdge value
    uint32_t delayUs = 0;
    uint32_t onUs = 0;
    uint32_t offUs = 0;
    uint8_t supplyStep = 0; // volts + 50
    uint8_t rangeBits = 0;  // bit i: output i in the high current range
    std::vector<uint8_t> channelSteps;
    double inputVoltageRaw = 0.0;
    double supplyMeasureRaw = 0.0;
    std::string versionText;
    uint8_t faultCode = 0;
    double temperature = 0.0;
};

// Reads the lines of a "GA" dump into a raw image. Pure: no I/O.
class CKXxDumpParser
{
public:
    enum LineKind
    {
        LINE_IGNORED, // empty, or a well-formed line of a tag that is not read
        LINE_VALUE,
        LINE_END_OF_DUMP, // a "Y#KX1" or "Y#KX6" line
        LINE_MALFORMED    // a line that cannot be read; the image is unchanged
    };

    // The value lines of a dump, one bit each.
    enum Value : uint32_t
    {
        VALUE_NONE = 0,
        VALUE_CHANNEL = 1u << 0, // "C#i#n", the channel index tells which
        VALUE_DELAY = 1u << 1,
        VALUE_FAULT = 1u << 2,
        VALUE_OFF_TIME = 1u << 3,
        VALUE_INPUT_VOLTAGE = 1u << 4,
        VALUE_SUPPLY_MEASURE = 1u << 5,
        VALUE_MODE = 1u << 6,
        VALUE_ON_TIME = 1u << 7,
        VALUE_EDGE = 1u << 8,
        VALUE_RANGES = 1u << 9,
        VALUE_TEMPERATURE = 1u << 10,
        VALUE_SUPPLY = 1u << 11,
        VALUE_VERSION = 1u << 12
    };

    // Which value a LINE_VALUE line set.
    struct Applied
    {
        Value value = VALUE_NONE;
        int channel = -1; // for VALUE_CHANNEL
    };

    static LineKind ApplyLine(const QString& line, KXxRawData& image, Applied* applied = nullptr);

    // The device mode code of a running mode, and back.
    static unsigned int ModeCode(int runMode);
    static int RunModeFromCode(unsigned int code);
};

// Which of the values a complete dump carries have arrived since collecting
// started, and whether a line that could not be read came with them.
class CKXxDumpProgress
{
public:
    // Starts over for a dump of the given number of current outputs.
    void Restart(size_t channels);
    // Takes the kind of one line and, for a value line, what it set.
    void Note(CKXxDumpParser::LineKind kind, const CKXxDumpParser::Applied& applied);
    bool Malformed() const { return m_malformed; }
    // Every value the conversion takes into the model has arrived.
    bool AllValues() const;

private:
    uint32_t m_values = 0;
    std::vector<bool> m_channels;
    bool m_malformed = false;
};

} // namespace kxlib

#endif
