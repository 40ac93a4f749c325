/*
 * Stands in for the library object, the controller and its timing and output parts, so that calls
 * through the exported functions end in plain member fields that a test can set beforehand and
 * read afterwards. CFakeLibAPI hands out the controllers a test puts in its list and holds at most
 * one registered callback. CFakeController inherits the timing and output fakes, so all three
 * interfaces reach one object and its state. Fields for received values start with markers that
 * the tests do not pass, which lets a call that never arrived be told from one that delivered an
 * empty or zero value. The fields are public and mostly unsynchronised; just the callback pointer
 * and its two counters are atomic.
 */
#ifndef KXTEST_FAKEAPIOBJECTS_H
#define KXTEST_FAKEAPIOBJECTS_H

// Minimal implementations of the public interfaces, so that the exported
// functions can be driven without a worker thread or a device. Each records
// what it received and answers from plain fields.

#include <atomic>
#include <string>
#include <vector>

#include "api/IKxController.h"
#include "api/IKxLibAPI.h"

namespace kxtest {

// Only the trigger edge keeps state. The remaining queries answer zero, disabled or null, and the
// other setters drop their arguments.
class CFakeTiming : public kxlib::IKxTiming
{
public:
    _TrgEdge GetTriggerEdge() const override { return m_edge; }
    void SetTriggerEdge(_TrgEdge edge) override { m_edge = edge; }
    int GetTriggerInputCount() const override { return 0; }
    _TriggerMode GetTriggerMode(int) const override { return TM_DISABLED; }
    void SetTriggerMode(int, _TriggerMode) override {}
    bool IsTriggerActiveAvailable() const override { return false; }
    _TriggerMode GetTriggerActive(int) const override { return TM_DISABLED; }
    void SetTriggerActive(int, _TriggerMode) override {}
    // Null stands for a range that does not exist; a test that needs a working range must take it
    // from another object.
    kxlib::IRangeValue* GetTriggerDelayTime(int) override { return nullptr; }
    const kxlib::IRangeValue* GetTriggerDelayTime(int) const override { return nullptr; }
    kxlib::IRangeValue* GetTriggerDelayOutTime(int) override { return nullptr; }
    const kxlib::IRangeValue* GetTriggerDelayOutTime(int) const override { return nullptr; }
    kxlib::IRangeValue* GetTriggerOnTime(int) override { return nullptr; }
    const kxlib::IRangeValue* GetTriggerOnTime(int) const override { return nullptr; }
    kxlib::IRangeValue* GetTriggerOnOutTime(int) override { return nullptr; }
    const kxlib::IRangeValue* GetTriggerOnOutTime(int) const override { return nullptr; }
    kxlib::IRangeValue* GetTriggerOffTime(int) override { return nullptr; }
    const kxlib::IRangeValue* GetTriggerOffTime(int) const override { return nullptr; }
    unsigned int GetTriggerEventCount(int) const override { return 0; }

    // Written through the timing handle and read directly by tests, which proves that the handle
    // leads to this object.
    _TrgEdge m_edge = TE_NONE;
};

// Reports no voltage or current outputs; the one query with a real answer is GetCircuitIndex.
class CFakePhysOutput : public kxlib::IKxPhysOutput
{
public:
    int GetVoltageOutputsCount() const override { return 0; }
    kxlib::IRangeValue* GetVoltageOutputParams(int) override { return nullptr; }
    const kxlib::IRangeValue* GetVoltageOutputParams(int) const override { return nullptr; }
    void SetVoltageOutputAutosense(int, bool) override {}
    bool GetVoltageOutputAutosense(int) const override { return false; }
    double GetVoltageOutputOptimal(int) const override { return 0.0; }
    double GetVoltageOutputMeasure(int) const override { return 0.0; }
    int GetCurrentOutputsCount() const override { return 0; }
    kxlib::IRangeValue* GetCurrentOutputParams(int) override { return nullptr; }
    const kxlib::IRangeValue* GetCurrentOutputParams(int) const override { return nullptr; }
    double GetLoadCurrentMeasure(int) const override { return 0.0; }
    double GetLoadVoltageMeasure(int) const override { return 0.0; }
    int GetTriggerIndex(int) const override { return 0; }
    void SetTriggerIndex(int, int) override {}
    // Channel 1 maps to lighthead 0 and circuit 3. Any other channel returns false and leaves both
    // references untouched, so the caller must not read them after a failure.
    bool GetCircuitIndex(int channel, int& lighthead, int& circuit) const override
    {
        if (channel != 1)
            return false;
        lighthead = 0;
        circuit = 3;
        return true;
    }
};

// Like the real controller classes, one object implements the controller,
// timing and output interfaces, so the three handles differ in address.
class CFakeController : public kxlib::IKxController, public CFakeTiming, public CFakePhysOutput
{
public:
    // The model name also feeds the vendor and description file texts, so one argument changes
    // three answers.
    explicit CFakeController(const std::string& model = "PELKX") : m_model(model) {}

    bool IsDummy() const override { return false; }
    bool IsConnectable() const override { return true; }
    bool Connect() override { return true; }
    void Disconnect() override {}
    bool IsConnected() const override { return false; }
    int GetConnectionType() const override { return m_connectionType; }
    // Only index 0 has a value. Other indexes, negative ones included, give an empty text instead
    // of failing.
    std::string GetConnectionParam(int index) const override
    {
        return index == 0 ? m_firstParam : std::string();
    }
    // Keeps both the list and the number of calls, because an empty list alone cannot show whether
    // the call arrived or was refused before it got here.
    bool ChangeConnectionParams(const std::vector<std::string>& params) override
    {
        ++m_changeCalls;
        m_changedParams = params;
        return true;
    }
    // This getter and its neighbours return references to members, so the result follows later
    // changes to the field and is valid only as long as the controller lives.
    const std::string& GetUniqueAddress() const override { return m_unique; }
    const std::string& GetControllerModel() const override { return m_model; }
    // Builds a temporary text, unlike the getters that return a reference. A caller that hands out
    // a C pointer must first store the text somewhere that outlives the call.
    std::string GetControllerVendor() const override { return "vendor-" + m_model; }
    const std::string& GetSerialNumber() const override { return m_serial; }
    const std::string& GetFirmwareVersion() const override { return m_firmware; }
    const std::string& GetFsblVersion() const override { return m_fsbl; }
    const std::string& GetFormatVersion() const override { return m_format; }
    const std::string& GetHardwareVersion() const override { return m_empty; }
    const std::string& GetUserDefinedName() const override { return m_empty; }
    const std::string& GetFaultText() const override { return m_empty; }
    int GetFaultCode() const override { return 0; }
    double GetTemperature() const override { return 0.0; }
    double GetInputVoltage() const override { return 0.0; }
    double GetMaxInputPower() const override { return 0.0; }
    double GetInputPowerLimit() const override { return 0.0; }
    void SetMaxInputPower(double) override {}
    double GetMaxTemp() const override { return 0.0; }
    double GetTempLimit() const override { return 0.0; }
    void SetMaxTemp(double) override {}
    int GetStatusInfoCount() const override { return 0; }
    const std::string& GetStatusInfoName(int) const override { return m_empty; }
    const std::string& GetStatusInfoValue(int) const override { return m_empty; }
    void ResetParamsToDefault() override {}
    _RunMode GetRunningMode() const override { return m_runMode; }
    void SetRunningMode(_RunMode mode) override { m_runMode = mode; }
    int GetAvailableRunningModes() const override { return 0; }
    // The implicit conversion from this moves the pointer to the IKxTiming base, so the returned
    // address is not that of the IKxController base.
    kxlib::IKxTiming* GetTiming() override { return this; }
    // The const overload answers null on purpose of contrast with the one above: an exported
    // function that picked it would return a null handle and fail the handle test.
    const kxlib::IKxTiming* GetTiming() const override { return nullptr; }
    kxlib::IKxPhysOutput* GetPhysOutput() override { return this; }
    const kxlib::IKxPhysOutput* GetPhysOutput() const override { return nullptr; }
    bool IsLightheadAutoDetectable() const override { return false; }
    // Records the name and reports failure, so the name is the only evidence that the call
    // arrived.
    bool LoadLightheadDefFromFile(const std::string& fileName) override
    {
        m_lastFileName = fileName;
        return false;
    }
    int GetSignatureCount() const override { return 0; }
    kxlib::IKxSignatureBase* GetSignature(int) const override { return nullptr; }
    int GetLightheadCount() const override { return 0; }
    kxlib::IKxLighthead* GetLighthead(int) override { return nullptr; }
    const kxlib::IKxLighthead* GetLighthead(int) const override { return nullptr; }
    void CheckParams() override {}
    int GetAvailableTransactionTypes() const override { return 0; }
    // Accepts any transaction and finishes at once: IsTransactionDone is true from the start, and
    // the stored value stays until the next BeginTransaction because AbortTransaction does not
    // clear it.
    bool BeginTransaction(Transaction transaction) override
    {
        m_transaction = transaction;
        return true;
    }
    Transaction GetTransaction() const override { return m_transaction; }
    bool IsTransactionDone() const override { return true; }
    bool WaitForTransaction() override { return true; }
    void AbortTransaction() override {}
    // The interface makes saving const, which is why m_lastFileName has to be mutable.
    bool SaveParamsToFile(const std::string& fileName) const override
    {
        m_lastFileName = fileName;
        return true;
    }
    bool LoadParamsFromFile(const std::string& fileName) override
    {
        m_lastFileName = fileName;
        return true;
    }
    bool SendSoftwareTrigger(int) override { return true; }
    std::string GetDescriptionFileName() const override { return m_model + ".html"; }
    // Stores pointers and sizes without reading or writing through them, so tests may pass any
    // combination. The buffers stay the caller's, and the pointers kept here are valid only while
    // those buffers exist.
    void SetBuffersForRawSend(unsigned char* txData, int txSize, unsigned char* rxBuffer,
                              int rxCapacity, unsigned char* expectedData,
                              int expectedSize) override
    {
        m_txData = txData;
        m_txSize = txSize;
        m_rxBuffer = rxBuffer;
        m_rxCapacity = rxCapacity;
        m_expectedData = expectedData;
        m_expectedSize = expectedSize;
    }

    std::string m_model;
    std::string m_unique = "00:11:22:33:44:55";
    std::string m_serial = "SN-1";
    std::string m_firmware = "FW-1";
    std::string m_fsbl = "1.0.0.0";
    std::string m_format = "F-7";
    std::string m_firstParam = "192.168.0.10";
    // Shared by the getters that have nothing to report; they return a reference and therefore
    // need an object that outlives the call.
    std::string m_empty;
    int m_connectionType = CT_ETHERNET;
    _RunMode m_runMode = RM_OFF;
    Transaction m_transaction = TR_NONE;
    int m_changeCalls = 0;
    std::vector<std::string> m_changedParams;
    // A visible marker instead of an empty text, since an empty file name is itself an expected
    // result when the host passes null.
    mutable std::string m_lastFileName = "<unset>";
    unsigned char* m_txData = nullptr;
    // The three sizes start at -100, so a zero found later must have been passed in by a call.
    int m_txSize = -100;
    unsigned char* m_rxBuffer = nullptr;
    int m_rxCapacity = -100;
    unsigned char* m_expectedData = nullptr;
    int m_expectedSize = -100;
};

// An API object whose queries answer at once; registration requests are
// counted and can be refused.
class CFakeLibAPI : public kxlib::IKxLibAPI
{
public:
    std::string GetSupportedControllers() const override { return "KX1,PELKX"; }
    // Records the mask and the model list and reports success without changing m_controllers.
    bool FindControllers(int connectionType, const std::string& models) override
    {
        m_lastMask = connectionType;
        m_lastText = models;
        return true;
    }
    // The two address limits are ignored; only the model text can be checked.
    bool FindControllersOnIp(const std::string& models, unsigned int, unsigned int) override
    {
        m_lastText = models;
        return true;
    }
    kxlib::IKxController* CreateDummyController(const std::string& model,
                                                const std::string& unique) override
    {
        // The separator keeps the two texts apart, so an empty model with the unique text "u" is
        // recorded as "|u" and swapped arguments would show as "u|".
        m_lastText = model + "|" + unique;
        return nullptr;
    }
    const std::vector<kxlib::IKxController*>& GetAllControllers() const override
    {
        return m_controllers;
    }
    // Finds nothing even when m_controllers holds a match; it exists to record the text it was
    // given.
    kxlib::IKxController* GetControllerByUnique(const std::string& unique) override
    {
        m_lastText = unique;
        return nullptr;
    }
    // Keeps a controller if its connection type shares at least one bit with the mask and its
    // first parameter equals the given text, with an empty text matching all. The result keeps the
    // order of m_controllers, whose entries must not be null.
    std::vector<kxlib::IKxController*> GetControllers(int connectionType,
                                                      const std::string& param) override
    {
        m_lastMask = connectionType;
        m_lastText = param;
        std::vector<kxlib::IKxController*> result;
        for (kxlib::IKxController* c : m_controllers)
            if ((c->GetConnectionType() & connectionType) != 0
                && (param.empty() || c->GetConnectionParam(0) == param))
                result.push_back(c);
        return result;
    }
    void SetOperationTimeout(double seconds) override { m_timeout = seconds; }
    double GetOperationTimeout() const override { return m_timeout; }
    // Counts every request, refused ones too, then accepts only if m_accept is set and the place
    // is free. The test and the store are two separate steps, so the atomic pointer alone does not
    // give one winner among racing threads; that takes a caller that lets them in one at a time.
    bool RegisterCallback(kxlib::ICallbackEvent* callback) override
    {
        ++m_registerCalls;
        if (!m_accept || m_callback != nullptr)
            return false;
        m_callback = callback;
        return true;
    }
    bool UnregisterCallback(kxlib::ICallbackEvent* callback) override
    {
        ++m_unregisterCalls;
        // The pointer must match the registered one. On a refusal the registration stays as it
        // was.
        if (!m_accept || m_callback != callback)
            return false;
        m_callback = nullptr;
        return true;
    }
    std::string IPAddressToString(unsigned int ip) const override
    {
        // Prints the highest byte first: 0x01020304 gives the parts 1, 2, 3 and 4 in that order.
        return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "."
               + std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
    }
    unsigned int StringToIPAddress(const std::string& text) const override
    {
        m_lastText = text;
        // Returns the length of the text, not a parsed address: eight characters give 8 and an
        // empty text gives 0, which is enough to see what arrived.
        return static_cast<unsigned int>(text.size());
    }
    std::string MACAddressToString(unsigned long long mac) const override
    {
        return "mac-" + std::to_string(mac);
    }
    std::string GetAPIVersion() const override { return "2.2.2.0"; }

    std::vector<kxlib::IKxController*> m_controllers;
    // Shared by several calls, so it holds just the latest text; a test must set it back to the
    // marker before each call it wants to check. It is mutable because StringToIPAddress is const.
    mutable std::string m_lastText = "<unset>";
    int m_lastMask = -1;
    double m_timeout = 10.0;
    // Clearing this refuses both registration and removal, while the counters still advance.
    bool m_accept = true;
    // Atomic because host threads in the tests register and remove concurrently.
    std::atomic<kxlib::ICallbackEvent*> m_callback{nullptr};
    std::atomic<int> m_registerCalls{0};
    std::atomic<int> m_unregisterCalls{0};
};

} // namespace kxtest

#endif
