/*
 * Implements the rules the controller families share. Time budgets become whole tries or polling
 * pauses, and times become whole device steps, with the bounds checked before a number is cast to
 * an integer. ClampOutputs picks the current limit from the running mode and writes corrected
 * values back through the output objects. Device log codes run through a lookup in one table, a
 * translation and a placeholder replacement before RaiseDeviceLogMessage hands the result to the
 * API object as an event.
 */
#include "families/common/FamilyCommon.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

#include "api/IKxPhysOutput.h"
#include "api/IRangeValue.h"
#include "api/KxLibAPI.h"

namespace kxlib {
namespace family {

// QT_TRANSLATE_NOOP just marks the text for the translation tools; RaiseDeviceLogMessage
// translates it at the time of use, so a language installed later still takes effect.
const char* const kDeviceLogSource = QT_TRANSLATE_NOOP("QObject", "Controller");

namespace {

const char* const kEmptyMessage = QT_TRANSLATE_NOOP("QObject", "Empty message.");

struct DeviceLogEntry
{
    // The lookup returns the first entry with a matching code, so codes have to stay unique; their
    // order does not matter.
    int code;
    // Untranslated source text. It doubles as the translation key, so rewording it also detaches
    // its existing translations.
    const char* text;
};

// Codes 1-8 report device faults, codes from 1001 report a parameter the
// device limited on its own.
const DeviceLogEntry kDeviceLogEntries[] = {
    {1, QT_TRANSLATE_NOOP("QObject", "Error: Internal SPI bus communication failed.")},
    {2, QT_TRANSLATE_NOOP("QObject", "Error: Failed to identify lighthead.")},
    {3, QT_TRANSLATE_NOOP("QObject", "Error: Wrong parameters.")},
    {4, QT_TRANSLATE_NOOP("QObject", "Error: Temperature too high.")},
    {5, QT_TRANSLATE_NOOP("QObject",
                          "Error: Could not read temperature - temperature sensor failed.")},
    {6, QT_TRANSLATE_NOOP("QObject", "Error: Digital to analog converter failed.")},
    {7, QT_TRANSLATE_NOOP("QObject", "Error: Input voltage to low.")},
    {8, QT_TRANSLATE_NOOP("QObject", "Error: Lighthead DID failed.")},
    {1001, QT_TRANSLATE_NOOP("QObject", "Delay time on trigger input %1 limited because it "
                                        "exceeds minimum delay time allowed.")},
    {1002, QT_TRANSLATE_NOOP("QObject", "Delay time on trigger input %1 limited because it "
                                        "exceeds maximum delay time allowed.")},
    {1003, QT_TRANSLATE_NOOP("QObject", "On time on trigger input %1 limited because it "
                                        "exceeds minimum On time allowed.")},
    {1004, QT_TRANSLATE_NOOP("QObject", "On time on trigger input %1 limited because it "
                                        "exceeds maximum On time allowed.")},
    {1005, QT_TRANSLATE_NOOP("QObject", "Off time on trigger input %1 limited because it "
                                        "exceeds minimum Off time allowed.")},
    {1006, QT_TRANSLATE_NOOP("QObject", "Off time on trigger input %1 limited because it "
                                        "exceeds maximum Off time allowed.")},
    {1007, QT_TRANSLATE_NOOP("QObject", "Current on channel %1 limited because it exceeds "
                                        "maximum current allowed in continuous mode.")},
    {1008, QT_TRANSLATE_NOOP("QObject", "Current on channel %1 limited because it exceeds "
                                        "maximum current allowed in pulse mode.")},
    {1009, QT_TRANSLATE_NOOP("QObject", "Output voltage limited because it exceeds minimum "
                                        "output voltage.")},
    {1010, QT_TRANSLATE_NOOP("QObject", "Output voltage limited because it exceeds maximum "
                                        "output voltage allowed in continuous mode.")},
    {1011, QT_TRANSLATE_NOOP("QObject", "Output voltage limited because it exceeds maximum "
                                        "output voltage allowed in pulse mode.")},
    {1012, QT_TRANSLATE_NOOP("QObject", "Current on channel %1 limited because currents sum "
                                        "exceeds maximum total current allowed.")},
    {1013, QT_TRANSLATE_NOOP("QObject", "Output voltage limited because MOSFET dissipation on "
                                        "channel %1 exceeds maximum MOSFET dissipation "
                                        "allowed.")},
    {1014, QT_TRANSLATE_NOOP("QObject", "Current on channel %1 limited because MOSFET "
                                        "dissipation exceeds maximum MOSFET dissipation "
                                        "allowed.")},
    {1015, QT_TRANSLATE_NOOP("QObject", "Minimum offtime on trigger %1 limited because power "
                                        "supply dissipation exceeds maximum power supply "
                                        "dissipation allowed.")},
    {1016, QT_TRANSLATE_NOOP("QObject", "Minimum offtime on trigger %1 limited because of "
                                        "MOSFET dissipation on channel %2.")},
};

} // namespace

// Partial slices are dropped: 0.25 s left gives 2 tries and 0.05 s gives 0.
int TriesForRemaining(double remaining)
{
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also ends here with 0.
    if (!(remaining > 0.0))
        return 0;
    // A small epsilon keeps 0.3 s from reading as 2.999... slices.
    double slices = std::floor(remaining / kTryTime + 1e-9);
    // Capped before the cast, since converting a double beyond the int range is undefined
    // behavior. With 0.1 s slices the cap is reached at 100000 s.
    if (slices > 1e6)
        slices = 1e6;
    return static_cast<int>(slices);
}

uint32_t WholeTimeSteps(double seconds, double resolution)
{
    const double steps = seconds / resolution;
    // The negated test catches NaN as well, which 0 divided by a zero resolution would give.
    if (!(steps > 0.0))
        return 0;
    // The margin: a millionth of a step, far above the error of a time given
    // in whole steps (below 1e-7 steps up to the 32-bit range) and far below
    // anything a host can mean.
    const double whole = std::trunc(steps + 1e-6);
    // Has to come before the cast, which is undefined for values above the 32-bit range. Infinity,
    // as from a positive time over a zero resolution, ends here too.
    if (whole >= double(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(whole);
}

int ComputeTries(const QElapsedTimer* start, double maxWait)
{
    return TriesForRemaining(CKxLibAPI::GetWaitTime(start, maxWait));
}

bool PollPause(const QElapsedTimer* start, double maxWait)
{
    // The budget is tested before the sleep and not after it. The caller therefore gets one more
    // read even if the budget ran out during the pause, and a call can overrun its budget by about
    // one pause.
    if (CKxLibAPI::GetWaitTime(start, maxWait) > 0.0) {
        CKxLibAPI::sleep(kPollSleep);
        return true;
    }
    return false;
}

// The mode is compared as a single value, not as a bit mask, so a combination of modes falls to
// the default branch and gets the continuous limit.
double CurrentLimitForMode(int runMode, double pulseMaxCurrent, double continuousMaxCurrent)
{
    switch (runMode) {
    case RM_OFF:
    case RM_EXTERNAL_TRIGGER:
    case RM_SOFTWARE_TRIGGER:
    case RM_INTERNAL_TRIGGER:
        return pulseMaxCurrent;
    default:
        return continuousMaxCurrent;
    }
}

void ClampOutputs(IKxPhysOutput* outputs, int runMode, double pulseMaxCurrent,
                  double continuousMaxCurrent, double minVoltage, double maxVoltage)
{
    // Without an output object there is nothing to clamp, and the call returns quietly.
    if (!outputs)
        return;
    // One limit serves all current outputs, because the running mode applies to the controller as
    // a whole. With a pulse maximum of 16 A and a continuous maximum of 0.739 A, an output set to
    // 2 A keeps its value in a triggered mode and drops to 0.739 A in continuous mode.
    const double limit = CurrentLimitForMode(runMode, pulseMaxCurrent, continuousMaxCurrent);
    for (int i = 0; i < outputs->GetCurrentOutputsCount(); ++i) {
        IRangeValue* current = outputs->GetCurrentOutputParams(i);
        // An output without a range value is passed over; the ones after it are still clamped.
        if (!current)
            continue;
        const double value = current->GetValue();
        if (value < 0.0)
            current->SetValue(0.0);
        else if (value > limit)
            current->SetValue(limit);
    }
    for (int i = 0; i < outputs->GetVoltageOutputsCount(); ++i) {
        IRangeValue* voltage = outputs->GetVoltageOutputParams(i);
        if (!voltage)
            continue;
        const double value = voltage->GetValue();
        // Values already inside the limits are not written again, so SetValue is called just for a
        // real correction.
        if (value < minVoltage)
            voltage->SetValue(minVoltage);
        else if (value > maxVoltage)
            voltage->SetValue(maxVoltage);
    }
}

const char* DeviceLogMessageText(int code, DeviceLogTable table)
{
    // Hiding the two lighthead codes here, ahead of the search, lets one table serve both
    // variants. A caller cannot tell a hidden code from an unknown one, as both give the same
    // text.
    if (table == DLT_WITHOUT_LIGHTHEAD_CODES && (code == 2 || code == 8))
        return kEmptyMessage;
    for (const DeviceLogEntry& entry : kDeviceLogEntries) {
        if (entry.code == code)
            return entry.text;
    }
    return kEmptyMessage;
}

QString FormatDeviceLogMessage(int code, int value1, int value2, DeviceLogTable table)
{
    // The context "QObject" must match the one in the QT_TRANSLATE_NOOP marks, or the translation
    // is not found and Qt returns the source text.
    QString text = QCoreApplication::translate("QObject", DeviceLogMessageText(code, table));
    // The values are decimal numbers, so the first replacement cannot create a "%2".
    text.replace(QLatin1String("%1"), QString::number(value1));
    // Code 1016 with values 3 and 5 ends as "Minimum offtime on trigger 3 limited because of
    // MOSFET dissipation on channel 5."
    text.replace(QLatin1String("%2"), QString::number(value2));
    return text;
}

void RaiseDeviceLogMessage(CKxLibAPI* api, IKxController* controller, int type, int code,
                           int value1, int value2, DeviceLogTable table)
{
    if (!api)
        return;
    const QString text = FormatDeviceLogMessage(code, value1, value2, table);
    const QString source = QCoreApplication::translate("QObject", kDeviceLogSource);
    // An unknown code still raises an event: its text is "Empty message.", but the number is
    // passed on, so the record can be identified.
    api->DoLogEventMessage(controller, EM_PRIORITY_DEFAULT, static_cast<EM_TYPE>(type),
                           static_cast<unsigned int>(code), text.toStdString(),
                           source.toStdString());
}

} // namespace family
} // namespace kxlib
