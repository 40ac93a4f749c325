/*
 * Declares one small class per kind of library object, each holding an untyped pointer, and a
 * TInterfaceBase typedef under which the rest of the program uses it. Control starts at
 * GetKxLibAPI: the API object yields controllers, a controller yields its timing, outputs,
 * lightheads and signatures, and those yield circuits and value ranges. The state lives in the
 * library, so two wrappers with the same pointer act on the same object.
 */
#ifndef KXCLIENT_KXLIBINTERFACES_H
#define KXCLIENT_KXLIBINTERFACES_H

// Typed wrappers over the library's exported functions: the only way the
// program reaches the library. Each method forwards to the one exported
// function of the same family and name; texts come back as std::string and
// lists as std::vector, copied at once because the library reuses its
// per-thread result buffers. Handles are never checked here: callers test a
// handle (it converts to void*, NULL meaning "none") before calling through it.

#include <string>
#include <vector>

#include "kxlib.h"

#include "binding/TInterfaceBase.h"
#include "signature/IKxSignatureBase.h"

namespace kxlib {

// Declared ahead because the typedefs below name these classes and the classes return one another:
// the controller class, for example, returns IKxTiming, whose interface is defined near the end.
class IRangeValueInterface;
class IKxControllerInterface;
class IKxLibAPIInterface;
class IKxLightheadInterface;
class IKxLightheadCircuitInterface;
class IKxPhysOutputInterface;
class IKxSignatureInterface;
class IKxTimingInterface;
// A declaration is enough for the pointer parameters below. Its header includes this one, so
// including it here would make a circle.
class ICallbackEvent;

// Naming a template specialisation does not instantiate it, so these typedefs may stand before the
// interface classes are complete. A return type in a method declaration does not need a complete
// class either.
typedef TInterfaceBase<IRangeValueInterface, void*> IRangeValue;
typedef TInterfaceBase<IKxControllerInterface, void*> IKxController;
typedef TInterfaceBase<IKxLibAPIInterface, void*> IKxLibAPI;
typedef TInterfaceBase<IKxLightheadInterface, void*> IKxLighthead;
typedef TInterfaceBase<IKxLightheadCircuitInterface, void*> IKxLightheadCircuit;
typedef TInterfaceBase<IKxPhysOutputInterface, void*> IKxPhysOutput;
typedef TInterfaceBase<IKxSignatureInterface, void*> IKxSignature;
typedef TInterfaceBase<IKxTimingInterface, void*> IKxTiming;

// A number together with its bounds. The same type serves currents, voltages and times, so the
// unit follows from the method that returned the range.
class IRangeValueInterface
{
public:
    // Explicit, so a bare void* does not silently turn into a range. The default gives the "none"
    // handle; the other interface classes follow the same pattern.
    explicit IRangeValueInterface(void* handle = nullptr) : m_handle(handle) {}
    void* GetHandle() const { return m_handle; }
    double GetMin() const;
    double GetMax() const;
    double GetValue() const;
    void SetValue(double value);
    double LimitRange(double value) const;

private:
    // Not owned: no destructor releases it, and copying the wrapper copies just the pointer. How
    // long it stays valid is up to the library.
    void* m_handle;
};

// The centre of the object graph: connection, identity, limits, run mode and transactions are
// handled here, while timing, outputs, lightheads and signatures have classes of their own,
// reached through the getters.
class IKxControllerInterface
{
public:
    explicit IKxControllerInterface(void* handle = nullptr) : m_handle(handle) {}
    void* GetHandle() const { return m_handle; }
    bool IsDummy() const;
    bool IsConnectable() const;
    bool Connect();
    void Disconnect();
    bool IsConnected() const;
    int GetConnectionType() const;
    std::string GetConnectionParam(int index) const;
    std::string GetUniqueAddress() const;
    std::string GetControllerModel() const;
    std::string GetControllerVendor() const;
    std::string GetSerialNumber() const;
    std::string GetFirmwareVersion() const;
    std::string GetFsblVersion() const;
    std::string GetFormatVersion() const;
    std::string GetHardwareVersion() const;
    std::string GetUserDefinedName() const;
    std::string GetFaultText() const;
    int GetFaultCode() const;
    double GetTemperature() const;
    double GetInputVoltage() const;
    double GetMaxInputPower() const;
    double GetInputPowerLimit() const;
    void SetMaxInputPower(double watts);
    double GetMaxTemp() const;
    double GetTempLimit() const;
    void SetMaxTemp(double celsius);
    // The count bounds the index of the two methods after it, which do not check it.
    int GetStatusInfoCount() const;
    std::string GetStatusInfoName(int index) const;
    std::string GetStatusInfoValue(int index) const;
    void ResetParamsToDefault();
    _RunMode GetRunningMode() const;
    void SetRunningMode(_RunMode mode);
    int GetAvailableRunningModes() const;
    IKxTiming GetTiming();
    IKxTiming GetTiming() const;
    IKxPhysOutput GetPhysOutput();
    IKxPhysOutput GetPhysOutput() const;
    bool IsLightheadAutoDetectable() const;
    bool LoadLightheadDefFromFile(const std::string& fileName);
    int GetSignatureCount() const;
    IKxSignature GetSignature(int index) const;
    int GetLightheadCount() const;
    // Both overloads return a wrapper by value, so the result remains usable after the controller
    // wrapper it came from is gone, for as long as the library keeps the lighthead.
    IKxLighthead GetLighthead(int index);
    IKxLighthead GetLighthead(int index) const;
    void CheckParams();
    int GetAvailableTransactionTypes() const;
    // The transaction methods share the library's state for this controller and not a token, so
    // any wrapper with the same handle can query, wait for or abort what another one began.
    bool BeginTransaction(Transaction transaction);
    Transaction GetTransaction() const;
    bool IsTransactionDone() const;
    bool WaitForTransaction();
    void AbortTransaction();
    bool SaveParamsToFile(const std::string& fileName) const;
    bool LoadParamsFromFile(const std::string& fileName);
    bool SendSoftwareTrigger(int trigger);
    std::string GetDescriptionFileName() const;
    void SetBuffersForRawSend(unsigned char* sendData, int sendCount, unsigned char* answerBuffer,
                              int answerCapacity, unsigned char* expectedAnswer,
                              int expectedLength);
    // Takes the list by reference and leaves it unchanged, and an empty list is allowed.
    bool ChangeConnectionParams(const std::vector<std::string>& params);

private:
    void* m_handle;
};

// The root object. It searches for controllers, hands them out, converts addresses and holds the
// operation timeout and the callback registration, all of which belong to the API handle and not
// to a controller.
class IKxLibAPIInterface
{
public:
    explicit IKxLibAPIInterface(void* handle = nullptr) : m_handle(handle) {}
    void* GetHandle() const { return m_handle; }
    std::string GetSupportedControllers() const;
    bool FindControllers(int connectionType, const std::string& models);
    bool FindControllersOnIp(const std::string& models, unsigned int firstIp, unsigned int lastIp);
    IKxController CreateDummyController(const std::string& model, const std::string& unique);
    IKxController GetControllerByUnique(const std::string& unique);
    void SetOperationTimeout(double seconds);
    double GetOperationTimeout() const;
    std::string IPAddressToString(unsigned int ip) const;
    unsigned int StringToIPAddress(const std::string& text) const;
    std::string MACAddressToString(unsigned long long mac) const;
    std::string GetAPIVersion() const;
    std::vector<IKxController> GetAllControllers() const;
    std::vector<IKxController> GetControllers(int connectionType,
                                              const std::string& connectionParam);
    // The callback bridge (CallbackEventHandler.cpp): at most one interface per API handle.
    bool RegisterCallback(ICallbackEvent* event);
    // Needs the same pointer that was registered; a different one gives false and leaves the
    // registration in place. The interface must outlive its registration, as only its pointer is
    // stored.
    bool UnregisterCallback(ICallbackEvent* event);

private:
    void* m_handle;
};

// Describes an attached lighthead and leads to its circuits. It has no setters of its own.
class IKxLightheadInterface
{
public:
    explicit IKxLightheadInterface(void* handle = nullptr) : m_handle(handle) {}
    void* GetHandle() const { return m_handle; }
    std::string GetVendor() const;
    std::string GetModel() const;
    std::string GetSerialNumber() const;
    int GetSignatureIndex() const;
    std::string GetSignatureIdString() const;
    bool IsTemperatureSupported() const;
    double GetTemperature() const;
    int GetCircuitCount() const;
    IKxLightheadCircuit GetCircuit(int index);
    IKxLightheadCircuit GetCircuit(int index) const;

private:
    void* m_handle;
};

// All methods are const, as this class offers limits and calculations for a circuit and no direct
// setter. The ranges it returns still have the general IRangeValue type.
class IKxLightheadCircuitInterface
{
public:
    explicit IKxLightheadCircuitInterface(void* handle = nullptr) : m_handle(handle) {}
    void* GetHandle() const { return m_handle; }
    std::string GetDescription() const;
    IRangeValue GetPulseCurrentRange() const;
    IRangeValue GetDCCurrentRange() const;
    IRangeValue GetVoltageRange() const;
    IRangeValue GetOnTimeRange() const;
    IRangeValue GetOffTimeRange() const;
    double CalcMaxPulseCurrent(double onTime, double offTime) const;
    double CalcMaxOnTime(double current, double offTime) const;
    double CalcMinOffTime(double current, double onTime) const;
    double CalcVoltage(double current) const;
    double CalcCurrent(double voltage) const;
    std::vector<int> GetJoinedChannels() const;

private:
    void* m_handle;
};

// Uses two separate index spaces: the voltage methods take a supply and the current, load and
// trigger methods a channel. Both are ints, so a mix-up is not caught by the compiler, and each
// has its own count method.
class IKxPhysOutputInterface
{
public:
    explicit IKxPhysOutputInterface(void* handle = nullptr) : m_handle(handle) {}
    void* GetHandle() const { return m_handle; }
    int GetVoltageOutputsCount() const;
    IRangeValue GetVoltageOutputParams(int supply);
    IRangeValue GetVoltageOutputParams(int supply) const;
    void SetVoltageOutputAutosense(int supply, bool on);
    bool GetVoltageOutputAutosense(int supply) const;
    double GetVoltageOutputOptimal(int supply) const;
    double GetVoltageOutputMeasure(int supply) const;
    int GetCurrentOutputsCount() const;
    IRangeValue GetCurrentOutputParams(int channel);
    IRangeValue GetCurrentOutputParams(int channel) const;
    double GetLoadCurrentMeasure(int channel) const;
    double GetLoadVoltageMeasure(int channel) const;
    int GetTriggerIndex(int channel) const;
    void SetTriggerIndex(int channel, int trigger);
    bool GetCircuitIndex(int channel, int& lighthead, int& circuit) const;

private:
    void* m_handle;
};

// Trigger settings of a controller. Most methods take a trigger index, for which
// GetTriggerInputCount gives the number of inputs; the edge and the availability test apply to the
// whole object.
class IKxTimingInterface
{
public:
    explicit IKxTimingInterface(void* handle = nullptr) : m_handle(handle) {}
    void* GetHandle() const { return m_handle; }
    _TrgEdge GetTriggerEdge() const;
    void SetTriggerEdge(_TrgEdge edge);
    int GetTriggerInputCount() const;
    _TriggerMode GetTriggerMode(int trigger) const;
    void SetTriggerMode(int trigger, _TriggerMode mode);
    bool IsTriggerActiveAvailable() const;
    _TriggerMode GetTriggerActive(int trigger) const;
    void SetTriggerActive(int trigger, _TriggerMode active);
    IRangeValue GetTriggerDelayTime(int trigger);
    IRangeValue GetTriggerDelayTime(int trigger) const;
    IRangeValue GetTriggerDelayOutTime(int trigger);
    IRangeValue GetTriggerDelayOutTime(int trigger) const;
    IRangeValue GetTriggerOnTime(int trigger);
    IRangeValue GetTriggerOnTime(int trigger) const;
    IRangeValue GetTriggerOnOutTime(int trigger);
    IRangeValue GetTriggerOnOutTime(int trigger) const;
    IRangeValue GetTriggerOffTime(int trigger);
    IRangeValue GetTriggerOffTime(int trigger) const;
    unsigned int GetTriggerEventCount(int trigger) const;

private:
    void* m_handle;
};

// The one wrapper with virtual functions: a signature read from a controller
// can be handed to the common library's signature classes as an
// IKxSignatureBase (the signature editor copies it into a CEepromSignature).
class IKxSignatureInterface : public IKxSignatureBase
{
public:
    explicit IKxSignatureInterface(void* handle = nullptr) : m_handle(handle) {}
    // Starts the base with its default constructor and copies the pointer. The copy refers to the
    // same library signature, so no pages are read or duplicated.
    IKxSignatureInterface(const IKxSignatureInterface& other)
        : IKxSignatureBase(), m_handle(other.m_handle)
    {}
    // Replaces the pointer without releasing the old one, which the wrapper does not own.
    // Assigning an object to itself changes nothing.
    IKxSignatureInterface& operator=(const IKxSignatureInterface& other)
    {
        m_handle = other.m_handle;
        return *this;
    }
    virtual ~IKxSignatureInterface() {}
    void* GetHandle() const { return m_handle; }

    // With override, a change to a function's signature in IKxSignatureBase stops the build here
    // and cannot silently leave the base version in use.
    int GetFamily() const override;
    std::vector<unsigned char> GetId() const override;
    int GetPagesCount() const override;
    std::vector<unsigned char> GetPage(int index) const override;
    bool ArePagesFull() const override;

private:
    void* m_handle;
};

// The library's entry points, as the program calls them.
void InitKxLibAPI();
void ExitKxLibAPI();
IKxLibAPI GetKxLibAPI();

} // namespace kxlib

// True when the library's version text matches the pattern's dot-separated
// components, "x" matching any component; components beyond the shorter text
// are not compared.
bool IsAPIVersionSupported(const std::string& version, const std::string& pattern);

#endif
