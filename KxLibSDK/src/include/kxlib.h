/*
 * libKxLib: the strobe controller SDK.
 *
 * This is the only header a host needs. It compiles as C (C99) and as C++.
 * Objects travel as opaque handles (void*), texts as const char* that point
 * into buffers of the calling thread, lists as a pointer and a count.
 */
#ifndef KXLIB_H
#define KXLIB_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdbool.h>
#include <stdint.h>
#endif

#if defined(KXLIB_BUILDING_LIBRARY)
#define KXLIB_EXPORT __attribute__((visibility("default")))
#else
#define KXLIB_EXPORT
#endif

/* The enumerations travel as int. In C++ they hold any int as well (a fixed
 * underlying type), so a host's value outside the named ones is kept as it
 * came instead of being undefined. */
#ifdef __cplusplus
#define KXLIB_ENUM_INT : int
#else
#define KXLIB_ENUM_INT
#endif

/* Device exchanges, as bit flags. */
typedef enum Transaction KXLIB_ENUM_INT
{
    TR_NONE = 0,
    TR_READ_ALL = 1,
    TR_READ_PARAMS = 2,
    TR_READ_STATUS = 4,
    TR_READ_LIGHTHEAD = 8,
    TR_WRITE_PARAMS = 16,
    TR_RAW_SEND = 32,
    TR_READ_TRIGGER_ACTIVE = 64,
    TR_WRITE_TRIGGER_ACTIVE = 128,
    TR_SAVE_PARAMS = 256
} Transaction;

/* Running modes, as bit flags. */
typedef enum _RunMode KXLIB_ENUM_INT
{
    RM_OFF = 1,
    RM_EXTERNAL_TRIGGER = 2,
    RM_CONTINUOUS = 4,
    RM_SOFTWARE_TRIGGER = 8,
    RM_EXTERNAL_SWITCH = 16,
    RM_TRIGGER = 32,
    RM_INTERNAL_TRIGGER = 64
} _RunMode;

typedef enum _TrgEdge KXLIB_ENUM_INT
{
    TE_NONE = 0,
    TE_POSITIVE = 1,
    TE_NEGATIVE = 2
} _TrgEdge;

typedef enum _TriggerMode KXLIB_ENUM_INT
{
    TM_DISABLED = 0,
    TM_ENABLED = 1
} _TriggerMode;

typedef enum _ConnectionType KXLIB_ENUM_INT
{
    CT_SERIAL = 1,
    CT_SERIAL_2 = 2,
    CT_ETHERNET = 4,
    CT_NETWORK_8 = 8,
    CT_NETWORK_16 = 16
} _ConnectionType;

/* Any network connection type. */
#define CT_NETWORK_MASK 0x1C

typedef enum EM_PRIORITY KXLIB_ENUM_INT
{
    EM_PRIORITY_DEFAULT = 1
} EM_PRIORITY;

typedef enum EM_TYPE KXLIB_ENUM_INT
{
    EM_TYPE_INFO = 0,
    EM_TYPE_WARNING = 1,
    EM_TYPE_ERROR = 2,
    EM_TYPE_CRITICAL_ERROR = 3
} EM_TYPE;

/* Event codes passed to the host callback. */
#define KXLIB_EVENT_CONNECT 1
#define KXLIB_EVENT_DISCONNECT 2
#define KXLIB_EVENT_LOG 3

/* The record handed to the host callback. Its texts are valid only while
 * the callback runs. */
typedef struct _kxlib_CallbackInfo
{
    uint32_t priority;
    int64_t time;
    uint32_t type;
    uint32_t code;
    const char* message;
    const char* source;
} _kxlib_CallbackInfo;

/* Called on the library's worker thread; it must not call a blocking
 * library function. The result is ignored. */
typedef int (*kxlib_CallbackFunction)(void* api, void* controller, unsigned int eventCode,
                                      const _kxlib_CallbackInfo* info);

#ifdef __cplusplus
extern "C" {
#endif

/* The host contract. One line above each function tells how it behaves:
 * - "Blocks": the library's worker thread serves the call while the calling thread waits, first
 *   for its turn behind other threads' calls, then, with "budget", at most the operation
 *   time-out (kxlib_IKxLibAPI_SetOperationTimeout; 10 s at start, 0 means 3 s). Devices are
 *   only ever reached this way.
 * - "Local": the call reads or writes the library's model on the calling thread at once, with
 *   no device traffic and no lock; change a controller's model only while no transaction runs.
 * - Handles are not checked: a NULL or stale handle is outside the contract. An index outside
 *   0 <= index < count gives NULL, 0, -1, false or "" and a setter ignores it. A NULL text
 *   argument counts as "".
 * - "text" and "array": the result lives in a buffer of the calling thread and stays valid
 *   until that thread's next call into the library; copy it to keep it. An empty array is
 *   NULL with count 0.
 * - The callback runs on the worker thread and must not call a blocking function. */

/* Library lifetime. */
/* Starts the library and its worker thread and waits until it runs; a second call does nothing. */
KXLIB_EXPORT void kxlib_InitKxLibAPI(void);
/* Waits for the call in progress, ends the worker, frees every object (all handles die). */
KXLIB_EXPORT void kxlib_ExitKxLibAPI(void);
/* Local: the API handle, NULL before Init and after Exit. */
KXLIB_EXPORT void* kxlib_GetKxLibAPI(void);

/* Range values: a bounded double (trigger times, currents, voltages, limits). */
/* Local: the lower bound. */
KXLIB_EXPORT double kxlib_IRangeValue_GetMin(void* range);
/* Local: the upper bound. */
KXLIB_EXPORT double kxlib_IRangeValue_GetMax(void* range);
/* Local: the value, always within the bounds. */
KXLIB_EXPORT double kxlib_IRangeValue_GetValue(void* range);
/* Local: sets the value clamped into the bounds; NaN leaves it as it was. */
KXLIB_EXPORT void kxlib_IRangeValue_SetValue(void* range, double value);
/* Local: the argument clamped into the bounds; nothing is stored. */
KXLIB_EXPORT double kxlib_IRangeValue_LimitRange(void* range, double value);

/* Controllers. Running modes, connection types and transactions travel as int. */
/* Local: false (the library makes no dummy controllers). */
KXLIB_EXPORT bool kxlib_IKxController_IsDummy(void* controller);
/* Local: whether Connect is allowed (false: refused at once, e.g. not on a reachable subnet). */
KXLIB_EXPORT bool kxlib_IKxController_IsConnectable(void* controller);
/* Blocks, budget: opens the link; true when connected (at once when it already was). */
KXLIB_EXPORT bool kxlib_IKxController_Connect(void* controller);
/* Blocks, budget: closes the link. */
KXLIB_EXPORT void kxlib_IKxController_Disconnect(void* controller);
/* Blocks (its turn only, no budget): whether the link is up. */
KXLIB_EXPORT bool kxlib_IKxController_IsConnected(void* controller);
/* Local: the _ConnectionType the controller was found on. */
KXLIB_EXPORT int kxlib_IKxController_GetConnectionType(void* controller);
/* Local: connection parameter index (address, port...); text; bad index: "". */
KXLIB_EXPORT const char* kxlib_IKxController_GetConnectionParam(void* controller, int index);
/* Blocks, up to 3 budgets + 15 s after success: new network settings; false when connected,
 * for count > 0 with NULL texts, or when the device refuses. */
KXLIB_EXPORT bool kxlib_IKxController_ChangeConnectionParams(void* controller, const char** params,
                                                             unsigned int* count);
/* Local: the unique address, the key of kxlib_IKxLibAPI_GetControllerByUnique; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetUniqueAddress(void* controller);
/* Local: the model name; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetControllerModel(void* controller);
/* Local: the vendor name; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetControllerVendor(void* controller);
/* Local: the serial number; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetSerialNumber(void* controller);
/* Local: the firmware version; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetFirmwareVersion(void* controller);
/* The FSBL and format version texts share one buffer of the calling thread. */
/* Local: the boot loader version, "" for older controllers; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetFsblVersion(void* controller);
/* Local: the parameter format version; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetFormatVersion(void* controller);
/* Local: the hardware version; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetHardwareVersion(void* controller);
/* Local: the name the user gave the controller; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetUserDefinedName(void* controller);
/* Local: the device's fault text; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetFaultText(void* controller);
/* Local: the fault code of the last status read. */
KXLIB_EXPORT int kxlib_IKxController_GetFaultCode(void* controller);
/* Local: the controller temperature of the last status read, degrees Celsius. */
KXLIB_EXPORT double kxlib_IKxController_GetTemperature(void* controller);
/* Local: the input voltage of the last status read, V. */
KXLIB_EXPORT double kxlib_IKxController_GetInputVoltage(void* controller);
/* Local: the input power setting, W. */
KXLIB_EXPORT double kxlib_IKxController_GetMaxInputPower(void* controller);
/* Local: the highest input power the device allows, W. */
KXLIB_EXPORT double kxlib_IKxController_GetInputPowerLimit(void* controller);
/* Local: sets the input power setting (sent by the next write); NaN is ignored. */
KXLIB_EXPORT void kxlib_IKxController_SetMaxInputPower(void* controller, double watts);
/* Local: the temperature setting, degrees Celsius. */
KXLIB_EXPORT double kxlib_IKxController_GetMaxTemp(void* controller);
/* Local: the highest temperature setting the device allows. */
KXLIB_EXPORT double kxlib_IKxController_GetTempLimit(void* controller);
/* Local: sets the temperature setting (sent by the next write); NaN is ignored. */
KXLIB_EXPORT void kxlib_IKxController_SetMaxTemp(void* controller, double celsius);
/* Local: the number of status rows. */
KXLIB_EXPORT int kxlib_IKxController_GetStatusInfoCount(void* controller);
/* Local: the name of status row index; text; bad index: "". */
KXLIB_EXPORT const char* kxlib_IKxController_GetStatusInfoName(void* controller, int index);
/* Local: the value of status row index; text; bad index: "". */
KXLIB_EXPORT const char* kxlib_IKxController_GetStatusInfoValue(void* controller, int index);
/* Local: sets the model to its defaults (mode off, triggers disabled, minimum values). */
KXLIB_EXPORT void kxlib_IKxController_ResetParamsToDefault(void* controller);
/* Local: the running mode (_RunMode), as set or read. */
KXLIB_EXPORT int kxlib_IKxController_GetRunningMode(void* controller);
/* Local: stores any int as the mode; one without a device code goes out as its family says. */
KXLIB_EXPORT void kxlib_IKxController_SetRunningMode(void* controller, int mode);
/* Local: the _RunMode bits the controller offers. */
KXLIB_EXPORT int kxlib_IKxController_GetAvailableRunningModes(void* controller);
/* Local: the controller's timing handle (not the controller handle). */
KXLIB_EXPORT void* kxlib_IKxController_GetTiming(void* controller);
/* Local: the controller's output handle (not the controller handle). */
KXLIB_EXPORT void* kxlib_IKxController_GetPhysOutput(void* controller);
/* Local: true when the controller reads its lighthead itself. */
KXLIB_EXPORT bool kxlib_IKxController_IsLightheadAutoDetectable(void* controller);
/* Local: lighthead from a signature file; false (the old one stays) for an auto-detecting
 * controller and for a file without a usable lighthead. */
KXLIB_EXPORT bool kxlib_IKxController_LoadLightheadDefFromFile(void* controller,
                                                               const char* fileName);
/* Local: the number of lighthead EEPROM signatures read. */
KXLIB_EXPORT int kxlib_IKxController_GetSignatureCount(void* controller);
/* Local: signature handle index; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxController_GetSignature(void* controller, int index);
/* Local: the number of lightheads. */
KXLIB_EXPORT int kxlib_IKxController_GetLightheadCount(void* controller);
/* Local: lighthead handle index; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxController_GetLighthead(void* controller, int index);
/* Local: limits the model to the controller and its lightheads (every write does it too). */
KXLIB_EXPORT void kxlib_IKxController_CheckParams(void* controller);
/* Local: the Transaction bits the controller offers. */
KXLIB_EXPORT int kxlib_IKxController_GetAvailableTransactionTypes(void* controller);
/* Blocks, budget: starts a transaction; false at once when one is set or no bit is offered. */
KXLIB_EXPORT bool kxlib_IKxController_BeginTransaction(void* controller, int transaction);
/* Local: the transaction set (TR_NONE when none). */
KXLIB_EXPORT int kxlib_IKxController_GetTransaction(void* controller);
/* Local: true when the set transaction has completed and awaits its Wait. */
KXLIB_EXPORT bool kxlib_IKxController_IsTransactionDone(void* controller);
/* Blocks, budget: completes the transaction, applies its data; false at once when none is set. */
KXLIB_EXPORT bool kxlib_IKxController_WaitForTransaction(void* controller);
/* Blocks (its turn only, no budget): drops the set transaction; nothing when none is set. */
KXLIB_EXPORT void kxlib_IKxController_AbortTransaction(void* controller);
/* Local: writes the model to a parameter file; false when it cannot be written. */
KXLIB_EXPORT bool kxlib_IKxController_SaveParamsToFile(void* controller, const char* fileName);
/* Local: reads a parameter file into the model; false for a file it cannot read. */
KXLIB_EXPORT bool kxlib_IKxController_LoadParamsFromFile(void* controller, const char* fileName);
/* Blocks, budget: fires trigger input trigger; false at once while a transaction is set. */
KXLIB_EXPORT bool kxlib_IKxController_SendSoftwareTrigger(void* controller, int trigger);
/* Local: the model's description file name; text. */
KXLIB_EXPORT const char* kxlib_IKxController_GetDescriptionFileName(void* controller);
/* The three buffers must stay valid until the raw-send transaction has been
 * collected; the answer is never written past answerCapacity bytes. */
/* Local: host buffers for the next raw-send transaction (see above). */
KXLIB_EXPORT void
kxlib_IKxController_SetBuffersForRawSend(void* controller, unsigned char* sendData, int sendCount,
                                         unsigned char* answerBuffer, int answerCapacity,
                                         unsigned char* expectedAnswer, int expectedLength);

/* The API object. */
/* Local: the model names the library knows, comma separated; text. */
KXLIB_EXPORT const char* kxlib_IKxLibAPI_GetSupportedControllers(void* api);
/* Blocks, not bounded by the budget: about 1 s to check the listed controllers, then fixed rounds
 * (1 s text, up to 3 s serial details, 1 s binary); true when it ran, whatever it found. */
KXLIB_EXPORT bool kxlib_IKxLibAPI_FindControllers(void* api, int connectionType,
                                                  const char* models);
/* Blocks like FindControllers, the network rounds once per address (at most 16). */
KXLIB_EXPORT bool kxlib_IKxLibAPI_FindControllersOnIp(void* api, const char* models,
                                                      unsigned int firstIp, unsigned int lastIp);
/* Local: NULL (no dummy controllers). */
KXLIB_EXPORT void* kxlib_IKxLibAPI_CreateDummyController(void* api, const char* model,
                                                         const char* unique);
/* Local: the listed controllers; array (NULL and 0 when none); out pointers may be NULL. */
KXLIB_EXPORT void kxlib_IKxLibAPI_GetAllControllers(void* api, void*** controllers, int* count);
/* Local: the listed controller with that unique address, or NULL. */
KXLIB_EXPORT void* kxlib_IKxLibAPI_GetControllerByUnique(void* api, const char* unique);
/* Local: listed controllers of the type bits (and first parameter unless ""); array. */
KXLIB_EXPORT void kxlib_IKxLibAPI_GetControllers(void* api, int connectionType,
                                                 const char* connectionParam, void*** controllers,
                                                 int* count);
/* Local: the budget of every blocking call, s (0 means 3 s). */
KXLIB_EXPORT void kxlib_IKxLibAPI_SetOperationTimeout(void* api, double seconds);
/* Local: the budget, s (10 at start). */
KXLIB_EXPORT double kxlib_IKxLibAPI_GetOperationTimeout(void* api);
/* Blocks until the worker takes it: sets the one callback; false while one is registered. */
KXLIB_EXPORT bool kxlib_IKxLibAPI_RegisterCallback(void* api, kxlib_CallbackFunction callback);
/* Blocks until the worker takes it: removes the callback (whichever is given); false when none. */
KXLIB_EXPORT bool kxlib_IKxLibAPI_UnregisterCallback(void* api, kxlib_CallbackFunction callback);
/* Local: dotted text of a host-order IPv4 address; text. */
KXLIB_EXPORT const char* kxlib_IKxLibAPI_IPAddressToString(void* api, unsigned int ip);
/* Local: host-order IPv4 address of a dotted text (empty parts count as 0). */
KXLIB_EXPORT unsigned int kxlib_IKxLibAPI_StringToIPAddress(void* api, const char* text);
/* Local: text of the low 48 bits as a MAC address; text. */
KXLIB_EXPORT const char* kxlib_IKxLibAPI_MACAddressToString(void* api, unsigned long long mac);
/* Local: the library version; text. */
KXLIB_EXPORT const char* kxlib_IKxLibAPI_GetAPIVersion(void* api);

/* Lightheads. */
/* Local: the lighthead vendor; text. */
KXLIB_EXPORT const char* kxlib_IKxLighthead_GetVendor(void* lighthead);
/* Local: the lighthead model; text. */
KXLIB_EXPORT const char* kxlib_IKxLighthead_GetModel(void* lighthead);
/* Local: the lighthead serial number; text. */
KXLIB_EXPORT const char* kxlib_IKxLighthead_GetSerialNumber(void* lighthead);
/* Local: the index of the signature it was built from. */
KXLIB_EXPORT int kxlib_IKxLighthead_GetSignatureIndex(void* lighthead);
/* Local: the signature id as text; text. */
KXLIB_EXPORT const char* kxlib_IKxLighthead_GetSignatureIdString(void* lighthead);
/* Local: false. */
KXLIB_EXPORT bool kxlib_IKxLighthead_IsTemperatureSupported(void* lighthead);
/* Local: 0.0. */
KXLIB_EXPORT double kxlib_IKxLighthead_GetTemperature(void* lighthead);
/* Local: the number of LED circuits. */
KXLIB_EXPORT int kxlib_IKxLighthead_GetCircuitCount(void* lighthead);
/* Local: circuit handle index; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxLighthead_GetCircuit(void* lighthead, int index);

/* LED circuits of a lighthead. */
/* Local: the circuit description; text. */
KXLIB_EXPORT const char* kxlib_IKxLightheadCircuit_GetDescription(void* circuit);
/* Local: the current outputs the circuit joins; array. */
KXLIB_EXPORT void kxlib_IKxLightheadCircuit_GetJoinedChannels(void* circuit, int** channels,
                                                              int* count);
/* Local: range handle of the pulse current, A. */
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetPulseCurrentRange(void* circuit);
/* Local: range handle of the continuous current, A. */
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetDCCurrentRange(void* circuit);
/* Local: range handle of the voltage, V. */
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetVoltageRange(void* circuit);
/* Local: range handle of the on time, s. */
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetOnTimeRange(void* circuit);
/* Local: range handle of the off time, s. */
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetOffTimeRange(void* circuit);
/* Local: the highest pulse current for these on and off times, A. */
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcMaxPulseCurrent(void* circuit, double onTime,
                                                                  double offTime);
/* Local: the longest on time for this current and off time, s. */
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcMaxOnTime(void* circuit, double current,
                                                            double offTime);
/* Local: the shortest off time for this current and on time, s. */
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcMinOffTime(void* circuit, double current,
                                                             double onTime);
/* Local: the voltage the circuit needs at this current, V. */
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcVoltage(void* circuit, double current);
/* Local: the current the circuit draws at this voltage, A. */
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcCurrent(void* circuit, double voltage);

/* Outputs of a controller. */
/* Local: the number of supplies. */
KXLIB_EXPORT int kxlib_IKxPhysOutput_GetVoltageOutputsCount(void* output);
/* Local: range handle of supply's set voltage, V; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxPhysOutput_GetVoltageOutputParams(void* output, int supply);
/* Local: sets autosense of supply; bad index: ignored. */
KXLIB_EXPORT void kxlib_IKxPhysOutput_SetVoltageOutputAutosense(void* output, int supply, bool on);
/* Local: autosense of supply; bad index: false. */
KXLIB_EXPORT bool kxlib_IKxPhysOutput_GetVoltageOutputAutosense(void* output, int supply);
/* Local: the optimal voltage of supply last read, V; bad index: 0.0. */
KXLIB_EXPORT double kxlib_IKxPhysOutput_GetVoltageOutputOptimal(void* output, int supply);
/* Local: the measured voltage of supply last read, V; bad index: 0.0. */
KXLIB_EXPORT double kxlib_IKxPhysOutput_GetVoltageOutputMeasure(void* output, int supply);
/* Local: the number of current outputs (channels). */
KXLIB_EXPORT int kxlib_IKxPhysOutput_GetCurrentOutputsCount(void* output);
/* Local: range handle of channel's set current, A; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxPhysOutput_GetCurrentOutputParams(void* output, int channel);
/* Local: the measured load current of channel last read, A; bad index: 0.0. */
KXLIB_EXPORT double kxlib_IKxPhysOutput_GetLoadCurrentMeasure(void* output, int channel);
/* Local: the measured load voltage of channel last read, V; bad index: 0.0. */
KXLIB_EXPORT double kxlib_IKxPhysOutput_GetLoadVoltageMeasure(void* output, int channel);
/* Local: the trigger input firing channel, -1 for none; bad index: -1. */
KXLIB_EXPORT int kxlib_IKxPhysOutput_GetTriggerIndex(void* output, int channel);
/* Local: stores the trigger input of channel; bad channel: ignored. */
KXLIB_EXPORT void kxlib_IKxPhysOutput_SetTriggerIndex(void* output, int channel, int trigger);
/* Local: first lighthead and circuit joining channel; false and -1, -1 when none; NULL outs ok. */
KXLIB_EXPORT bool kxlib_IKxPhysOutput_GetCircuitIndex(void* output, int channel, int* lighthead,
                                                      int* circuit);

/* Lighthead EEPROM signatures. */
/* Local: the family byte of the signature. */
KXLIB_EXPORT int kxlib_IKxSignature_GetFamily(void* signature);
/* Local: the signature id bytes (8 for a read signature); array. */
KXLIB_EXPORT void kxlib_IKxSignature_GetId(void* signature, unsigned char** bytes, int* count);
/* Local: the number of EEPROM pages. */
KXLIB_EXPORT int kxlib_IKxSignature_GetPagesCount(void* signature);
/* Local: the bytes of page; array; bad page: NULL and 0. */
KXLIB_EXPORT void kxlib_IKxSignature_GetPage(void* signature, int page, unsigned char** bytes,
                                             int* count);
/* Local: true when every page was read. */
KXLIB_EXPORT bool kxlib_IKxSignature_ArePagesFull(void* signature);

/* Trigger timing of a controller. Edges and modes travel as int. */
/* Local: the trigger edge (_TrgEdge). */
KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerEdge(void* timing);
/* Local: stores the edge as int; TE_NONE is ignored. */
KXLIB_EXPORT void kxlib_IKxTiming_SetTriggerEdge(void* timing, int edge);
/* Local: the number of trigger inputs. */
KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerInputCount(void* timing);
/* Local: whether trigger is enabled (_TriggerMode); bad index: TM_DISABLED. */
KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerMode(void* timing, int trigger);
/* Local: stores the mode of trigger as int; bad index: ignored. */
KXLIB_EXPORT void kxlib_IKxTiming_SetTriggerMode(void* timing, int trigger, int mode);
/* Local: true when the controller has the trigger-active state. */
KXLIB_EXPORT bool kxlib_IKxTiming_IsTriggerActiveAvailable(void* timing);
/* Local: the trigger-active state of trigger; bad index: TM_DISABLED. */
KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerActive(void* timing, int trigger);
/* Local: stores the trigger-active state of trigger as int; bad index: ignored. */
KXLIB_EXPORT void kxlib_IKxTiming_SetTriggerActive(void* timing, int trigger, int active);
/* Local: range handle of trigger's delay, s; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerDelayTime(void* timing, int trigger);
/* Local: range handle of trigger's output delay, s; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerDelayOutTime(void* timing, int trigger);
/* Local: range handle of trigger's on time, s; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerOnTime(void* timing, int trigger);
/* Local: range handle of trigger's output on time, s; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerOnOutTime(void* timing, int trigger);
/* Local: range handle of trigger's off time, s; bad index: NULL. */
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerOffTime(void* timing, int trigger);
/* Local: events counted on trigger at the last status read; bad index: 0. */
KXLIB_EXPORT unsigned int kxlib_IKxTiming_GetTriggerEventCount(void* timing, int trigger);

#ifdef __cplusplus
}
#endif

#endif /* KXLIB_H */
