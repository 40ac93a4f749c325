#include "views/ParameterUnits.h"

#include <cmath>
#include <limits>

namespace kxlib {
namespace units {

namespace {

// A double as an int: NaN gives 0, values beyond the int range its nearest
// end. The conversion itself would be undefined for such values.
int ClampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

// Far below one unit, far above the binary error of a decimal fraction.
constexpr double kMargin = 1e-6;

} // namespace

int MicrosecondsShown(double seconds)
{
    return ClampToInt(std::floor(seconds * kTimeFactor + 0.5));
}

double SecondsWritten(int microseconds)
{
    return microseconds / kTimeFactor;
}

int MicrosecondsTruncated(double seconds)
{
    return ClampToInt(std::trunc(seconds * kTimeFactor + (seconds >= 0.0 ? kMargin : -kMargin)));
}

int FsblOffTimeFloorUs(double minSeconds)
{
    return ClampToInt(std::floor(minSeconds * kTimeFactor + kFsblOffTimeMarginUs + 0.5));
}

float TriggerFrequency(double delaySeconds, double onSeconds, double offSeconds)
{
    return static_cast<float>(1.0 / ((delaySeconds + onSeconds) + offSeconds));
}

QString FrequencyText(float hertz)
{
    const char* format = "%.5f"; // below 10 Hz, and not a number
    if (hertz >= 100000.0f)
        format = "%.0f";
    else if (hertz >= 10000.0f)
        format = "%.1f";
    else if (hertz >= 1000.0f)
        format = "%.2f";
    else if (hertz >= 100.0f)
        format = "%.3f";
    else if (hertz >= 10.0f)
        format = "%.4f";
    return QString::asprintf(format, static_cast<double>(hertz));
}

int MilliamperesShown(double amperes)
{
    return ClampToInt(std::floor(amperes * kCurrentFactor + 0.5));
}

double AmperesWritten(int milliamperes)
{
    return milliamperes / kCurrentFactor;
}

QString RangeText(double minimum, double maximum)
{
    return QStringLiteral("%1 - %2").arg(QString::number(minimum, 'f', 0),
                                         QString::number(maximum, 'f', 0));
}

QString RangeText(int minimum, int maximum)
{
    return QStringLiteral("%1 - %2").arg(minimum).arg(maximum);
}

int VoltageDecimals(bool familyKeepsDecimals)
{
    return familyKeepsDecimals ? 1 : 0;
}

DoubleRange InwardRange(double minimum, double maximum, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double low = std::ceil(minimum * scale - kMargin) / scale;
    const double high = std::floor(maximum * scale + kMargin) / scale;
    if (low <= high)
        return DoubleRange{low, high};
    return DoubleRange{std::round(minimum * scale) / scale, std::round(maximum * scale) / scale};
}

bool PowerRowUsable(double limitWatts, double valueWatts)
{
    // The box edits tenths of a watt: a limit below 0.1 W would collapse
    // its range to [0, 0].
    return std::isfinite(limitWatts) && PowerLimitShown(limitWatts) > 0.0
           && std::isfinite(valueWatts);
}

double PowerLimitShown(double limitWatts)
{
    const double tenths = std::floor(limitWatts * 10.0);
    // The binary family keeps the limit as a float: 150.7 arrives as
    // 150.69999694..., below the tenth 150.7, yet 150.7 written as a float is
    // that very limit. The next tenth is taken when it is, as a float, not
    // above the limit; then the device holds no more than it allows.
    const double next = (tenths + 1.0) / 10.0;
    if (std::fabs(limitWatts) < static_cast<double>(std::numeric_limits<float>::max())
        && static_cast<float>(next) <= static_cast<float>(limitWatts))
        return next;
    return tenths / 10.0;
}

double PowerShown(double valueWatts, double limitShown)
{
    if (std::isnan(valueWatts) || valueWatts <= 0.0)
        return 0.0;
    if (valueWatts >= limitShown)
        return limitShown;
    // The spin box's own rounding to one decimal; below a limit that is a
    // whole tenth it never goes above it.
    return QString::number(valueWatts, 'f', 1).toDouble();
}

bool TemperatureRowUsable(double limitCelsius, double valueCelsius)
{
    return std::isfinite(limitCelsius) && limitCelsius >= 1.0
           && limitCelsius < static_cast<double>(std::numeric_limits<int>::max())
           && std::isfinite(valueCelsius);
}

int TemperatureLimitShown(double limitCelsius)
{
    return ClampToInt(std::trunc(limitCelsius));
}

int TemperatureShown(double valueCelsius, int limitShown)
{
    if (std::isnan(valueCelsius) || valueCelsius <= 0.0)
        return 0;
    if (valueCelsius >= limitShown)
        return limitShown;
    return static_cast<int>(std::trunc(valueCelsius));
}

} // namespace units
} // namespace kxlib
