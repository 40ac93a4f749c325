#ifndef KXLIB_FAMILYCOMMON_H
#define KXLIB_FAMILYCOMMON_H

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

#include "kxlib.h"

namespace kxlib {

class CKxLibAPI;
class IKxController;
class IKxPhysOutput;

// Pieces every controller family shares: the vendor text, the running modes
// and transaction kinds each family offers, the retry and poll rule of its
// exchanges, the output clamp done before the LED check, and the table of
// log records a device can report.
namespace family {

// Vendor text every family reports; the device protocols carry it too.
inline constexpr char kControllerVendor[] = "Tolvane";

// --- Network service of the devices ---

// UDP port of every network device's discovery and configuration service.
constexpr unsigned short kConfigurationPort = 30311;
// Pause after an accepted network address change, while the device restarts
// its network with the new settings, seconds.
constexpr double kAddressChangeRestartWait = 15.0;
// Budget of the check before a search whether a listed controller of these
// families is still there (it answers well within it), seconds.
constexpr double kPresenceCheckTime = 1.0;

// Transaction kinds of a plain controller: read all, read params, write params.
constexpr int kBaseTransactionTypes = TR_READ_ALL | TR_READ_PARAMS | TR_WRITE_PARAMS; // 19

// Running modes offered by the text and binary families; the internal
// trigger comes with the trigger-active feature.
constexpr int kNetworkRunningModes =
    RM_OFF | RM_EXTERNAL_TRIGGER | RM_CONTINUOUS | RM_SOFTWARE_TRIGGER | RM_EXTERNAL_SWITCH; // 31
constexpr int kTriggerActiveRunningModes = kNetworkRunningModes | RM_INTERNAL_TRIGGER;       // 95
// Running modes of the serial-only family.
constexpr int kSerialRunningModes =
    RM_OFF | RM_EXTERNAL_TRIGGER | RM_CONTINUOUS | RM_SOFTWARE_TRIGGER; // 15

// Transaction kinds of the text families (63, 255 with trigger-active).
constexpr int kTextTransactionTypes =
    kBaseTransactionTypes | TR_READ_STATUS | TR_READ_LIGHTHEAD | TR_RAW_SEND;
constexpr int kTriggerActiveTransactions = TR_READ_TRIGGER_ACTIVE | TR_WRITE_TRIGGER_ACTIVE;
// Transaction kinds of the binary family (279, 471 with trigger-active).
constexpr int kBinaryTransactionTypes = kBaseTransactionTypes | TR_READ_STATUS | TR_SAVE_PARAMS;

inline int TextFamilyRunningModes(bool triggerActive)
{
    return triggerActive ? kTriggerActiveRunningModes : kNetworkRunningModes;
}
inline int TextFamilyTransactionTypes(bool triggerActive)
{
    return kTextTransactionTypes | (triggerActive ? kTriggerActiveTransactions : 0);
}
inline int BinaryFamilyRunningModes(bool triggerActive)
{
    return triggerActive ? kTriggerActiveRunningModes : kNetworkRunningModes;
}
inline int BinaryFamilyTransactionTypes(bool triggerActive)
{
    return kBinaryTransactionTypes | (triggerActive ? kTriggerActiveTransactions : 0);
}

// --- Retry and poll rule ---

// Time of one try of an acknowledged request, seconds.
constexpr double kTryTime = 0.1;
// Sleep between two polls of a reading loop, seconds.
constexpr double kPollSleep = 0.02;

// Tries an acknowledged request gets from the remaining budget: whole
// 0.1 s slices, truncated (0 when less than 0.1 s is left; the exchange
// routines still make one try then).
int ComputeTries(const QElapsedTimer* start, double maxWait);
// Same rule for a remaining time already taken, seconds.
int TriesForRemaining(double remaining);

// One idle step of a reading loop: when budget is left, sleeps 0.02 s and
// returns true (read again); otherwise returns false (give up this call).
bool PollPause(const QElapsedTimer* start, double maxWait);

// --- Times on the wire ---

// Whole resolution steps of a time, truncated toward zero, so a time limited
// to an LED's maximum is never sent above it. A time given as whole steps
// (249 us as 0.000249 s) divides to just below its step count (248.99999...),
// so a margin far below one step is added before truncating. NaN, zero and
// negative times give 0; times beyond the 32-bit range give its maximum.
uint32_t WholeTimeSteps(double seconds, double resolution);

// --- Output clamp before the LED check ---

// Current limit of a running mode: the pulse maximum in the off and
// triggered modes, the continuous maximum in every other mode.
double CurrentLimitForMode(int runMode, double pulseMaxCurrent, double continuousMaxCurrent);

// Limits every current output to [0, limit of the running mode] and every
// voltage output to [minVoltage, maxVoltage], writing through the range
// values (which keep their own ranges too). A NaN value is left as it is.
void ClampOutputs(IKxPhysOutput* outputs, int runMode, double pulseMaxCurrent,
                  double continuousMaxCurrent, double minVoltage, double maxVoltage);

// --- Device log records ---

// Which optional entries a family's table has. The lighthead codes 2 and 8
// exist in every family but one text family.
enum DeviceLogTable
{
    DLT_FULL = 0,
    DLT_WITHOUT_LIGHTHEAD_CODES = 1
};

// Untranslated text of a device log code, "Empty message." for codes the
// table does not hold. Never NULL.
const char* DeviceLogMessageText(int code, DeviceLogTable table = DLT_FULL);

// The translated text with "%1" replaced by value1 and "%2" by value2
// (decimal). Placeholders are replaced literally, so a text without "%1"
// is left alone.
QString FormatDeviceLogMessage(int code, int value1, int value2, DeviceLogTable table = DLT_FULL);

// Source text of device log records.
extern const char* const kDeviceLogSource; // "Controller"

// Raises a device log record as a log event of the controller: priority 1,
// the device's type (not checked) and code, the formatted text, source
// "Controller". Does nothing without an API object.
void RaiseDeviceLogMessage(CKxLibAPI* api, IKxController* controller, int type, int code,
                           int value1, int value2, DeviceLogTable table = DLT_FULL);

} // namespace family
} // namespace kxlib

#endif
