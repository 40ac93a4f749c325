// Exported functions of the range value, lighthead, LED circuit, output,
// signature and timing interfaces.

#include "api/ExportHelpers.h"
#include "api/IKxLighthead.h"
#include "api/IKxLightheadCircuit.h"
#include "api/IKxPhysOutput.h"
#include "api/IKxTiming.h"
#include "api/IRangeValue.h"
#include "kxlib.h"
#include "signature/IKxSignatureBase.h"

using namespace kxlib;

namespace {

// Nothing checks what the handle points to: a cast from void* neither adjusts nor verifies the
// address. The host must pass back a pointer that was an IRangeValue* when it became void*. A null
// handle stays null through the cast, so callers must pass a live object.
inline IRangeValue* Range(void* handle)
{
    return static_cast<IRangeValue*>(handle);
}

// Holds for the casts below as well: if a class has several bases, the address of the whole object
// and of one base can differ, so a handle must be stored as the same interface type it is cast
// back to.
inline IKxLighthead* Lighthead(void* handle)
{
    return static_cast<IKxLighthead*>(handle);
}

inline IKxLightheadCircuit* Circuit(void* handle)
{
    return static_cast<IKxLightheadCircuit*>(handle);
}

inline IKxPhysOutput* Output(void* handle)
{
    return static_cast<IKxPhysOutput*>(handle);
}

// The exported names say IKxSignature, but the cast goes to IKxSignatureBase, so a signature
// handle must have been converted to that base before it became void*.
inline IKxSignatureBase* Signature(void* handle)
{
    return static_cast<IKxSignatureBase*>(handle);
}

inline IKxTiming* Timing(void* handle)
{
    return static_cast<IKxTiming*>(handle);
}

} // namespace

extern "C" {

// Range values.

KXLIB_EXPORT double kxlib_IRangeValue_GetMin(void* range)
{
    return Range(range)->GetMin();
}

KXLIB_EXPORT double kxlib_IRangeValue_GetMax(void* range)
{
    return Range(range)->GetMax();
}

KXLIB_EXPORT double kxlib_IRangeValue_GetValue(void* range)
{
    return Range(range)->GetValue();
}

// The value goes on unchanged; this layer compares it with neither GetMin nor GetMax, so any
// limiting is up to the object behind the handle.
KXLIB_EXPORT void kxlib_IRangeValue_SetValue(void* range, double value)
{
    Range(range)->SetValue(value);
}

KXLIB_EXPORT double kxlib_IRangeValue_LimitRange(void* range, double value)
{
    return Range(range)->LimitRange(value);
}

// Lightheads.

KXLIB_EXPORT const char* kxlib_IKxLighthead_GetVendor(void* lighthead)
{
    // Vendor, model, serial number and signature id each name a slot of their own. A new text
    // getter needs its own constant too, or its result would share a slot with another text.
    return TextResult(SS_LIGHTHEAD_VENDOR, Lighthead(lighthead)->GetVendor());
}

KXLIB_EXPORT const char* kxlib_IKxLighthead_GetModel(void* lighthead)
{
    return TextResult(SS_LIGHTHEAD_MODEL, Lighthead(lighthead)->GetModel());
}

KXLIB_EXPORT const char* kxlib_IKxLighthead_GetSerialNumber(void* lighthead)
{
    return TextResult(SS_LIGHTHEAD_SERIAL_NUMBER, Lighthead(lighthead)->GetSerialNumber());
}

KXLIB_EXPORT int kxlib_IKxLighthead_GetSignatureIndex(void* lighthead)
{
    return Lighthead(lighthead)->GetSignatureIndex();
}

KXLIB_EXPORT const char* kxlib_IKxLighthead_GetSignatureIdString(void* lighthead)
{
    return TextResult(SS_LIGHTHEAD_SIGNATURE_ID, Lighthead(lighthead)->GetSignatureIdString());
}

KXLIB_EXPORT bool kxlib_IKxLighthead_IsTemperatureSupported(void* lighthead)
{
    return Lighthead(lighthead)->IsTemperatureSupported();
}

// Does not consult IsTemperatureSupported; a host that needs to know whether the reading means
// anything has to ask that first.
KXLIB_EXPORT double kxlib_IKxLighthead_GetTemperature(void* lighthead)
{
    return Lighthead(lighthead)->GetTemperature();
}

KXLIB_EXPORT int kxlib_IKxLighthead_GetCircuitCount(void* lighthead)
{
    return Lighthead(lighthead)->GetCircuitCount();
}

// The index is forwarded without a check against GetCircuitCount. The result turns into void* at
// the return, so its static type decides what the host gets: Circuit() casts it back to
// IKxLightheadCircuit*, and returning another type here would compile just as well.
KXLIB_EXPORT void* kxlib_IKxLighthead_GetCircuit(void* lighthead, int index)
{
    return Lighthead(lighthead)->GetCircuit(index);
}

// LED circuits.

KXLIB_EXPORT const char* kxlib_IKxLightheadCircuit_GetDescription(void* circuit)
{
    return TextResult(SS_CIRCUIT_DESCRIPTION, Circuit(circuit)->GetDescription());
}

KXLIB_EXPORT void kxlib_IKxLightheadCircuit_GetJoinedChannels(void* circuit, int** channels,
                                                              int* count)
{
    // The array belongs to per-thread storage, not to the host, which must not free it. Under the
    // TSmartArrayPtr rules, a refill with the same count overwrites it in place and a different
    // count frees it, so the host should copy the channels before asking for another circuit's.
    ListResult(s_threadLocalStorage.GetChannelsGroupArrayPtr(IA_JOINED_CHANNELS),
               Circuit(circuit)->GetJoinedChannels(), channels, count);
}

// This and the other four range getters hand out handles meant for the kxlib_IRangeValue
// functions, so what they return must be convertible back by Range().
KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetPulseCurrentRange(void* circuit)
{
    return Circuit(circuit)->GetPulseCurrentRange();
}

KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetDCCurrentRange(void* circuit)
{
    return Circuit(circuit)->GetDCCurrentRange();
}

KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetVoltageRange(void* circuit)
{
    return Circuit(circuit)->GetVoltageRange();
}

KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetOnTimeRange(void* circuit)
{
    return Circuit(circuit)->GetOnTimeRange();
}

KXLIB_EXPORT void* kxlib_IKxLightheadCircuit_GetOffTimeRange(void* circuit)
{
    return Circuit(circuit)->GetOffTimeRange();
}

// The three limit calculations take two doubles each, in different roles: on and off time here,
// current and off time next, then current and on time. Swapped arguments compile silently, so keep
// the order in step with the interface.
KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcMaxPulseCurrent(void* circuit, double onTime,
                                                                  double offTime)
{
    return Circuit(circuit)->CalcMaxPulseCurrent(onTime, offTime);
}

KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcMaxOnTime(void* circuit, double current,
                                                            double offTime)
{
    return Circuit(circuit)->CalcMaxOnTime(current, offTime);
}

KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcMinOffTime(void* circuit, double current,
                                                             double onTime)
{
    return Circuit(circuit)->CalcMinOffTime(current, onTime);
}

KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcVoltage(void* circuit, double current)
{
    return Circuit(circuit)->CalcVoltage(current);
}

KXLIB_EXPORT double kxlib_IKxLightheadCircuit_CalcCurrent(void* circuit, double voltage)
{
    return Circuit(circuit)->CalcCurrent(voltage);
}

// Outputs.

KXLIB_EXPORT int kxlib_IKxPhysOutput_GetVoltageOutputsCount(void* output)
{
    return Output(output)->GetVoltageOutputsCount();
}

// Supply and channel numbers are both plain int and are passed on unchecked, so neither the
// compiler nor this layer notices when one is used in place of the other.
KXLIB_EXPORT void* kxlib_IKxPhysOutput_GetVoltageOutputParams(void* output, int supply)
{
    return Output(output)->GetVoltageOutputParams(supply);
}

KXLIB_EXPORT void kxlib_IKxPhysOutput_SetVoltageOutputAutosense(void* output, int supply, bool on)
{
    Output(output)->SetVoltageOutputAutosense(supply, on);
}

KXLIB_EXPORT bool kxlib_IKxPhysOutput_GetVoltageOutputAutosense(void* output, int supply)
{
    return Output(output)->GetVoltageOutputAutosense(supply);
}

KXLIB_EXPORT double kxlib_IKxPhysOutput_GetVoltageOutputOptimal(void* output, int supply)
{
    return Output(output)->GetVoltageOutputOptimal(supply);
}

KXLIB_EXPORT double kxlib_IKxPhysOutput_GetVoltageOutputMeasure(void* output, int supply)
{
    return Output(output)->GetVoltageOutputMeasure(supply);
}

KXLIB_EXPORT int kxlib_IKxPhysOutput_GetCurrentOutputsCount(void* output)
{
    return Output(output)->GetCurrentOutputsCount();
}

KXLIB_EXPORT void* kxlib_IKxPhysOutput_GetCurrentOutputParams(void* output, int channel)
{
    return Output(output)->GetCurrentOutputParams(channel);
}

KXLIB_EXPORT double kxlib_IKxPhysOutput_GetLoadCurrentMeasure(void* output, int channel)
{
    return Output(output)->GetLoadCurrentMeasure(channel);
}

KXLIB_EXPORT double kxlib_IKxPhysOutput_GetLoadVoltageMeasure(void* output, int channel)
{
    return Output(output)->GetLoadVoltageMeasure(channel);
}

KXLIB_EXPORT int kxlib_IKxPhysOutput_GetTriggerIndex(void* output, int channel)
{
    return Output(output)->GetTriggerIndex(channel);
}

KXLIB_EXPORT void kxlib_IKxPhysOutput_SetTriggerIndex(void* output, int channel, int trigger)
{
    Output(output)->SetTriggerIndex(channel, trigger);
}

// Either out-pointer may be NULL when the host does not want that index.
KXLIB_EXPORT bool kxlib_IKxPhysOutput_GetCircuitIndex(void* output, int channel, int* lighthead,
                                                      int* circuit)
{
    // Locals give the interface real variables to fill even when the host passes NULL. Starting at
    // -1 means that a lookup which sets nothing reports -1 and -1 instead of indeterminate values.
    int lightheadIndex = -1;
    int circuitIndex = -1;
    const bool found = Output(output)->GetCircuitIndex(channel, lightheadIndex, circuitIndex);
    // The indexes are written whether or not the lookup succeeded, so the host should test the
    // return value first. With lighthead NULL and circuit set, only the circuit index is stored.
    if (lighthead != nullptr)
        *lighthead = lightheadIndex;
    if (circuit != nullptr)
        *circuit = circuitIndex;
    return found;
}

// Signatures.

KXLIB_EXPORT int kxlib_IKxSignature_GetFamily(void* signature)
{
    return Signature(signature)->GetFamily();
}

KXLIB_EXPORT void kxlib_IKxSignature_GetId(void* signature, unsigned char** bytes, int* count)
{
    // The id and the pages use separate slots, so reading a page leaves an id fetched earlier on
    // the same thread untouched.
    ListResult(s_threadLocalStorage.GetByteArrayPtr(BA_SIGNATURE_ID), Signature(signature)->GetId(),
               bytes, count);
}

KXLIB_EXPORT int kxlib_IKxSignature_GetPagesCount(void* signature)
{
    return Signature(signature)->GetPagesCount();
}

KXLIB_EXPORT void kxlib_IKxSignature_GetPage(void* signature, int page, unsigned char** bytes,
                                             int* count)
{
    // All pages share one slot. If page 0 and then page 1 are read with 8 bytes each, the count is
    // unchanged, the array stays where it is and page 1 replaces the bytes of page 0; copy a page
    // before reading the next.
    ListResult(s_threadLocalStorage.GetByteArrayPtr(BA_SIGNATURE_PAGE),
               Signature(signature)->GetPage(page), bytes, count);
}

KXLIB_EXPORT bool kxlib_IKxSignature_ArePagesFull(void* signature)
{
    return Signature(signature)->ArePagesFull();
}

// Timing.

KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerEdge(void* timing)
{
    return static_cast<int>(Timing(timing)->GetTriggerEdge());
}

KXLIB_EXPORT void kxlib_IKxTiming_SetTriggerEdge(void* timing, int edge)
{
    // Enums cross the C boundary as int, and the cast does not test that the number names an
    // enumerator. The numeric values are therefore part of the exported contract: renumbering
    // _TrgEdge would change what already built hosts ask for.
    Timing(timing)->SetTriggerEdge(static_cast<_TrgEdge>(edge));
}

KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerInputCount(void* timing)
{
    return Timing(timing)->GetTriggerInputCount();
}

KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerMode(void* timing, int trigger)
{
    return static_cast<int>(Timing(timing)->GetTriggerMode(trigger));
}

KXLIB_EXPORT void kxlib_IKxTiming_SetTriggerMode(void* timing, int trigger, int mode)
{
    Timing(timing)->SetTriggerMode(trigger, static_cast<_TriggerMode>(mode));
}

// The two functions below do not check this themselves; it is for the host to ask before using
// them.
KXLIB_EXPORT bool kxlib_IKxTiming_IsTriggerActiveAvailable(void* timing)
{
    return Timing(timing)->IsTriggerActiveAvailable();
}

KXLIB_EXPORT int kxlib_IKxTiming_GetTriggerActive(void* timing, int trigger)
{
    return static_cast<int>(Timing(timing)->GetTriggerActive(trigger));
}

KXLIB_EXPORT void kxlib_IKxTiming_SetTriggerActive(void* timing, int trigger, int active)
{
    // The active setting is a _TriggerMode, not a flag, and shares that type with SetTriggerMode,
    // so mixing up the two setters would still compile.
    Timing(timing)->SetTriggerActive(trigger, static_cast<_TriggerMode>(active));
}

// This and the four getters after it return an object pointer, not a time in a double, so the host
// has to read the value through the handle.
KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerDelayTime(void* timing, int trigger)
{
    return Timing(timing)->GetTriggerDelayTime(trigger);
}

KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerDelayOutTime(void* timing, int trigger)
{
    return Timing(timing)->GetTriggerDelayOutTime(trigger);
}

KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerOnTime(void* timing, int trigger)
{
    return Timing(timing)->GetTriggerOnTime(trigger);
}

KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerOnOutTime(void* timing, int trigger)
{
    return Timing(timing)->GetTriggerOnOutTime(trigger);
}

KXLIB_EXPORT void* kxlib_IKxTiming_GetTriggerOffTime(void* timing, int trigger)
{
    return Timing(timing)->GetTriggerOffTime(trigger);
}

// Unsigned on purpose of the signature: a host binding that declares a signed 32-bit result would
// show counts above 2147483647 as negative.
KXLIB_EXPORT unsigned int kxlib_IKxTiming_GetTriggerEventCount(void* timing, int trigger)
{
    return Timing(timing)->GetTriggerEventCount(trigger);
}

} // extern "C"
