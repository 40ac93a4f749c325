/*
 * Turns the lines of a device dump into a raw image and keeps track of how complete the dump is.
 * ApplyLine strips the line breaks, splits the line at its first '#', looks up the tag and stores
 * the value once it has been read in full. It holds no state of its own: the caller owns the image
 * and passes the result of each line to CKXxDumpProgress. That class has to be restarted before a
 * new dump, and its answers tell the caller whether the image may be used when the end line
 * arrives.
 */
#include "families/serial/KXxDumpParser.h"

#include <QStringList>

#include <algorithm>
#include <limits>

#include "families/common/ReplyFields.h"
#include "kxlib.h"

namespace kxlib {

namespace {

using Value = CKXxDumpParser::Value;

// The tags of the value lines a dump carries.
const struct
{
    // Compared in full and with case, so "IVI" and "IVO" stay distinct and a garbled tag is
    // ignored, not reported as malformed.
    const char* tag;
    Value value;
} kValueTags[] = {
    {"C", CKXxDumpParser::VALUE_CHANNEL},
    {"D", CKXxDumpParser::VALUE_DELAY},
    {"E", CKXxDumpParser::VALUE_FAULT},
    {"F", CKXxDumpParser::VALUE_OFF_TIME},
    {"IVI", CKXxDumpParser::VALUE_INPUT_VOLTAGE},
    {"IVO", CKXxDumpParser::VALUE_SUPPLY_MEASURE},
    {"M", CKXxDumpParser::VALUE_MODE},
    {"N", CKXxDumpParser::VALUE_ON_TIME},
    {"R", CKXxDumpParser::VALUE_EDGE},
    {"S", CKXxDumpParser::VALUE_RANGES},
    {"T", CKXxDumpParser::VALUE_TEMPERATURE},
    {"U", CKXxDumpParser::VALUE_SUPPLY},
    {"V", CKXxDumpParser::VALUE_VERSION},
};

// Sets every bit up to VALUE_VERSION, the highest one: (1 << 13) - 1 is 0x1FFF, 13 values. A value
// added above it must take its place here, or a complete dump would not require it.
const uint32_t kAllValues = (CKXxDumpParser::VALUE_VERSION << 1) - 1;

Value ValueOfTag(const QString& tag)
{
    for (const auto& t : kValueTags)
        if (tag == QLatin1String(t.tag))
            return t.value;
    return CKXxDumpParser::VALUE_NONE;
}

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// The line without its carriage return and a stray line feed on either side
// (a device that ends its lines with CR LF leaves the LF before the next one).
QString WithoutLineBreaks(const QString& line)
{
    // Only line breaks are removed; spaces stay for the value readers to trim. A line made of
    // nothing but breaks becomes empty.
    int begin = 0;
    int end = line.size();
    while (begin < end && IsLineBreak(line.at(begin)))
        ++begin;
    while (end > begin && IsLineBreak(line.at(end - 1)))
        --end;
    return line.mid(begin, end - begin);
}

// A decimal unsigned integer of 32 bits, white space around it allowed.
bool UInt(const QString& text, uint32_t& value)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return false;
    // The sum is 64 bits wide so that the check after each digit sees an overflow before it can
    // wrap: "4294967296" fails at its last digit. The check also bounds the work on a long run of
    // digits.
    uint64_t v = 0;
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + uint64_t(c.unicode() - '0');
        if (v > std::numeric_limits<uint32_t>::max())
            return false;
    }
    value = uint32_t(v);
    return true;
}

// "i#n" of a "C#" line: an existing output and its step.
bool ChannelStep(const QString& text, size_t channels, int& index, uint32_t& step)
{
    // For the line "C#2#140" the text here is "2#140", giving index 2 and step 140. The index is
    // checked against the number of outputs because the caller uses it to address the step vector.
    const QStringList parts = text.split(QLatin1Char('#'));
    uint32_t i = 0;
    if (parts.size() != 2 || !UInt(parts.at(0), i) || i >= channels || !UInt(parts.at(1), step))
        return false;
    index = int(i);
    return true;
}

} // namespace

// A mode without a code of its own is sent as 0, the code that reads back as off.
unsigned int CKXxDumpParser::ModeCode(int runMode)
{
    switch (runMode) {
    case RM_EXTERNAL_TRIGGER:
        return 1;
    case RM_CONTINUOUS:
        return 2;
    case RM_SOFTWARE_TRIGGER:
        return 3;
    default:
        return 0;
    }
}

int CKXxDumpParser::RunModeFromCode(unsigned int code)
{
    // Only the low byte counts, so 258 reads as 2, continuous. Unknown codes read as off.
    switch (code % 256) {
    case 1:
        return RM_EXTERNAL_TRIGGER;
    case 2:
        return RM_CONTINUOUS;
    case 3:
        return RM_SOFTWARE_TRIGGER;
    default:
        return RM_OFF;
    }
}

CKXxDumpParser::LineKind CKXxDumpParser::ApplyLine(const QString& rawLine, KXxRawData& image,
                                                   Applied* applied)
{
    // Cleared first, so that a line that stores nothing cannot leave the result of an earlier line
    // behind.
    if (applied)
        *applied = Applied();
    const QString line = WithoutLineBreaks(rawLine);
    if (line.isEmpty())
        return LINE_IGNORED;
    // Needs the line breaks gone already: a carriage return is below 0x20 and would make every
    // line malformed.
    if (!family::IsPrintableLine(line))
        return LINE_MALFORMED;
    // Every dump line is a tag, '#' and its value.
    const int separator = line.indexOf(QLatin1Char('#'));
    if (separator < 0)
        return LINE_MALFORMED;
    const QString tag = line.left(separator);
    const QString text = line.mid(separator + 1);

    // An end line naming another model does not end the dump; it is ignored like an unknown tag.
    if (tag == QLatin1String("Y")) {
        const QString model = text.simplified();
        if (model == QLatin1String("KX1") || model == QLatin1String("KX6"))
            return LINE_END_OF_DUMP;
        return LINE_IGNORED;
    }
    const Value value = ValueOfTag(tag);
    if (value == VALUE_NONE)
        return LINE_IGNORED; // a tag whose value the model does not use

    // The value is read in full before anything is stored, so that a line
    // that cannot be read leaves the image as it was.
    uint32_t n = 0;
    double x = 0.0;
    int channel = -1;
    switch (value) {
    case VALUE_CHANNEL:
        if (!ChannelStep(text, image.channelSteps.size(), channel, n))
            return LINE_MALFORMED;
        // The index was checked by ChannelStep. The step keeps its low byte, so 300 is stored as
        // 44.
        image.channelSteps[size_t(channel)] = uint8_t(n);
        break;
    case VALUE_INPUT_VOLTAGE:
    case VALUE_SUPPLY_MEASURE:
    case VALUE_TEMPERATURE:
        if (!family::ReadDecimal(text, x))
            return LINE_MALFORMED;
        if (value == VALUE_INPUT_VOLTAGE)
            image.inputVoltageRaw = x;
        else if (value == VALUE_SUPPLY_MEASURE)
            image.supplyMeasureRaw = x;
        else
            image.temperature = x;
        break;
    case VALUE_VERSION:
        // Any printable text is accepted, even an empty one, so a version line is not rejected at
        // this point.
        image.versionText = text.simplified().toStdString();
        break;
    default:
        if (!UInt(text, n))
            return LINE_MALFORMED;
        switch (value) {
        case VALUE_DELAY:
            image.delayUs = n;
            break;
        case VALUE_ON_TIME:
            image.onUs = n;
            break;
        case VALUE_OFF_TIME:
            image.offUs = n;
            break;
        case VALUE_FAULT:
            image.faultCode = uint8_t(n);
            break;
        case VALUE_RANGES:
            image.rangeBits = uint8_t(n);
            break;
        case VALUE_SUPPLY:
            image.supplyStep = uint8_t(n);
            break;
        case VALUE_MODE:
            image.runMode = RunModeFromCode(n);
            break;
        case VALUE_EDGE:
            // Judged by the low byte, like the mode: 1 means negative, 0 and 256 mean positive.
            image.triggerEdge = (n % 256) != 0 ? TE_NEGATIVE : TE_POSITIVE;
            break;
        default:
            break;
        }
        break;
    }
    if (applied) {
        applied->value = value;
        applied->channel = channel;
    }
    return LINE_VALUE;
}

void CKXxDumpProgress::Restart(size_t channels)
{
    m_values = 0;
    // One flag per output, since the single VALUE_CHANNEL bit could not tell which outputs have
    // reported.
    m_channels.assign(channels, false);
    m_malformed = false;
}

void CKXxDumpProgress::Note(CKXxDumpParser::LineKind kind, const CKXxDumpParser::Applied& applied)
{
    // Sticks until the next Restart: later good lines do not make up for one that was lost.
    if (kind == CKXxDumpParser::LINE_MALFORMED) {
        m_malformed = true;
        return;
    }
    if (kind != CKXxDumpParser::LINE_VALUE)
        return;
    if (applied.value != CKXxDumpParser::VALUE_CHANNEL)
        m_values |= applied.value;
    else if (applied.channel >= 0 && size_t(applied.channel) < m_channels.size())
        m_channels[size_t(applied.channel)] = true;
}

bool CKXxDumpProgress::AllValues() const
{
    // Note does not put the channel bit into m_values, so it must be left out here or the test
    // could not succeed. The channel flags take its place; with no outputs they count as complete.
    const uint32_t required = kAllValues & ~uint32_t(CKXxDumpParser::VALUE_CHANNEL);
    return (m_values & required) == required
           && std::all_of(m_channels.begin(), m_channels.end(), [](bool seen) { return seen; });
}

} // namespace kxlib
