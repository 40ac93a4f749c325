/*
 * Implements the wrapper methods by passing the stored handle and the converted arguments to the
 * library's C functions. Strings go in as C pointers and enumerations as ints; results come back
 * through ToString, ToControllers and ToVector, which turn pointers and counts into values the
 * program owns. A returned object handle is put into another wrapper, so a caller walks from the
 * API to a controller and on to its parts. Nothing is cached between calls, and indexes and
 * numbers are not checked on the way.
 */
#include "binding/KxLibInterfaces.h"

namespace kxlib {

namespace {

// The library returns NULL for a text it does not have; the program sees "".
std::string ToString(const char* text)
{
    // The test for NULL has to come first, because building a std::string from a null pointer is
    // undefined. As a result, a missing text and an empty one look the same to callers.
    return text ? std::string(text) : std::string();
}

// Copies the handle values out of the library's array into typed wrappers, in the same order. The
// controllers themselves are not duplicated. A null array or a count of zero or less gives an
// empty vector.
std::vector<IKxController> ToControllers(void** handles, int count)
{
    std::vector<IKxController> result;
    if (handles == nullptr || count <= 0)
        return result;
    // The count is positive here, so the conversion cannot wrap. Without the check above, -1 would
    // become the largest size_t and reserve would throw.
    result.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        result.push_back(IKxController(handles[i]));
    return result;
}

// Copies a plain array, such as channel numbers or signature bytes, into a vector of the same
// element type. The end pointer is exclusive: a count of 3 copies items[0] to items[2].
template <typename T>
std::vector<T> ToVector(const T* items, int count)
{
    if (items == nullptr || count <= 0)
        return std::vector<T>();
    return std::vector<T>(items, items + count);
}

} // namespace

// Asks the library on each call, as do GetMax and GetValue, so three calls are three separate
// readings and not one snapshot of the range.
double IRangeValueInterface::GetMin() const
{
    return kxlib_IRangeValue_GetMin(m_handle);
}

double IRangeValueInterface::GetMax() const
{
    return kxlib_IRangeValue_GetMax(m_handle);
}

double IRangeValueInterface::GetValue() const
{
    return kxlib_IRangeValue_GetValue(m_handle);
}

// The value is handed over without comparing it with GetMin and GetMax, and nothing is returned. A
// caller that needs to know what the library kept has to read GetValue afterwards.
void IRangeValueInterface::SetValue(double value)
{
    kxlib_IRangeValue_SetValue(m_handle, value);
}

// Returns the library's answer and does not call SetValue. To store the limited number, the caller
// passes the result on itself.
double IRangeValueInterface::LimitRange(double value) const
{
    return kxlib_IRangeValue_LimitRange(m_handle, value);
}

bool IKxControllerInterface::IsDummy() const
{
    return kxlib_IKxController_IsDummy(m_handle);
}

bool IKxControllerInterface::IsConnectable() const
{
    return kxlib_IKxController_IsConnectable(m_handle);
}

// Hands back the library's answer without remembering it. IsConnected asks the library again, so a
// connection lost later is not hidden by a stale flag in the wrapper.
bool IKxControllerInterface::Connect()
{
    return kxlib_IKxController_Connect(m_handle);
}

void IKxControllerInterface::Disconnect()
{
    kxlib_IKxController_Disconnect(m_handle);
}

bool IKxControllerInterface::IsConnected() const
{
    return kxlib_IKxController_IsConnected(m_handle);
}

int IKxControllerInterface::GetConnectionType() const
{
    return kxlib_IKxController_GetConnectionType(m_handle);
}

// The index goes through unchecked. If the library answers NULL for it, the caller gets "" and
// cannot tell that from a parameter that is present but empty.
std::string IKxControllerInterface::GetConnectionParam(int index) const
{
    return ToString(kxlib_IKxController_GetConnectionParam(m_handle, index));
}

std::string IKxControllerInterface::GetUniqueAddress() const
{
    return ToString(kxlib_IKxController_GetUniqueAddress(m_handle));
}

std::string IKxControllerInterface::GetControllerModel() const
{
    return ToString(kxlib_IKxController_GetControllerModel(m_handle));
}

std::string IKxControllerInterface::GetControllerVendor() const
{
    return ToString(kxlib_IKxController_GetControllerVendor(m_handle));
}

std::string IKxControllerInterface::GetSerialNumber() const
{
    return ToString(kxlib_IKxController_GetSerialNumber(m_handle));
}

std::string IKxControllerInterface::GetFirmwareVersion() const
{
    return ToString(kxlib_IKxController_GetFirmwareVersion(m_handle));
}

std::string IKxControllerInterface::GetFsblVersion() const
{
    return ToString(kxlib_IKxController_GetFsblVersion(m_handle));
}

std::string IKxControllerInterface::GetFormatVersion() const
{
    return ToString(kxlib_IKxController_GetFormatVersion(m_handle));
}

std::string IKxControllerInterface::GetHardwareVersion() const
{
    return ToString(kxlib_IKxController_GetHardwareVersion(m_handle));
}

std::string IKxControllerInterface::GetUserDefinedName() const
{
    return ToString(kxlib_IKxController_GetUserDefinedName(m_handle));
}

// Text and code are fetched by two separate library calls, so a fault that changes between
// GetFaultText and GetFaultCode can give a pair that does not belong together.
std::string IKxControllerInterface::GetFaultText() const
{
    return ToString(kxlib_IKxController_GetFaultText(m_handle));
}

int IKxControllerInterface::GetFaultCode() const
{
    return kxlib_IKxController_GetFaultCode(m_handle);
}

double IKxControllerInterface::GetTemperature() const
{
    return kxlib_IKxController_GetTemperature(m_handle);
}

double IKxControllerInterface::GetInputVoltage() const
{
    return kxlib_IKxController_GetInputVoltage(m_handle);
}

double IKxControllerInterface::GetMaxInputPower() const
{
    return kxlib_IKxController_GetMaxInputPower(m_handle);
}

double IKxControllerInterface::GetInputPowerLimit() const
{
    return kxlib_IKxController_GetInputPowerLimit(m_handle);
}

// The wrapper does not compare the wanted power with GetInputPowerLimit. Callers that need a bound
// apply it first or read GetMaxInputPower back.
void IKxControllerInterface::SetMaxInputPower(double watts)
{
    kxlib_IKxController_SetMaxInputPower(m_handle, watts);
}

double IKxControllerInterface::GetMaxTemp() const
{
    return kxlib_IKxController_GetMaxTemp(m_handle);
}

double IKxControllerInterface::GetTempLimit() const
{
    return kxlib_IKxController_GetTempLimit(m_handle);
}

// As with the input power, GetTempLimit is not consulted here before the value is passed on.
void IKxControllerInterface::SetMaxTemp(double celsius)
{
    kxlib_IKxController_SetMaxTemp(m_handle, celsius);
}

// Gives the number of entries for a loop over GetStatusInfoName and GetStatusInfoValue. A name and
// its value belong together through the same index alone, as each comes from its own call.
int IKxControllerInterface::GetStatusInfoCount() const
{
    return kxlib_IKxController_GetStatusInfoCount(m_handle);
}

std::string IKxControllerInterface::GetStatusInfoName(int index) const
{
    return ToString(kxlib_IKxController_GetStatusInfoName(m_handle, index));
}

std::string IKxControllerInterface::GetStatusInfoValue(int index) const
{
    return ToString(kxlib_IKxController_GetStatusInfoValue(m_handle, index));
}

void IKxControllerInterface::ResetParamsToDefault()
{
    kxlib_IKxController_ResetParamsToDefault(m_handle);
}

// The library's int is cast without a check, so a mode this program has no enumerator for still
// arrives as a _RunMode. A switch over the result needs a default branch.
_RunMode IKxControllerInterface::GetRunningMode() const
{
    return static_cast<_RunMode>(kxlib_IKxController_GetRunningMode(m_handle));
}

void IKxControllerInterface::SetRunningMode(_RunMode mode)
{
    kxlib_IKxController_SetRunningMode(m_handle, static_cast<int>(mode));
}

int IKxControllerInterface::GetAvailableRunningModes() const
{
    return kxlib_IKxController_GetAvailableRunningModes(m_handle);
}

IKxTiming IKxControllerInterface::GetTiming()
{
    return IKxTiming(kxlib_IKxController_GetTiming(m_handle));
}

// Makes the same library call as the non-const overload and returns the same type. A const
// controller therefore does not give a read-only timing object.
IKxTiming IKxControllerInterface::GetTiming() const
{
    return IKxTiming(kxlib_IKxController_GetTiming(m_handle));
}

IKxPhysOutput IKxControllerInterface::GetPhysOutput()
{
    return IKxPhysOutput(kxlib_IKxController_GetPhysOutput(m_handle));
}

IKxPhysOutput IKxControllerInterface::GetPhysOutput() const
{
    return IKxPhysOutput(kxlib_IKxController_GetPhysOutput(m_handle));
}

bool IKxControllerInterface::IsLightheadAutoDetectable() const
{
    return kxlib_IKxController_IsLightheadAutoDetectable(m_handle);
}

// The name is passed as the string's own bytes, without any change of encoding, and ends at the
// first zero byte. The pointer stays valid for the call because the caller's string outlives it.
bool IKxControllerInterface::LoadLightheadDefFromFile(const std::string& fileName)
{
    return kxlib_IKxController_LoadLightheadDefFromFile(m_handle, fileName.c_str());
}

int IKxControllerInterface::GetSignatureCount() const
{
    return kxlib_IKxController_GetSignatureCount(m_handle);
}

// Wraps whatever pointer comes back, NULL included. No exception reports a bad index, so the
// returned handle has to be tested before a method is called through it.
IKxSignature IKxControllerInterface::GetSignature(int index) const
{
    return IKxSignature(kxlib_IKxController_GetSignature(m_handle, index));
}

int IKxControllerInterface::GetLightheadCount() const
{
    return kxlib_IKxController_GetLightheadCount(m_handle);
}

IKxLighthead IKxControllerInterface::GetLighthead(int index)
{
    return IKxLighthead(kxlib_IKxController_GetLighthead(m_handle, index));
}

IKxLighthead IKxControllerInterface::GetLighthead(int index) const
{
    return IKxLighthead(kxlib_IKxController_GetLighthead(m_handle, index));
}

void IKxControllerInterface::CheckParams()
{
    kxlib_IKxController_CheckParams(m_handle);
}

int IKxControllerInterface::GetAvailableTransactionTypes() const
{
    return kxlib_IKxController_GetAvailableTransactionTypes(m_handle);
}

// Passes the transaction as an int and returns the library's answer without waiting. Progress is
// followed with IsTransactionDone or WaitForTransaction, which are calls of their own.
bool IKxControllerInterface::BeginTransaction(Transaction transaction)
{
    return kxlib_IKxController_BeginTransaction(m_handle, static_cast<int>(transaction));
}

Transaction IKxControllerInterface::GetTransaction() const
{
    return static_cast<Transaction>(kxlib_IKxController_GetTransaction(m_handle));
}

bool IKxControllerInterface::IsTransactionDone() const
{
    return kxlib_IKxController_IsTransactionDone(m_handle);
}

// Adds no timeout or polling here, so how long the calling thread is held depends on the library
// alone.
bool IKxControllerInterface::WaitForTransaction()
{
    return kxlib_IKxController_WaitForTransaction(m_handle);
}

void IKxControllerInterface::AbortTransaction()
{
    kxlib_IKxController_AbortTransaction(m_handle);
}

bool IKxControllerInterface::SaveParamsToFile(const std::string& fileName) const
{
    return kxlib_IKxController_SaveParamsToFile(m_handle, fileName.c_str());
}

// Does not call CheckParams after loading; a caller that wants the loaded values checked makes
// that call itself.
bool IKxControllerInterface::LoadParamsFromFile(const std::string& fileName)
{
    return kxlib_IKxController_LoadParamsFromFile(m_handle, fileName.c_str());
}

bool IKxControllerInterface::SendSoftwareTrigger(int trigger)
{
    return kxlib_IKxController_SendSoftwareTrigger(m_handle, trigger);
}

std::string IKxControllerInterface::GetDescriptionFileName() const
{
    return ToString(kxlib_IKxController_GetDescriptionFileName(m_handle));
}

// Hands over the caller's own memory: nothing is copied and the wrapper takes no ownership. Each
// pointer is followed by its own length, and because all lengths are ints and all buffers have one
// type, the compiler cannot catch a mixed-up pair.
void IKxControllerInterface::SetBuffersForRawSend(unsigned char* sendData, int sendCount,
                                                  unsigned char* answerBuffer, int answerCapacity,
                                                  unsigned char* expectedAnswer, int expectedLength)
{
    kxlib_IKxController_SetBuffersForRawSend(m_handle, sendData, sendCount, answerBuffer,
                                             answerCapacity, expectedAnswer, expectedLength);
}

std::string IKxLibAPIInterface::GetSupportedControllers() const
{
    return ToString(kxlib_IKxLibAPI_GetSupportedControllers(m_handle));
}

// Returns a success flag and no controllers. The lists are read separately, with GetAllControllers
// or GetControllers.
bool IKxLibAPIInterface::FindControllers(int connectionType, const std::string& models)
{
    return kxlib_IKxLibAPI_FindControllers(m_handle, connectionType, models.c_str());
}

// The two addresses are passed as given and are not put in order here, so the caller supplies the
// lower bound first. They have the same unsigned type that StringToIPAddress returns.
bool IKxLibAPIInterface::FindControllersOnIp(const std::string& models, unsigned int firstIp,
                                             unsigned int lastIp)
{
    return kxlib_IKxLibAPI_FindControllersOnIp(m_handle, models.c_str(), firstIp, lastIp);
}

IKxController IKxLibAPIInterface::CreateDummyController(const std::string& model,
                                                        const std::string& unique)
{
    return IKxController(
        kxlib_IKxLibAPI_CreateDummyController(m_handle, model.c_str(), unique.c_str()));
}

// There is no separate "not found" result: the library's pointer is wrapped as it is, so the
// caller tests the returned handle for NULL.
IKxController IKxLibAPIInterface::GetControllerByUnique(const std::string& unique)
{
    return IKxController(kxlib_IKxLibAPI_GetControllerByUnique(m_handle, unique.c_str()));
}

// The timeout is set on the API handle and not on a controller, so this interface offers no way to
// give one controller a timeout of its own.
void IKxLibAPIInterface::SetOperationTimeout(double seconds)
{
    kxlib_IKxLibAPI_SetOperationTimeout(m_handle, seconds);
}

double IKxLibAPIInterface::GetOperationTimeout() const
{
    return kxlib_IKxLibAPI_GetOperationTimeout(m_handle);
}

std::string IKxLibAPIInterface::IPAddressToString(unsigned int ip) const
{
    return ToString(kxlib_IKxLibAPI_IPAddressToString(m_handle, ip));
}

// The number is the whole result, with no flag for failure. The wrapper cannot tell a text that
// could not be read from one that gives the same number.
unsigned int IKxLibAPIInterface::StringToIPAddress(const std::string& text) const
{
    return kxlib_IKxLibAPI_StringToIPAddress(m_handle, text.c_str());
}

// A MAC address has 48 bits and would not fit a 32-bit unsigned int, hence the wider type than for
// an IP address.
std::string IKxLibAPIInterface::MACAddressToString(unsigned long long mac) const
{
    return ToString(kxlib_IKxLibAPI_MACAddressToString(m_handle, mac));
}

// The result has the form IsAPIVersionSupported takes as its first argument. A NULL from the
// library becomes "", which fails against a pattern such as "3.x" because "" does not equal "3".
std::string IKxLibAPIInterface::GetAPIVersion() const
{
    return ToString(kxlib_IKxLibAPI_GetAPIVersion(m_handle));
}

std::string IKxLightheadInterface::GetVendor() const
{
    return ToString(kxlib_IKxLighthead_GetVendor(m_handle));
}

std::string IKxLightheadInterface::GetModel() const
{
    return ToString(kxlib_IKxLighthead_GetModel(m_handle));
}

std::string IKxLightheadInterface::GetSerialNumber() const
{
    return ToString(kxlib_IKxLighthead_GetSerialNumber(m_handle));
}

int IKxLightheadInterface::GetSignatureIndex() const
{
    return kxlib_IKxLighthead_GetSignatureIndex(m_handle);
}

std::string IKxLightheadInterface::GetSignatureIdString() const
{
    return ToString(kxlib_IKxLighthead_GetSignatureIdString(m_handle));
}

bool IKxLightheadInterface::IsTemperatureSupported() const
{
    return kxlib_IKxLighthead_IsTemperatureSupported(m_handle);
}

// Does not ask IsTemperatureSupported first. The returned double carries no mark for "not
// supported", so callers make that test before they use the reading.
double IKxLightheadInterface::GetTemperature() const
{
    return kxlib_IKxLighthead_GetTemperature(m_handle);
}

int IKxLightheadInterface::GetCircuitCount() const
{
    return kxlib_IKxLighthead_GetCircuitCount(m_handle);
}

IKxLightheadCircuit IKxLightheadInterface::GetCircuit(int index)
{
    return IKxLightheadCircuit(kxlib_IKxLighthead_GetCircuit(m_handle, index));
}

IKxLightheadCircuit IKxLightheadInterface::GetCircuit(int index) const
{
    return IKxLightheadCircuit(kxlib_IKxLighthead_GetCircuit(m_handle, index));
}

std::string IKxLightheadCircuitInterface::GetDescription() const
{
    return ToString(kxlib_IKxLightheadCircuit_GetDescription(m_handle));
}

// What comes back is a handle to the range and not a copy of its numbers. Minimum, maximum and
// value are fetched when the caller asks the IRangeValue for them, and the same holds for the
// other ranges of the circuit.
IRangeValue IKxLightheadCircuitInterface::GetPulseCurrentRange() const
{
    return IRangeValue(kxlib_IKxLightheadCircuit_GetPulseCurrentRange(m_handle));
}

IRangeValue IKxLightheadCircuitInterface::GetDCCurrentRange() const
{
    return IRangeValue(kxlib_IKxLightheadCircuit_GetDCCurrentRange(m_handle));
}

IRangeValue IKxLightheadCircuitInterface::GetVoltageRange() const
{
    return IRangeValue(kxlib_IKxLightheadCircuit_GetVoltageRange(m_handle));
}

IRangeValue IKxLightheadCircuitInterface::GetOnTimeRange() const
{
    return IRangeValue(kxlib_IKxLightheadCircuit_GetOnTimeRange(m_handle));
}

IRangeValue IKxLightheadCircuitInterface::GetOffTimeRange() const
{
    return IRangeValue(kxlib_IKxLightheadCircuit_GetOffTimeRange(m_handle));
}

// This and the next two methods each take two of current, on time and off time and return a bound
// for the third. Their parameters differ in order and meaning but are all doubles, so swapped
// arguments compile without a warning.
double IKxLightheadCircuitInterface::CalcMaxPulseCurrent(double onTime, double offTime) const
{
    return kxlib_IKxLightheadCircuit_CalcMaxPulseCurrent(m_handle, onTime, offTime);
}

double IKxLightheadCircuitInterface::CalcMaxOnTime(double current, double offTime) const
{
    return kxlib_IKxLightheadCircuit_CalcMaxOnTime(m_handle, current, offTime);
}

double IKxLightheadCircuitInterface::CalcMinOffTime(double current, double onTime) const
{
    return kxlib_IKxLightheadCircuit_CalcMinOffTime(m_handle, current, onTime);
}

double IKxLightheadCircuitInterface::CalcVoltage(double current) const
{
    return kxlib_IKxLightheadCircuit_CalcVoltage(m_handle, current);
}

double IKxLightheadCircuitInterface::CalcCurrent(double voltage) const
{
    return kxlib_IKxLightheadCircuit_CalcCurrent(m_handle, voltage);
}

int IKxPhysOutputInterface::GetVoltageOutputsCount() const
{
    return kxlib_IKxPhysOutput_GetVoltageOutputsCount(m_handle);
}

// The returned range is also the way to change the output: this class has no voltage setter, so a
// new value is written with SetValue on the range.
IRangeValue IKxPhysOutputInterface::GetVoltageOutputParams(int supply)
{
    return IRangeValue(kxlib_IKxPhysOutput_GetVoltageOutputParams(m_handle, supply));
}

IRangeValue IKxPhysOutputInterface::GetVoltageOutputParams(int supply) const
{
    return IRangeValue(kxlib_IKxPhysOutput_GetVoltageOutputParams(m_handle, supply));
}

void IKxPhysOutputInterface::SetVoltageOutputAutosense(int supply, bool on)
{
    kxlib_IKxPhysOutput_SetVoltageOutputAutosense(m_handle, supply, on);
}

bool IKxPhysOutputInterface::GetVoltageOutputAutosense(int supply) const
{
    return kxlib_IKxPhysOutput_GetVoltageOutputAutosense(m_handle, supply);
}

double IKxPhysOutputInterface::GetVoltageOutputOptimal(int supply) const
{
    return kxlib_IKxPhysOutput_GetVoltageOutputOptimal(m_handle, supply);
}

double IKxPhysOutputInterface::GetVoltageOutputMeasure(int supply) const
{
    return kxlib_IKxPhysOutput_GetVoltageOutputMeasure(m_handle, supply);
}

int IKxPhysOutputInterface::GetCurrentOutputsCount() const
{
    return kxlib_IKxPhysOutput_GetCurrentOutputsCount(m_handle);
}

// As with the voltage outputs, the current is set through the returned range. The index here
// counts current channels, not supplies.
IRangeValue IKxPhysOutputInterface::GetCurrentOutputParams(int channel)
{
    return IRangeValue(kxlib_IKxPhysOutput_GetCurrentOutputParams(m_handle, channel));
}

IRangeValue IKxPhysOutputInterface::GetCurrentOutputParams(int channel) const
{
    return IRangeValue(kxlib_IKxPhysOutput_GetCurrentOutputParams(m_handle, channel));
}

double IKxPhysOutputInterface::GetLoadCurrentMeasure(int channel) const
{
    return kxlib_IKxPhysOutput_GetLoadCurrentMeasure(m_handle, channel);
}

double IKxPhysOutputInterface::GetLoadVoltageMeasure(int channel) const
{
    return kxlib_IKxPhysOutput_GetLoadVoltageMeasure(m_handle, channel);
}

int IKxPhysOutputInterface::GetTriggerIndex(int channel) const
{
    return kxlib_IKxPhysOutput_GetTriggerIndex(m_handle, channel);
}

void IKxPhysOutputInterface::SetTriggerIndex(int channel, int trigger)
{
    kxlib_IKxPhysOutput_SetTriggerIndex(m_handle, channel, trigger);
}

// Takes no trigger index, so this interface has one edge setting for the whole timing object,
// unlike the mode, which is read per trigger.
_TrgEdge IKxTimingInterface::GetTriggerEdge() const
{
    return static_cast<_TrgEdge>(kxlib_IKxTiming_GetTriggerEdge(m_handle));
}

void IKxTimingInterface::SetTriggerEdge(_TrgEdge edge)
{
    kxlib_IKxTiming_SetTriggerEdge(m_handle, static_cast<int>(edge));
}

int IKxTimingInterface::GetTriggerInputCount() const
{
    return kxlib_IKxTiming_GetTriggerInputCount(m_handle);
}

// The cast is unchecked, so an unknown mode from the library reaches the caller as a value without
// an enumerator.
_TriggerMode IKxTimingInterface::GetTriggerMode(int trigger) const
{
    return static_cast<_TriggerMode>(kxlib_IKxTiming_GetTriggerMode(m_handle, trigger));
}

void IKxTimingInterface::SetTriggerMode(int trigger, _TriggerMode mode)
{
    kxlib_IKxTiming_SetTriggerMode(m_handle, trigger, static_cast<int>(mode));
}

bool IKxTimingInterface::IsTriggerActiveAvailable() const
{
    return kxlib_IKxTiming_IsTriggerActiveAvailable(m_handle);
}

// Neither this method nor SetTriggerActive looks at IsTriggerActiveAvailable; the caller decides
// by it whether to use them. The state has the type _TriggerMode and is not a bool.
_TriggerMode IKxTimingInterface::GetTriggerActive(int trigger) const
{
    return static_cast<_TriggerMode>(kxlib_IKxTiming_GetTriggerActive(m_handle, trigger));
}

void IKxTimingInterface::SetTriggerActive(int trigger, _TriggerMode active)
{
    kxlib_IKxTiming_SetTriggerActive(m_handle, trigger, static_cast<int>(active));
}

// The delay, on and off times are each reached through a range wrapper, whose SetValue changes
// them. The variants with "Out" in the name call different library functions, so one cannot stand
// in for the other.
IRangeValue IKxTimingInterface::GetTriggerDelayTime(int trigger)
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerDelayTime(m_handle, trigger));
}

IRangeValue IKxTimingInterface::GetTriggerDelayTime(int trigger) const
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerDelayTime(m_handle, trigger));
}

IRangeValue IKxTimingInterface::GetTriggerDelayOutTime(int trigger)
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerDelayOutTime(m_handle, trigger));
}

IRangeValue IKxTimingInterface::GetTriggerDelayOutTime(int trigger) const
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerDelayOutTime(m_handle, trigger));
}

IRangeValue IKxTimingInterface::GetTriggerOnTime(int trigger)
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerOnTime(m_handle, trigger));
}

IRangeValue IKxTimingInterface::GetTriggerOnTime(int trigger) const
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerOnTime(m_handle, trigger));
}

IRangeValue IKxTimingInterface::GetTriggerOnOutTime(int trigger)
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerOnOutTime(m_handle, trigger));
}

IRangeValue IKxTimingInterface::GetTriggerOnOutTime(int trigger) const
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerOnOutTime(m_handle, trigger));
}

IRangeValue IKxTimingInterface::GetTriggerOffTime(int trigger)
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerOffTime(m_handle, trigger));
}

IRangeValue IKxTimingInterface::GetTriggerOffTime(int trigger) const
{
    return IRangeValue(kxlib_IKxTiming_GetTriggerOffTime(m_handle, trigger));
}

unsigned int IKxTimingInterface::GetTriggerEventCount(int trigger) const
{
    return kxlib_IKxTiming_GetTriggerEventCount(m_handle, trigger);
}

// Builds the array of C strings the library expects. Its pointers refer to the caller's strings,
// so it is valid only while params is unchanged, which holds for the length of this call.
bool IKxControllerInterface::ChangeConnectionParams(const std::vector<std::string>& params)
{
    std::vector<const char*> texts;
    texts.reserve(params.size());
    for (const std::string& param : params)
        texts.push_back(param.c_str());
    // Needs a variable of its own because the library takes the count by address. Whatever it
    // holds after the call is dropped.
    unsigned int count = static_cast<unsigned int>(texts.size());
    // An empty list is passed as a null pointer with a count of 0, since data() of an empty vector
    // may be either null or not.
    return kxlib_IKxController_ChangeConnectionParams(
        m_handle, texts.empty() ? nullptr : texts.data(), &count);
}

// Both outputs start as "nothing", so if the library leaves them untouched, ToControllers returns
// an empty vector and does not read a wild pointer.
std::vector<IKxController> IKxLibAPIInterface::GetAllControllers() const
{
    void** handles = nullptr;
    int count = 0;
    kxlib_IKxLibAPI_GetAllControllers(m_handle, &handles, &count);
    return ToControllers(handles, count);
}

std::vector<IKxController> IKxLibAPIInterface::GetControllers(int connectionType,
                                                              const std::string& connectionParam)
{
    void** handles = nullptr;
    int count = 0;
    kxlib_IKxLibAPI_GetControllers(m_handle, connectionType, connectionParam.c_str(), &handles,
                                   &count);
    return ToControllers(handles, count);
}

// The library's array is copied before returning, so the caller may keep the channel list across
// further library calls.
std::vector<int> IKxLightheadCircuitInterface::GetJoinedChannels() const
{
    int* channels = nullptr;
    int count = 0;
    kxlib_IKxLightheadCircuit_GetJoinedChannels(m_handle, &channels, &count);
    return ToVector(channels, count);
}

// The references are passed on as pointers for the library to fill. This method gives them no
// values of its own, so the caller checks the result before reading either index.
bool IKxPhysOutputInterface::GetCircuitIndex(int channel, int& lighthead, int& circuit) const
{
    return kxlib_IKxPhysOutput_GetCircuitIndex(m_handle, channel, &lighthead, &circuit);
}

int IKxSignatureInterface::GetFamily() const
{
    return kxlib_IKxSignature_GetFamily(m_handle);
}

// Also reached through an IKxSignatureBase pointer, as the class overrides its virtual functions.
// An id the library does not supply comes back as an empty vector.
std::vector<unsigned char> IKxSignatureInterface::GetId() const
{
    unsigned char* bytes = nullptr;
    int count = 0;
    kxlib_IKxSignature_GetId(m_handle, &bytes, &count);
    return ToVector(bytes, count);
}

int IKxSignatureInterface::GetPagesCount() const
{
    return kxlib_IKxSignature_GetPagesCount(m_handle);
}

// Returns the page as a separate copy, so changing the vector does not alter the signature behind
// the handle. No bytes from the library means an empty vector, whatever the reason.
std::vector<unsigned char> IKxSignatureInterface::GetPage(int index) const
{
    unsigned char* bytes = nullptr;
    int count = 0;
    kxlib_IKxSignature_GetPage(m_handle, index, &bytes, &count);
    return ToVector(bytes, count);
}

bool IKxSignatureInterface::ArePagesFull() const
{
    return kxlib_IKxSignature_ArePagesFull(m_handle);
}

void InitKxLibAPI()
{
    kxlib_InitKxLibAPI();
}

// Existing wrappers are not told about this call and keep their old pointers. A test for NULL
// would still pass on them, so they have to be out of use by then.
void ExitKxLibAPI()
{
    kxlib_ExitKxLibAPI();
}

// Does not initialise the library; no wrapper method calls InitKxLibAPI, so that is left to the
// program. The returned handle is tested like any other.
IKxLibAPI GetKxLibAPI()
{
    return IKxLibAPI(kxlib_GetKxLibAPI());
}

} // namespace kxlib
