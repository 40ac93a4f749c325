// Exported functions of the controller interface.

#include "api/ExportHelpers.h"
#include "api/IKxController.h"
#include "kxlib.h"

using namespace kxlib;

namespace {

// Reverses the conversion to void* made when the handle was given out. Nothing is checked, so the
// caller has to pass a controller handle and not that of another interface.
inline IKxController* Ctrl(void* handle)
{
    return static_cast<IKxController*>(handle);
}

} // namespace

extern "C" {

KXLIB_EXPORT bool kxlib_IKxController_IsDummy(void* controller)
{
    return Ctrl(controller)->IsDummy();
}

KXLIB_EXPORT bool kxlib_IKxController_IsConnectable(void* controller)
{
    return Ctrl(controller)->IsConnectable();
}

// Blocks the calling host thread until the worker has answered. A controller that is already
// connected counts as a success.
KXLIB_EXPORT bool kxlib_IKxController_Connect(void* controller)
{
    return Ctrl(controller)->Connect();
}

// Returns nothing, so a request that ran out of time looks the same as a completed one; a host
// that must know asks IsConnected afterwards.
KXLIB_EXPORT void kxlib_IKxController_Disconnect(void* controller)
{
    Ctrl(controller)->Disconnect();
}

KXLIB_EXPORT bool kxlib_IKxController_IsConnected(void* controller)
{
    return Ctrl(controller)->IsConnected();
}

KXLIB_EXPORT int kxlib_IKxController_GetConnectionType(void* controller)
{
    return Ctrl(controller)->GetConnectionType();
}

// The index is forwarded unchecked and is not part of the text id. All parameters share that id,
// so a host should copy one text before it asks for the next.
KXLIB_EXPORT const char* kxlib_IKxController_GetConnectionParam(void* controller, int index)
{
    return TextResult(SS_CONNECTION_PARAM, Ctrl(controller)->GetConnectionParam(index));
}

// The host's texts are copied into the thread's string list, sized to the
// count, which is what the controller receives. No count means an empty list;
// a count without texts is refused rather than read.
KXLIB_EXPORT bool kxlib_IKxController_ChangeConnectionParams(void* controller, const char** params,
                                                             unsigned int* count)
{
    // The count comes in by pointer but is only read; nothing is written back to the host.
    const unsigned int n = count != nullptr ? *count : 0u;
    if (n > 0 && params == nullptr)
        return false;
    // The list belongs to the thread and keeps its entries between calls, so it is resized before
    // filling. After a call with 3 texts, a call with 2 drops the third entry and overwrites the
    // other two.
    std::vector<std::string>* list = s_threadLocalStorage.GetConnectionParams(0);
    list->resize(n);
    for (unsigned int i = 0; i < n; ++i)
        (*list)[i] = TextArg(params[i]);
    return Ctrl(controller)->ChangeConnectionParams(*list);
}

KXLIB_EXPORT const char* kxlib_IKxController_GetUniqueAddress(void* controller)
{
    return TextResult(SS_UNIQUE_ADDRESS, Ctrl(controller)->GetUniqueAddress());
}

KXLIB_EXPORT const char* kxlib_IKxController_GetControllerModel(void* controller)
{
    return TextResult(SS_CONTROLLER_MODEL, Ctrl(controller)->GetControllerModel());
}

KXLIB_EXPORT const char* kxlib_IKxController_GetControllerVendor(void* controller)
{
    return TextResult(SS_CONTROLLER_VENDOR, Ctrl(controller)->GetControllerVendor());
}

KXLIB_EXPORT const char* kxlib_IKxController_GetSerialNumber(void* controller)
{
    return TextResult(SS_SERIAL_NUMBER, Ctrl(controller)->GetSerialNumber());
}

KXLIB_EXPORT const char* kxlib_IKxController_GetFirmwareVersion(void* controller)
{
    return TextResult(SS_FIRMWARE_VERSION, Ctrl(controller)->GetFirmwareVersion());
}

// Shares its text id with GetFormatVersion, so a host that needs both versions should copy the
// first before asking for the second.
KXLIB_EXPORT const char* kxlib_IKxController_GetFsblVersion(void* controller)
{
    return TextResult(SS_FSBL_FORMAT_VERSION, Ctrl(controller)->GetFsblVersion());
}

KXLIB_EXPORT const char* kxlib_IKxController_GetFormatVersion(void* controller)
{
    return TextResult(SS_FSBL_FORMAT_VERSION, Ctrl(controller)->GetFormatVersion());
}

KXLIB_EXPORT const char* kxlib_IKxController_GetHardwareVersion(void* controller)
{
    return TextResult(SS_HARDWARE_VERSION, Ctrl(controller)->GetHardwareVersion());
}

KXLIB_EXPORT const char* kxlib_IKxController_GetUserDefinedName(void* controller)
{
    return TextResult(SS_USER_DEFINED_NAME, Ctrl(controller)->GetUserDefinedName());
}

KXLIB_EXPORT const char* kxlib_IKxController_GetFaultText(void* controller)
{
    return TextResult(SS_FAULT_TEXT, Ctrl(controller)->GetFaultText());
}

KXLIB_EXPORT int kxlib_IKxController_GetFaultCode(void* controller)
{
    return Ctrl(controller)->GetFaultCode();
}

KXLIB_EXPORT double kxlib_IKxController_GetTemperature(void* controller)
{
    return Ctrl(controller)->GetTemperature();
}

KXLIB_EXPORT double kxlib_IKxController_GetInputVoltage(void* controller)
{
    return Ctrl(controller)->GetInputVoltage();
}

KXLIB_EXPORT double kxlib_IKxController_GetMaxInputPower(void* controller)
{
    return Ctrl(controller)->GetMaxInputPower();
}

KXLIB_EXPORT double kxlib_IKxController_GetInputPowerLimit(void* controller)
{
    return Ctrl(controller)->GetInputPowerLimit();
}

// The value is forwarded without a range check and nothing is returned. A host that wants to know
// what was kept reads it back with GetMaxInputPower.
KXLIB_EXPORT void kxlib_IKxController_SetMaxInputPower(void* controller, double watts)
{
    Ctrl(controller)->SetMaxInputPower(watts);
}

KXLIB_EXPORT double kxlib_IKxController_GetMaxTemp(void* controller)
{
    return Ctrl(controller)->GetMaxTemp();
}

KXLIB_EXPORT double kxlib_IKxController_GetTempLimit(void* controller)
{
    return Ctrl(controller)->GetTempLimit();
}

// Like the power setter, this reports nothing; GetMaxTemp shows what the controller kept.
KXLIB_EXPORT void kxlib_IKxController_SetMaxTemp(void* controller, double celsius)
{
    Ctrl(controller)->SetMaxTemp(celsius);
}

KXLIB_EXPORT int kxlib_IKxController_GetStatusInfoCount(void* controller)
{
    return Ctrl(controller)->GetStatusInfoCount();
}

// Name and value have separate text ids, so a host can hold both texts of one entry together.
// Asking for the next index uses the same two ids again, so they should be copied first.
KXLIB_EXPORT const char* kxlib_IKxController_GetStatusInfoName(void* controller, int index)
{
    return TextResult(SS_STATUS_INFO_NAME, Ctrl(controller)->GetStatusInfoName(index));
}

KXLIB_EXPORT const char* kxlib_IKxController_GetStatusInfoValue(void* controller, int index)
{
    return TextResult(SS_STATUS_INFO_VALUE, Ctrl(controller)->GetStatusInfoValue(index));
}

KXLIB_EXPORT void kxlib_IKxController_ResetParamsToDefault(void* controller)
{
    Ctrl(controller)->ResetParamsToDefault();
}

// Enums cross the C boundary as plain int, so callers need no C++ type.
KXLIB_EXPORT int kxlib_IKxController_GetRunningMode(void* controller)
{
    return static_cast<int>(Ctrl(controller)->GetRunningMode());
}

// The cast lets any int through, including one that names no mode, so whether the mode is
// acceptable is left to the controller.
KXLIB_EXPORT void kxlib_IKxController_SetRunningMode(void* controller, int mode)
{
    Ctrl(controller)->SetRunningMode(static_cast<_RunMode>(mode));
}

KXLIB_EXPORT int kxlib_IKxController_GetAvailableRunningModes(void* controller)
{
    return Ctrl(controller)->GetAvailableRunningModes();
}

// The handle carries the address of exactly the interface type that GetTiming returns. Code that
// turns it back must cast to that same type, because void* keeps no type information.
KXLIB_EXPORT void* kxlib_IKxController_GetTiming(void* controller)
{
    return Ctrl(controller)->GetTiming();
}

KXLIB_EXPORT void* kxlib_IKxController_GetPhysOutput(void* controller)
{
    return Ctrl(controller)->GetPhysOutput();
}

KXLIB_EXPORT bool kxlib_IKxController_IsLightheadAutoDetectable(void* controller)
{
    return Ctrl(controller)->IsLightheadAutoDetectable();
}

KXLIB_EXPORT bool kxlib_IKxController_LoadLightheadDefFromFile(void* controller,
                                                               const char* fileName)
{
    return Ctrl(controller)->LoadLightheadDefFromFile(TextArg(fileName));
}

KXLIB_EXPORT int kxlib_IKxController_GetSignatureCount(void* controller)
{
    return Ctrl(controller)->GetSignatureCount();
}

// The index goes through unchecked, so the answer to one out of range is the controller's own.
KXLIB_EXPORT void* kxlib_IKxController_GetSignature(void* controller, int index)
{
    return Ctrl(controller)->GetSignature(index);
}

KXLIB_EXPORT int kxlib_IKxController_GetLightheadCount(void* controller)
{
    return Ctrl(controller)->GetLightheadCount();
}

KXLIB_EXPORT void* kxlib_IKxController_GetLighthead(void* controller, int index)
{
    return Ctrl(controller)->GetLighthead(index);
}

KXLIB_EXPORT void kxlib_IKxController_CheckParams(void* controller)
{
    Ctrl(controller)->CheckParams();
}

KXLIB_EXPORT int kxlib_IKxController_GetAvailableTransactionTypes(void* controller)
{
    return Ctrl(controller)->GetAvailableTransactionTypes();
}

// True means started, not finished: the host still has to collect the result with
// WaitForTransaction. The worker refuses to start without a link, or while an earlier transaction
// is running or finished but uncollected.
KXLIB_EXPORT bool kxlib_IKxController_BeginTransaction(void* controller, int transaction)
{
    return Ctrl(controller)->BeginTransaction(static_cast<Transaction>(transaction));
}

KXLIB_EXPORT int kxlib_IKxController_GetTransaction(void* controller)
{
    return static_cast<int>(Ctrl(controller)->GetTransaction());
}

// Seeing true here does not close the transaction. The worker leaves CS_DONE only through a wait,
// an abort or a reset of the link, so the host still calls WaitForTransaction.
KXLIB_EXPORT bool kxlib_IKxController_IsTransactionDone(void* controller)
{
    return Ctrl(controller)->IsTransactionDone();
}

// One bool covers several endings: a timeout, a lost link and a result that could not be applied
// all give false. A timeout also aborts the transaction, so a second wait does not resume it but
// fails at once.
KXLIB_EXPORT bool kxlib_IKxController_WaitForTransaction(void* controller)
{
    return Ctrl(controller)->WaitForTransaction();
}

// The way to give up a transaction without waiting for it; afterwards the controller is idle and
// can begin another.
KXLIB_EXPORT void kxlib_IKxController_AbortTransaction(void* controller)
{
    Ctrl(controller)->AbortTransaction();
}

KXLIB_EXPORT bool kxlib_IKxController_SaveParamsToFile(void* controller, const char* fileName)
{
    return Ctrl(controller)->SaveParamsToFile(TextArg(fileName));
}

KXLIB_EXPORT bool kxlib_IKxController_LoadParamsFromFile(void* controller, const char* fileName)
{
    return Ctrl(controller)->LoadParamsFromFile(TextArg(fileName));
}

// False does not have to come from the device: the worker also refuses a trigger while a
// transaction is open, when the link is down or when the time is used up.
KXLIB_EXPORT bool kxlib_IKxController_SendSoftwareTrigger(void* controller, int trigger)
{
    return Ctrl(controller)->SendSoftwareTrigger(trigger);
}

KXLIB_EXPORT const char* kxlib_IKxController_GetDescriptionFileName(void* controller)
{
    return TextResult(SS_DESCRIPTION_FILE_NAME, Ctrl(controller)->GetDescriptionFileName());
}

// The pointers are stored as they are, with their sizes; the controller never
// writes the answer past answerCapacity. A missing buffer or a negative size
// counts as an empty buffer, so nothing is read from or written to it.
KXLIB_EXPORT void
kxlib_IKxController_SetBuffersForRawSend(void* controller, unsigned char* sendData, int sendCount,
                                         unsigned char* answerBuffer, int answerCapacity,
                                         unsigned char* expectedAnswer, int expectedLength)
{
    // The three pointer and size pairs are checked independently. A null sendData with sendCount
    // 16 goes on as size 0, while a valid answer buffer of 64 bytes in the same call keeps its 64.
    if (sendData == nullptr || sendCount < 0)
        sendCount = 0;
    if (answerBuffer == nullptr || answerCapacity < 0)
        answerCapacity = 0;
    if (expectedAnswer == nullptr || expectedLength < 0)
        expectedLength = 0;
    // No bytes are copied here, so the host has to keep all three buffers alive until the raw
    // exchange is over or other buffers have been set.
    Ctrl(controller)
        ->SetBuffersForRawSend(sendData, sendCount, answerBuffer, answerCapacity, expectedAnswer,
                               expectedLength);
}

} // extern "C"
