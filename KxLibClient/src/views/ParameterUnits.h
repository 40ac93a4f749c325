#ifndef KXCLIENT_PARAMETERUNITS_H
#define KXCLIENT_PARAMETERUNITS_H

#include <QString>

namespace kxlib {

// The units the parameter views show and the conversions between them and
// the library's model, which always holds seconds, amperes and volts. They
// are pure functions so that a test can check them without a window.
namespace units {

// Factors from the model's units to the shown ones.
constexpr double kTimeFactor = 1000000.0; // seconds to microseconds
constexpr double kCurrentFactor = 1000.0; // amperes to milliamperes
constexpr double kVoltageFactor = 1.0;    // volts are shown as volts

// Off times of controllers with an FSBL version are never shown or written
// below the model's minimum plus this many microseconds.
constexpr int kFsblOffTimeMarginUs = 10;

// Whole microseconds shown for a time in seconds: the nearest whole count.
// A value that is not a number shows 0; one beyond the int range shows the
// nearest end of it (a device value is never trusted to fit).
int MicrosecondsShown(double seconds);

// Seconds written for n shown microseconds: exactly n / 1,000,000, so that
// every family's own conversion (rounding or truncating, each with a margin
// far below a microsecond) gives back n on the wire.
double SecondsWritten(int microseconds);

// Whole microseconds of a time with the fraction dropped, robust to the
// binary error of a decimal fraction (0.000003 s is 3, not 2.99999...).
int MicrosecondsTruncated(double seconds);

// The lowest off time shown and written on a controller with an FSBL version.
int FsblOffTimeFloorUs(double minSeconds);

// The maximum trigger frequency that the three times allow, in Hz, computed
// in double precision and kept in single precision: 1 / (delay + on + off).
float TriggerFrequency(double delaySeconds, double onSeconds, double offSeconds);
// The frequency column's text: fewer decimals as the frequency grows.
QString FrequencyText(float hertz);

// Whole milliamperes shown for a current in amperes (nearest; NaN shows 0).
int MilliamperesShown(double amperes);
// Amperes written for n shown milliamperes: exactly n / 1000.
double AmperesWritten(int milliamperes);

// A "%1 - %2" range text with both bounds in fixed notation, no decimals.
QString RangeText(double minimum, double maximum);
QString RangeText(int minimum, int maximum);

// The decimals a supply voltage is shown and edited with: the binary family
// (the controllers with an FSBL version) stores a float and keeps one
// decimal; the text and serial families store whole volts.
int VoltageDecimals(bool familyKeepsDecimals);

// A spin box range within [minimum, maximum] whose ends are multiples of
// 10^-decimals: every value the box accepts lies inside the model's range,
// so the range value never changes what the box shows. When no such value
// exists the ends are the model's, rounded to the nearest step.
struct DoubleRange
{
    double minimum;
    double maximum;
};
DoubleRange InwardRange(double minimum, double maximum, int decimals);

// The controller settings rows. A limit the device did not report reads 0;
// such a row, or one whose value is not a finite number, is left alone.
// Power: edited in tenths of a watt in [0, limit shown].
bool PowerRowUsable(double limitWatts, double valueWatts);
// The largest tenth of a watt not above the limit (150.75 gives 150.7), so
// that no value the box accepts exceeds what the device allows. The binary
// family keeps the limit as a float: 150.7 arrives a few millionths below
// 150.7 and still gives 150.7, the tenth that the same float holds.
double PowerLimitShown(double limitWatts);
// The tenth shown for a value: clamped into [0, limitShown] first, then
// rounded to the nearest tenth as the spin box rounds.
double PowerShown(double valueWatts, double limitShown);
// Temperature: edited in whole degrees in [0, limit truncated].
bool TemperatureRowUsable(double limitCelsius, double valueCelsius);
// The whole-degree limit of a usable temperature row.
int TemperatureLimitShown(double limitCelsius);
// The whole degrees shown for a value: clamped into [0, limitShown] first,
// then truncated toward zero.
int TemperatureShown(double valueCelsius, int limitShown);

} // namespace units

} // namespace kxlib

#endif
