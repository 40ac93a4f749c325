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
typedef enum Transaction KXLIB_ENUM_INT {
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
typedef enum _RunMode KXLIB_ENUM_INT {
    RM_OFF = 1,
    RM_EXTERNAL_TRIGGER = 2,
    RM_CONTINUOUS = 4,
    RM_SOFTWARE_TRIGGER = 8,
    RM_EXTERNAL_SWITCH = 16,
    RM_TRIGGER = 32,
    RM_INTERNAL_TRIGGER = 64
} _RunMode;

typedef enum _TrgEdge KXLIB_ENUM_INT {
    TE_NONE = 0,
    TE_POSITIVE = 1,
    TE_NEGATIVE = 2
} _TrgEdge;

typedef enum _TriggerMode KXLIB_ENUM_INT {
    TM_DISABLED = 0,
    TM_ENABLED = 1
} _TriggerMode;

typedef enum _ConnectionType KXLIB_ENUM_INT {
    CT_SERIAL = 1,
    CT_SERIAL_2 = 2,
    CT_ETHERNET = 4,
    CT_NETWORK_8 = 8,
    CT_NETWORK_16 = 16
} _ConnectionType;

/* Any network connection type. */
#define CT_NETWORK_MASK 0x1C

typedef enum EM_PRIORITY KXLIB_ENUM_INT {
    EM_PRIORITY_DEFAULT = 1
} EM_PRIORITY;

typedef enum EM_TYPE KXLIB_ENUM_INT {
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
typedef struct _kxlib_CallbackInfo {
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

/* Library lifetime. */
KXLIB_EXPORT void kxlib_InitKxLibAPI(void);
KXLIB_EXPORT void kxlib_ExitKxLibAPI(void);
KXLIB_EXPORT void* kxlib_GetKxLibAPI(void);

/* Range values: a bounded double (trigger times, currents, voltages, limits). */
KXLIB_EXPORT double kxlib_IRangeValue_GetMin(void* range);
KXLIB_EXPORT double kxlib_IRangeValue_GetMax(void* range);
KXLIB_EXPORT double kxlib_IRangeValue_GetValue(void* range);
KXLIB_EXPORT void kxlib_IRangeValue_SetValue(void* range, double value);
KXLIB_EXPORT double kxlib_IRangeValue_LimitRange(void* range, double value);

/* Controllers. Running modes, connection types and transactions travel as int. */
KXLIB_EXPORT bool kxlib_IKxController_IsDummy(void* controller);
KXLIB_EXPORT bool kxlib_IKxController_IsConnectable(void* controller);
KXLIB_EXPORT bool kxlib_IKxController_Connect(void* controller);
KXLIB_EXPORT void kxlib_IKxController_Disconnect(void* controller);
KXLIB_EXPORT bool kxlib_IKxController_IsConnected(void* controller);
KXLIB_EXPORT int kxlib_IKxController_GetConnectionType(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetConnectionParam(void* controller, int index);
KXLIB_EXPORT bool kxlib_IKxController_ChangeConnectionParams(void* controller, const char** params,
                                                             unsigned int* count);
KXLIB_EXPORT const char* kxlib_IKxController_GetUniqueAddress(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetControllerModel(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetControllerVendor(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetSerialNumber(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetFirmwareVersion(void* controller);
/* The FSBL and format version texts share one buffer of the calling thread. */
KXLIB_EXPORT const char* kxlib_IKxController_GetFsblVersion(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetFormatVersion(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetHardwareVersion(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetUserDefinedName(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetFaultText(void* controller);
KXLIB_EXPORT int kxlib_IKxController_GetFaultCode(void* controller);
KXLIB_EXPORT double kxlib_IKxController_GetTemperature(void* controller);
KXLIB_EXPORT double kxlib_IKxController_GetInputVoltage(void* controller);
KXLIB_EXPORT double kxlib_IKxController_GetMaxInputPower(void* controller);
KXLIB_EXPORT double kxlib_IKxController_GetInputPowerLimit(void* controller);
KXLIB_EXPORT void kxlib_IKxController_SetMaxInputPower(void* controller, double watts);
KXLIB_EXPORT double kxlib_IKxController_GetMaxTemp(void* controller);
KXLIB_EXPORT double kxlib_IKxController_GetTempLimit(void* controller);
KXLIB_EXPORT void kxlib_IKxController_SetMaxTemp(void* controller, double celsius);
KXLIB_EXPORT int kxlib_IKxController_GetStatusInfoCount(void* controller);
KXLIB_EXPORT const char* kxlib_IKxController_GetStatusInfoName(void* controller, int index);
KXLIB_EXPORT const char* kxlib_IKxController_GetStatusInfoValue(void* controller, int index);
KXLIB_EXPORT void kxlib_IKxController_ResetParamsToDefault(void* controller);
KXLIB_EXPORT int kxlib_IKxController_GetRunningMode(void* controller);
KXLIB_EXPORT void kxlib_IKxController_SetRunningMode(void* controller, int mode);
KXLIB_EXPORT int kxlib_IKxController_GetAvailableRunningModes(void* controller);
KXLIB_EXPORT void* kxlib_IKxController_GetTiming(void* controller);
KXLIB_EXPORT void* kxlib_IKxController_GetPhysOutput(void* controller);
KXLIB_EXPORT bool kxlib_IKxController_IsLightheadAutoDetectable(void* controller);
KXLIB_EXPORT bool kxlib_IKxController_LoadLightheadDefFromFile(void* controller,
                                                               const char* fileName);
KXLIB_EXPORT int kxlib_IKxController_GetSignatureCount(void* controller);
KXLIB_EXPORT void* kxlib_IKxController_GetSignature(void* controller, int index);
KXLIB_EXPORT int kxlib_IKxController_GetLightheadCount(void* controller);
KXLIB_EXPORT void* kxlib_IKxController_GetLighthead(void* controller, int index);
KXLIB_EXPORT void kxlib_IKxController_CheckParams(void* controller);
KXLIB_EXPORT int kxlib_IKxController_GetAvailableTransactionTypes(void* controller);
KXLIB_EXPORT bool kxlib_IKxController_BeginTransaction(void* controller, int transaction);
KXLIB_EXPORT int kxlib_IKxController_GetTransaction(void* controller);
KXLIB_EXPORT bool kxlib_IKxController_IsTransactionDone(void* controller);
KXLIB_EXPORT bool kxlib_IKxController_WaitForTransaction(void* controller);
KXLIB_EXPORT void kxlib_IKxController_AbortTransaction(void* controller);
KXLIB_EXPORT bool kxlib_IKxController_SaveParamsToFile(void* controller, const char* fileName);
KXLIB_EXPORT bool kxlib_IKxController_LoadParamsFromFile(void* controller, const char* fileName);
KXLIB_EXPORT bool kxlib_IKxController_SendSoftwareTrigger(void* controller, int trigger);
KXLIB_EXPORT const char* kxlib_IKxController_GetDescriptionFileName(void* controller);
/* The three buffers must stay valid until the raw-send transaction has been
 * collected; the answer is never written past answerCapacity bytes. */
KXLIB_EXPORT void kxlib_IKxController_SetBuffersForRawSend(void* controller, unsigned char* sendData,
                                                           int sendCount,
                                                           unsigned char* answerBuffer,
                                                           int answerCapacity,
                                                           unsigned char* expectedAnswer,
                                                           int expectedLength);

/* The API object. */
KXLIB_EXPORT const char* kxlib_IKxLibAPI_GetSupportedControllers(void* api);
KXLIB_EXPORT bool kxlib_IKxLibAPI_FindControllers(void* api, int connectionType,
                                                  const char* models);
KXLIB_EXPORT bool kxlib_IKxLibAPI_FindControllersOnIp(void* api, const char* models,
                                                      unsigned int firstIp, unsigned int lastIp);
KXLIB_EXPORT void* kxlib_IKxLibAPI_CreateDummyController(void* api, const char* model,
                                                         const char* unique);
KXLIB_EXPORT void kxlib_IKxLibAPI_GetAllControllers(void* api, void*** controllers, int* count);
KXLIB_EXPORT void* kxlib_IKxLibAPI_GetControllerByUnique(void* api, const char* unique);
KXLIB_EXPORT void kxlib_IKxLibAPI_GetControllers(void* api, int connectionType,
                                                 const char* connectionParam, void*** controllers,
                                                 int* count);
KXLIB_EXPORT void kxlib_IKxLibAPI_SetOperationTimeout(void* api, double seconds);
KXLIB_EXPORT double kxlib_IKxLibAPI_GetOperationTimeout(void* api);
KXLIB_EXPORT bool kxlib_IKxLibAPI_RegisterCallback(void* api, kxlib_CallbackFunction callback);
KXLIB_EXPORT bool kxlib_IKxLibAPI_UnregisterCallback(void* api, kxlib_CallbackFunction callback);
KXLIB_EXPORT const char* kxlib_IKxLibAPI_IPAddressToString(void* api, unsigned int ip);
KXLIB_EXPORT unsigned int kxlib_IKxLibAPI_StringToIPAddress(void* api, const char* text);
KXLIB_EXPORT const char* kxlib_IKxLibAPI_MACAddressToString(void* api, unsigned long long mac);
KXLIB_EXPORT const char* kxlib_IKxLibAPI_GetAPIVersion(void* api);

/* Lightheads. */
KXLIB_EXPORT const char* kxlib_IKxLighthead_GetVendor(void* lighthead);
KXLIB_EXPORT const char* kxlib_IKxLighthead_GetModel(void* lighthead);
KXLIB_EXPORT const char* kxlib_IKxLighthead_GetSerialNumber(void* lighthead);
KXLIB_EXPORT int kxlib_IKxLighthead_GetSignatureIndex(void* lighthead);
KXLIB_EXPORT const char* kxlib_IKxLighthead_GetSignatureIdString(void* lighthead);
KXLIB_EXPORT bool kxlib_IKxLighthead_IsTemperatureSupported(void* lighthead);
KXLIB_EXPORT double kxlib_IKxLighthead_GetTemperature(void* lighthead);
KXLIB_EXPORT int kxlib_IKxLighthead_GetCircuitCount(void* lighthead);
KXLIB_EXPORT void* kxlib_IKxLighthead_GetCircuit(void* lighthead, int index);

/* LED circuits of a lighthead. */
KXLIB_EXPORT const char* kxlib_IKxLightheadCircuit_GetDescription(void* circuit);
KXLIB_EXPORT void kxlib_IKxLightheadCircuit_GetJoinedChannels(void* circuit, int** channels,
                                                              int* count);
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetPulseCurrentRange(void* circuit);
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetDCCurrentRange(void* circuit);
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetVoltageRange(void* circuit);
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetOnTimeRange(void* circuit);
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetOffTimeRange(void* circuit);
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcMaxPulseCurrent(void* circuit, double onTime,
                                                                  double offTime);
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcMaxOnTime(void* circuit, double current,
                                                            double offTime);
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcMinOffTime(void* circuit, double current,
                                                             double onTime);
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcVoltage(void* circuit, double current);
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcCurrent(void* circuit, double voltage);

/* Outputs of a controller. */
KXLIB_EXPORT int kxlib_IKxPhysOutput_GetVoltageOutputsCount(void* output);
KXLIB_EXPORT void* kxlib_IKxPhysOutput_GetVoltageOutputParams(void* output, int supply);
KXLIB_EXPORT void kxlib_IKxPhysOutput_SetVoltageOutputAutosense(void* output, int supply, bool on);
KXLIB_EXPORT bool kxlib_IKxPhysOutput_GetVoltageOutputAutosense(void* output, int supply);
KXLIB_EXPORT double kxlib_IKxPhysOutput_GetVoltageOutputOptimal(void* output, int supply);
KXLIB_EXPORT double kxlib_IKxPhysOutput_GetVoltageOutputMeasure(void* output, int supply);
KXLIB_EXPORT int kxlib_IKxPhysOutput_GetCurrentOutputsCount(void* output);
KXLIB_EXPORT void* kxlib_IKxPhysOutput_GetCurrentOutputParams(void* output, int channel);
KXLIB_EXPORT double kxlib_IKxPhysOutput_GetLoadCurrentMeasure(void* output, int channel);
KXLIB_EXPORT double kxlib_IKxPhysOutput_GetLoadVoltageMeasure(void* output, int channel);
KXLIB_EXPORT int kxlib_IKxPhysOutput_GetTriggerIndex(void* output, int channel);
KXLIB_EXPORT void kxlib_IKxPhysOutput_SetTriggerIndex(void* output, int channel, int trigger);
KXLIB_EXPORT bool kxlib_IKxPhysOutput_GetCircuitIndex(void* output, int channel, int* lighthead,
                                                      int* circuit);

/* Lighthead EEPROM signatures. */
KXLIB_EXPORT int kxlib_IKxSignature_GetFamily(void* signature);
KXLIB_EXPORT void kxlib_IKxSignature_GetId(void* signature, unsigned char** bytes, int* count);
KXLIB_EXPORT int kxlib_IKxSignature_GetPagesCount(void* signature);
KXLIB_EXPORT void kxlib_IKxSignature_GetPage(void* signature, int page, unsigned char** bytes,
                                             int* count);
KXLIB_EXPORT bool kxlib_IKxSignature_ArePagesFull(void* signature);

/* Trigger timing of a controller. Edges and modes travel as int. */
KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerEdge(void* timing);
KXLIB_EXPORT void kxlib_IKxTiming_SetTriggerEdge(void* timing, int edge);
KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerInputCount(void* timing);
KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerMode(void* timing, int trigger);
KXLIB_EXPORT void kxlib_IKxTiming_SetTriggerMode(void* timing, int trigger, int mode);
KXLIB_EXPORT bool kxlib_IKxTiming_IsTriggerActiveAvailable(void* timing);
KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerActive(void* timing, int trigger);
KXLIB_EXPORT void kxlib_IKxTiming_SetTriggerActive(void* timing, int trigger, int active);
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerDelayTime(void* timing, int trigger);
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerDelayOutTime(void* timing, int trigger);
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerOnTime(void* timing, int trigger);
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerOnOutTime(void* timing, int trigger);
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerOffTime(void* timing, int trigger);
KXLIB_EXPORT unsigned int kxlib_IKxTiming_GetTriggerEventCount(void* timing, int trigger);

#ifdef __cplusplus
}
#endif

#endif /* KXLIB_H */
