/*
 * Converts between the '#'-separated text lines of the protocol and a RawControllerData image. A
 * received line goes through ParseReplyLine, which looks its tag up in a rule table, converts the
 * fields, checks index and length, and only then stores the values; the result tells the caller
 * what kind of line it was. In the other direction the Format functions turn an image, a trigger
 * index or address parameters into request text. No state is kept between calls: the caller owns
 * the image, and its vector sizes decide which element indexes are accepted.
 */
#include "families/text/TextProtocol.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>

#include "families/common/FamilyCommon.h"
#include "families/common/ReplyFields.h"

namespace kxlib {
namespace textproto {

namespace {

// Which vector of the image a tag's first field indexes.
enum ElementVector
{
    // The first field is plain data, or an index that ParseReplyLine checks by itself, as for the
    // pages of "LM".
    EV_NONE,
    EV_TRIGGERS,
    EV_CHANNELS,
    EV_SUPPLIES
};

// A tag the library reads: its fields after the tag, one letter each ('i'
// decimal integer, 'd' decimal number, 'x' hexadecimal text), and the
// vector its first field indexes.
struct TagRule
{
    char group;
    char item;
    const char* fields;
    ElementVector vector;
};

// A new tag needs a row here and a case in Apply; with the row alone, the line would be reported
// as applied although nothing was stored. A row that names a vector must start with 'i', because
// the index is taken from ints[0].
const TagRule kTagRules[] = {
    {'L', 'A', "i", EV_NONE},       {'L', 'S', "x", EV_NONE},        {'L', 'M', "ix", EV_NONE},
    {'N', 'N', "ii", EV_TRIGGERS},  {'P', 'C', "ii", EV_CHANNELS},   {'P', 'E', "i", EV_NONE},
    {'P', 'I', "ii", EV_CHANNELS},  {'P', 'M', "ii", EV_NONE},       {'P', 'N', "ii", EV_TRIGGERS},
    {'P', 'O', "iii", EV_SUPPLIES}, {'P', 'T', "iiii", EV_TRIGGERS}, {'T', 'C', "id", EV_CHANNELS},
    {'T', 'E', "i", EV_NONE},       {'T', 'H', "d", EV_NONE},        {'T', 'I', "d", EV_NONE},
    {'T', 'L', "d", EV_NONE},       {'T', 'O', "idd", EV_SUPPLIES},  {'T', 'R', "ii", EV_TRIGGERS},
    {'T', 'V', "id", EV_CHANNELS},  {'X', 'L', "iiii", EV_NONE},
};

// Must be no smaller than the longest field string in kTagRules, since TagFields::Read fills its
// arrays by field position without a bound check.
constexpr int kMaxTagFields = 4;

const TagRule* FindRule(char group, char item)
{
    for (const TagRule& rule : kTagRules) {
        if (rule.group == group && rule.item == item)
            return &rule;
    }
    return nullptr;
}

// The fields of a known tag, checked and converted. Decimal fields are read
// with single precision, then widened; "nan", "inf" and values beyond single
// precision are no decimal numbers a device sends.
struct TagFields
{
    // The three arrays share one numbering, the field's position after the tag. "TO#1#24.5#23.9"
    // fills ints[0] = 1, decimals[1] = 24.5 and decimals[2] = 23.9, and leaves the other slots at
    // their defaults.
    int ints[kMaxTagFields] = {};
    double decimals[kMaxTagFields] = {};
    QString texts[kMaxTagFields];

    bool Read(const TagRule& rule, const QStringList& fields)
    {
        const int count = static_cast<int>(std::strlen(rule.fields));
        // fields still holds the tag at position 0, hence the minus one: "PI#2#1" splits into
        // three parts for two fields. Surplus fields at the end are accepted and not looked at.
        if (fields.size() - 1 < count)
            return false;
        for (int i = 0; i < count; ++i) {
            const QString field = fields.at(i + 1).trimmed();
            bool ok = false;
            switch (rule.fields[i]) {
            case 'i':
                ints[i] = field.toInt(&ok, 10);
                break;
            case 'd':
                ok = family::ReadDecimal(field, decimals[i]);
                break;
            default:
                // An empty text passes this test, so the length has to be checked by the caller.
                // The digits must be tested because QByteArray::fromHex skips invalid characters
                // instead of failing.
                ok = IsHexText(field);
                texts[i] = field;
                break;
            }
            if (!ok)
                return false;
        }
        return true;
    }

    static bool IsHexText(const QString& text)
    {
        for (QChar c : text) {
            const ushort u = c.unicode();
            const bool hex =
                (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
            if (!hex)
                return false;
        }
        return true;
    }
};

bool TakesGroup(const ParseOptions& options, char group)
{
    // A null group list takes every group. The zero test is needed because strchr also finds the
    // terminating zero of the list and would report a match.
    return !options.groups || (group != 0 && std::strchr(options.groups, group) != nullptr);
}

// An index of -1 means that the line concerns no single element.
ReplyResult Tagged(ReplyKind kind, char group, char item, int index = -1)
{
    ReplyResult r;
    r.kind = kind;
    r.group = group;
    r.item = item;
    r.index = index;
    return r;
}

size_t VectorSize(const RawControllerData& raw, ElementVector vector)
{
    switch (vector) {
    case EV_TRIGGERS:
        return raw.triggers.size();
    case EV_CHANNELS:
        return raw.channels.size();
    case EV_SUPPLIES:
        return raw.supplies.size();
    default:
        return 0;
    }
}

// Stores the checked fields of a data line into the image.
void Apply(RawControllerData& raw, char group, char item, const TagFields& f,
           const ParseOptions& options)
{
    // For vector tags the index was already range-checked by ParseReplyLine. The clamp matters for
    // tags such as "LA", whose first field may be negative and would wrap to a huge size_t; i is
    // not used there.
    const size_t i = static_cast<size_t>(std::max(f.ints[0], 0));
    // Both letters are packed into one integer so that a single switch can select the tag: 'P' is
    // 80 and 'C' is 67, so "PC" becomes 80 * 256 + 67 = 20547.
    switch (group * 256 + item) {
    case 'L' * 256 + 'A':
        // The number itself is stored either way; the option only decides whether it also counts
        // as valid.
        if (options.markAnalogIdValid)
            raw.analogIdValid = true;
        raw.analogId = f.ints[0];
        break;
    case 'L' * 256 + 'S':
        raw.signature.SetId(QByteArray::fromHex(f.texts[0].toLatin1()));
        break;
    case 'L' * 256 + 'M':
        raw.signature.SetPage(f.ints[0], QByteArray::fromHex(f.texts[1].toLatin1()));
        break;
    case 'N' * 256 + 'N':
        // Only the bit of value 2 counts here: 2 and 3 set the state, 0 and 1 clear it.
        raw.triggers[i].active = f.ints[1] & 2;
        break;
    case 'P' * 256 + 'C':
        // The wire carries thousandths, so 350 is stored as 0.35.
        raw.channels[i].currentValue = f.ints[1] * 0.001;
        break;
    case 'P' * 256 + 'E':
        // Only the low byte decides, so 256 still reads as the positive edge.
        raw.triggerEdge = (f.ints[0] & 0xFF) ? TE_NEGATIVE : TE_POSITIVE;
        break;
    case 'P' * 256 + 'I':
        raw.channels[i].trgInputIndex = f.ints[1];
        break;
    case 'P' * 256 + 'M':
        // The mode is the second field; the first must parse but is not used. FormatWriteSequence
        // sends 0 in that place.
        raw.runMode = RunModeFromWire(f.ints[1]);
        break;
    case 'P' * 256 + 'N':
        raw.triggers[i].enable = f.ints[1];
        // The enable value also overwrites the active state, so an "NN" line for the same trigger
        // has an effect only when it comes after this one.
        raw.triggers[i].active = f.ints[1];
        break;
    case 'P' * 256 + 'O':
        raw.supplies[i].voltageValue = f.ints[1];
        raw.supplies[i].autosenseValue = f.ints[2];
        break;
    case 'P' * 256 + 'T':
        // Times arrive in millionths and are kept unscaled in the image: 1500 becomes 0.0015.
        raw.triggers[i].delayTime = f.ints[1] * 1e-6;
        raw.triggers[i].onTime = f.ints[2] * 1e-6;
        raw.triggers[i].offTime = f.ints[3] * 1e-6;
        break;
    case 'T' * 256 + 'C':
        raw.channels[i].currentMeasure = f.decimals[1] * 0.001;
        break;
    case 'T' * 256 + 'E':
        raw.faultCode = f.ints[0];
        break;
    case 'T' * 256 + 'H':
        raw.temperature = f.decimals[0];
        break;
    case 'T' * 256 + 'I':
        raw.inputVoltage = f.decimals[0];
        break;
    case 'T' * 256 + 'L':
        raw.maxInputPower = f.decimals[0];
        break;
    case 'T' * 256 + 'O':
        raw.supplies[i].optimalVoltage = f.decimals[1];
        raw.supplies[i].voltageMeasure = f.decimals[2];
        break;
    case 'T' * 256 + 'R':
        raw.triggers[i].eventCount = f.ints[1];
        break;
    case 'T' * 256 + 'V':
        raw.channels[i].voltageMeasure = f.decimals[1];
        break;
    default:
        break;
    }
}

// True when the text holds a character that would split a field, end the line or cut the string
// short.
bool ContainsFieldBreak(const std::string& text)
{
    for (char c : text) {
        if (c == '#' || c == '\r' || c == '\n' || c == '\0')
            return true;
    }
    return false;
}

} // namespace

// Restores the defaults in the existing elements but does not change the vector sizes, so the
// image must be sized separately.
void ResetRawData(RawControllerData& raw)
{
    raw.runMode = RM_OFF;
    raw.triggerEdge = TE_POSITIVE;
    for (RawTriggerData& t : raw.triggers) {
        t.enable = 1;
        t.active = 1;
        t.delayTime = 0.0;
        t.onTime = 0.0;
        t.offTime = 0.0;
    }
    for (size_t i = 0; i < raw.channels.size(); ++i) {
        RawChannelData& c = raw.channels[i];
        // By default each channel follows the trigger input with its own number.
        c.trgInputIndex = static_cast<int>(i);
        c.currentValue = 0.0;
        c.currentMeasure = 0.0;
        c.voltageMeasure = 0.0;
    }
    for (RawSupplyData& s : raw.supplies) {
        s.autosenseValue = 0;
        s.voltageValue = 0.0;
        s.optimalVoltage = 0.0;
        s.voltageMeasure = 0.0;
    }
    raw.faultCode = 0;
    raw.temperature = 0.0;
    raw.inputVoltage = 0.0;
    raw.maxInputPower = 0.0;
    raw.analogIdValid = false;
    raw.analogId = 0;
    raw.signature.Reset();
}

_RunMode RunModeFromWire(int modeNumber)
{
    // Only the low byte is used: 258 is 0x102 and reads as 2, continuous. Zero and unknown numbers
    // mean off.
    switch (modeNumber & 0xFF) {
    case 1:
        return RM_EXTERNAL_TRIGGER;
    case 2:
        return RM_CONTINUOUS;
    case 3:
        return RM_SOFTWARE_TRIGGER;
    case 4:
        return RM_EXTERNAL_SWITCH;
    case 5:
        return RM_INTERNAL_TRIGGER;
    default:
        return RM_OFF;
    }
}

// The inverse of RunModeFromWire; a mode without a number of its own is sent as 0, which reads
// back as off.
unsigned int RunModeToWire(int runMode)
{
    switch (runMode) {
    case RM_EXTERNAL_TRIGGER:
        return 1;
    case RM_CONTINUOUS:
        return 2;
    case RM_SOFTWARE_TRIGGER:
        return 3;
    case RM_EXTERNAL_SWITCH:
        return 4;
    case RM_INTERNAL_TRIGGER:
        return 5;
    default:
        return 0;
    }
}

// With a null image only log and end lines are recognised, and known data lines come back as
// ignored. A data line changes the image only after all its checks have passed, so a malformed one
// leaves it as it was.
ReplyResult ParseReplyLine(const QString& rawLine, RawControllerData* image,
                           const ParseOptions& options)
{
    QString line = rawLine;
    line.remove(QLatin1Char('\r'));
    line.remove(QLatin1Char('\n'));
    if (!family::IsPrintableLine(line))
        return Tagged(RK_MALFORMED, 0, 0);
    const QStringList fields = line.split(QLatin1Char('#'), Qt::KeepEmptyParts);
    const QString& tag = fields.at(0);
    // Splitting with KeepEmptyParts yields at least one part even for an empty line, so at(0)
    // above is valid; the empty tag then ends here with a default result.
    if (tag.size() != 2)
        return ReplyResult();
    const char group = tag.at(0).toLatin1();
    const char item = tag.at(1).toLatin1();

    if (item == '!') {
        if (!std::strchr("ALNPTS", group))
            return Tagged(RK_IGNORED, group, item);
        // Pages that never arrived leave no half-read signature behind.
        if (group == 'L' && image && TakesGroup(options, group) && !image->signature.ArePagesFull())
            image->signature.Reset();
        return Tagged(RK_END, group, item);
    }

    const TagRule* rule = FindRule(group, item);
    if (!rule)
        return Tagged(RK_IGNORED, group, item);
    TagFields values;
    // Log lines are handled before the image and group tests, so they get through whatever the
    // caller is currently reading.
    if (group == 'X') {
        if (!values.Read(*rule, fields))
            return Tagged(RK_MALFORMED, group, item);
        ReplyResult r = Tagged(RK_LOG, group, item);
        r.logType = values.ints[0];
        r.logCode = values.ints[1];
        r.logValue1 = values.ints[2];
        r.logValue2 = values.ints[3];
        return r;
    }
    // This comes before the fields are read, so a broken line of a group the caller does not take
    // counts as ignored, not malformed.
    if (!image || !TakesGroup(options, group))
        return Tagged(RK_IGNORED, group, item);
    RawControllerData& raw = *image;

    if (!values.Read(*rule, fields))
        return Tagged(RK_MALFORMED, group, item);
    int index = -1;
    if (rule->vector != EV_NONE) {
        index = values.ints[0];
        // Apply indexes the vectors unchecked and relies on this test. The bad index is handed
        // back with the result.
        if (index < 0 || static_cast<size_t>(index) >= VectorSize(raw, rule->vector))
            return Tagged(RK_MALFORMED, group, item, index);
    }
    // Two hexadecimal digits stand for one byte, so the text must be exactly twice the byte count.
    if (group == 'L' && item == 'S' && values.texts[0].size() != 2 * EEPROM_ID_SIZE)
        return Tagged(RK_MALFORMED, group, item);
    if (group == 'L' && item == 'M') {
        index = values.ints[0];
        if (index < 0 || index >= raw.signature.GetPagesCount()
            || values.texts[1].size() != 2 * CEepromSignature::GetPagesSize())
            return Tagged(RK_MALFORMED, group, item, index);
    }
    Apply(raw, group, item, values, options);
    return Tagged(RK_APPLIED, group, item, index);
}

// Rounds to the nearest whole unit: 0.0015 at a resolution of 1e-6 gives 1500, even if the
// division lands slightly below it.
unsigned int ToWireUnits(double value, double resolution)
{
    // Written as a negated comparison so that a NaN resolution is caught along with zero and
    // negative ones.
    if (!(resolution > 0.0))
        return 0;
    const double units = value / resolution + 0.5;
    if (!(units >= 0.0)) // negative or NaN
        return 0;
    // Converting a double beyond the target's range is undefined in C++, so large values are
    // capped before the cast.
    if (units >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(units);
}

// Unlike ToWireUnits this cuts the fraction off: 24.9 is sent as 24. Negative values and NaN
// become 0.
unsigned int ToWireVolts(double volts)
{
    if (!(volts >= 0.0))
        return 0;
    if (volts >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(volts);
}

// The order is edge, triggers, supplies, channels, run mode and finally "SP", so the mode follows
// the settings of the elements. One list entry can hold two CR-terminated lines.
QList<QByteArray> FormatWriteSequence(const RawControllerData& image, double timeResolution,
                                      double currentResolution)
{
    QList<QByteArray> writes;
    writes << QByteArray("PE#") + QByteArray::number(image.triggerEdge == TE_NEGATIVE ? 1u : 0u)
                  + "\r";
    for (size_t i = 0; i < image.triggers.size(); ++i) {
        const RawTriggerData& t = image.triggers[i];
        const int index = static_cast<int>(i);
        // With a resolution of 1e-6, trigger 0 with an on time of 0.001, no delay or off time and
        // enable 1 gives "PT#0#0#1000#0" and "PN#0#1".
        writes << QString::asprintf("PT#%d#%u#%u#%u\rPN#%d#%d\r", index,
                                    ToWireUnits(t.delayTime, timeResolution),
                                    ToWireUnits(t.onTime, timeResolution),
                                    ToWireUnits(t.offTime, timeResolution), index, t.enable)
                      .toLatin1();
    }
    for (size_t i = 0; i < image.supplies.size(); ++i) {
        const RawSupplyData& s = image.supplies[i];
        writes << QString::asprintf("PO#%d#%u#%u\r", static_cast<int>(i),
                                    ToWireVolts(s.voltageValue),
                                    static_cast<unsigned int>(s.autosenseValue))
                      .toLatin1();
    }
    for (size_t i = 0; i < image.channels.size(); ++i) {
        const RawChannelData& c = image.channels[i];
        const int index = static_cast<int>(i);
        writes << QString::asprintf("PC#%d#%u\rPI#%d#%d\r", index,
                                    ToWireUnits(c.currentValue, currentResolution), index,
                                    c.trgInputIndex)
                      .toLatin1();
    }
    writes << QString::asprintf("PM#0#%u\r", RunModeToWire(image.runMode)).toLatin1();
    writes << QByteArray("SP\r");
    return writes;
}

// The active states travel separately: FormatWriteSequence sends a trigger's enable value but not
// its active state.
QList<QByteArray> FormatTriggerActiveLines(const RawControllerData& image)
{
    QList<QByteArray> writes;
    for (size_t i = 0; i < image.triggers.size(); ++i) {
        writes << QString::asprintf("N#%d#%d\r", static_cast<int>(i),
                                    image.triggers[i].active ? 1 : 0)
                      .toLatin1();
    }
    return writes;
}

QByteArray FormatSoftwareTrigger(int triggerIndex)
{
    return QString::asprintf("XT#%u\r", static_cast<unsigned int>(triggerIndex)).toLatin1();
}

// Expects address, mask, mode and name in params, in this order; further entries are not used. On
// failure the request is left empty.
bool FormatAddressChangeRequest(const std::string& serialNumber,
                                const std::vector<std::string>& params, QString& request)
{
    request.clear();
    if (params.size() < 4)
        return false;
    const std::string& ip = params[0];
    const std::string& mask = params[1];
    const std::string& name = params[3];
    // A '#' inside a value would shift the fields after it, and a line end would cut the request
    // in two. The mode is not tested because its text is only compared, never sent.
    if (ContainsFieldBreak(serialNumber) || ContainsFieldBreak(ip) || ContainsFieldBreak(mask)
        || ContainsFieldBreak(name))
        return false;
    // The comparison is exact: "dhcp" in lower case selects 'F' like any other text.
    const QChar mode = params[2] == "DHCP" ? QLatin1Char('D') : QLatin1Char('F');
    // All values go into one arg() call, which replaces the markers in a single pass; with chained
    // calls, a name containing "%1" could be altered by a later replacement.
    request =
        QStringLiteral("%1#I#%2#%3#%4#%5#%6")
            .arg(QString::fromLatin1(family::kControllerVendor),
                 QString::fromStdString(serialNumber), QString(mode), QString::fromStdString(ip),
                 QString::fromStdString(mask), QString::fromStdString(name));
    return true;
}

QByteArray SerialAddressChangeRequest(const QString& request)
{
    return QByteArray("&") + request.toLatin1() + "\r";
}

// Three CR-terminated lines: "&#1", the request and the vendor text with "!". The request is
// converted to Latin-1 just as in SerialAddressChangeRequest, so the same string gives the same
// bytes in both.
QByteArray SerialAddressChangeAnswer(const QString& request)
{
    return QByteArray("&#1\r") + request.toLatin1() + "\r" + family::kControllerVendor + "!\r";
}

} // namespace textproto
} // namespace kxlib
