#include "model/KxParamFileFormat.h"

#include <cmath>
#include <limits>

namespace kxlib {
namespace ParamFile {

const char* const kRootElement = "kxlib_params";
const char* const kVersion = "1.0";

namespace {

struct ModeWord
{
    _RunMode mode;
    const char* word;
};

const ModeWord kModeWords[] = {
    {RM_OFF, "off"},
    {RM_EXTERNAL_TRIGGER, "external_trigger"},
    {RM_CONTINUOUS, "continuous"},
    {RM_SOFTWARE_TRIGGER, "software_trigger"},
    {RM_EXTERNAL_SWITCH, "external_switch"},
    {RM_INTERNAL_TRIGGER, "internal_trigger"},
};

} // namespace

QString RunModeToWord(int mode)
{
    for (const ModeWord& entry : kModeWords) {
        if (entry.mode == mode)
            return QString::fromLatin1(entry.word);
    }
    return QStringLiteral("off");
}

_RunMode WordToRunMode(const QString& word)
{
    for (const ModeWord& entry : kModeWords) {
        if (word == QLatin1String(entry.word))
            return entry.mode;
    }
    return RM_OFF;
}

QString FormatNumber(double value)
{
    // QString::number ignores the default QLocale and the C library locale.
    // It drops the sign of a negative zero, which "%g" keeps.
    if (value == 0.0 && std::signbit(value))
        return QStringLiteral("-0");
    return QString::number(value, 'g', 6);
}

QString FormatInteger(int value)
{
    return QString::number(value);
}

double ParseNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0.0;
    return value;
}

int ParseInteger(const QString& text, int outOfRange)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    if (ok) {
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            return outOfRange;
        return static_cast<int>(value);
    }
    // A run of digits too long for 64 bits is still a number, just one that
    // does not fit; anything else is not a number at all.
    int first = 0;
    if (!trimmed.isEmpty()
        && (trimmed.at(0) == QLatin1Char('-') || trimmed.at(0) == QLatin1Char('+')))
        first = 1;
    if (trimmed.size() <= first)
        return 0;
    for (int i = first; i < trimmed.size(); ++i) {
        if (trimmed.at(i) < QLatin1Char('0') || trimmed.at(i) > QLatin1Char('9'))
            return 0;
    }
    return outOfRange;
}

} // namespace ParamFile
} // namespace kxlib
