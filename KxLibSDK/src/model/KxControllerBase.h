/*
 * Holds the local copy of a controller's settings and readings and carries requests between host
 * code and the worker thread. Set-up calls size the lists and fill in identity and connection
 * data; the host then reads and edits the values through the three interfaces. Public operations
 * such as Connect and BeginTransaction pass the controller to the API object, and the virtual
 * methods prefixed Com do the matching work on the connection. Progress comes back through two
 * atomic members, the state and the current transaction. The lists must be sized before Init, and
 * local socket addresses added before SetConnectionParams.
 */
#ifndef KXLIB_KXCONTROLLERBASE_H
#define KXLIB_KXCONTROLLERBASE_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "api/IKxController.h"
#include "api/IKxPhysOutput.h"
#include "api/IKxTiming.h"
#include "api/TcpState.h"
#include "connection/IConnection.h"
#include "model/RangeValue.h"

namespace kxlib {

// A forward declaration is enough because this header just stores and returns the pointer; the
// implementation file includes the full API header.
class CKxLibAPI;

// Base of every controller object: the local parameter and status model,
// the default communication layer driven by the worker thread, and the
// public operations that hand requests to the API object.
//
// A time budget is a start (QElapsedTimer*, a monotonic clock) plus a maximum
// wait in seconds; CKxLibAPI::GetWaitTime gives what is left of it.
class CKxControllerBase : public QObject,
                          public IKxController,
                          public IKxTiming,
                          public IKxPhysOutput
{
    Q_OBJECT
public:
    // Stored as an int in m_comState and cast back when read. Of the three states, CS_DONE alone
    // makes IsTransactionDone true.
    enum ComState
    {
        CS_IDLE = 0,
        CS_RUNNING = 1,
        CS_DONE = 2
    };

    // Settings and counters of one trigger input; its position in m_triggerInputs is the trigger
    // number. A new element is disabled until ResetParams enables it.
    struct TriggerInput
    {
        _TriggerMode triggerMode = TM_DISABLED;
        // A second setting beside the mode. ResetParams copies the mode into it, and
        // SetTriggerMode does not touch it.
        _TriggerMode triggerActive = TM_DISABLED;
        CRangeValue delayTime;
        CRangeValue delayOutTime;
        CRangeValue onTime;
        CRangeValue onOutTime;
        CRangeValue offTime;
        // Cleared by Init and kept by ResetParams.
        int eventCount = 0;
    };

    // One current output: its settable current together with the last load readings. The readings
    // are plain values, apart from the range-limited setting.
    struct LoadChannels
    {
        // Position in m_triggerInputs; 0 is the first input, so a new channel refers to that one.
        int trgInputIndex = 0;
        CRangeValue currentParams;
        double loadVoltageMeasure = 0.0;
        double loadCurrentMeasure = 0.0;
    };

    // One voltage output. The set voltage, the optimal voltage and the measured voltage are
    // separate values, and changing one does not update the others.
    struct SupplyVoltage
    {
        CRangeValue voltageParams;
        bool autosenseOn = false;
        double optimalVoltage = 0.0;
        double voltageMeasure = 0.0;
    };

    CKxControllerBase(CKxLibAPI* api, IConnection* connection);
    // Virtual, so deleting a derived controller through this class runs the whole chain of
    // destructors.
    ~CKxControllerBase() override;

    // --- Model set-up by discovery and the families ---
    virtual void Init();
    // Also called from Init, so an override must cope with ranges that are still 0 to 0.
    virtual void ResetParams();
    virtual void SetVersion(const std::string& firmware, const std::string& hardware);
    virtual void SetFsblVersion(const std::string& version);
    virtual void SetFormatVersion(const std::string& version);
    virtual void SetUserDefinedName(const std::string& name);
    virtual void SetInputPowerLimit(double watts);
    virtual void SetTempLimit(double celsius);
    void SetModelType(const std::string& model);
    // Mind the argument order: channels, supplies, triggers, which is not the order in the method
    // name. All three are int, so the compiler does not catch a swap.
    void SetTrgChVolCounts(int channels, int supplies, int triggers);
    // The two currents come first and the two voltages after them, with the minimum before the
    // maximum.
    void SetControllerLimits(double continuousMaxCurrent, double pulseMaxCurrent, double minVoltage,
                             double maxVoltage);
    void SetUniqueAddress(const std::string& address);
    void SetSerialNumber(const std::string& serial);
    void AddStatusItem(const std::string& name, const std::string& value);
    void SetConnectionParams(_ConnectionType type, const std::vector<std::string>& params);
    void SetHostAddress(unsigned int address);
    // May be called several times; each call adds one address to the list that ComIsConnectable
    // searches.
    void SetSocketAddress(QHostAddress address);
    // Lends the connection; the controller still deletes it. Null for a dummy.
    IConnection* GetCtrlConnection() const { return m_connection; }
    // May be null for a controller built on its own, so callers have to check.
    CKxLibAPI* GetLibApi() const { return m_libApi; }

    // --- Worker-side communication layer ---
    virtual void ComSetState(ComState state);
    virtual ComState ComGetState() const;
    virtual bool ComChangeConnectionParams(QElapsedTimer* start, double maxWait);
    // Overriding this changes what IsConnectable reports, since SetConnectionParams caches the
    // result of the virtual call.
    virtual bool ComIsConnectable() const;
    // Receives the start and limit of a budget that is shared with other steps, so an
    // implementation should spend what is left of it and not the full limit again.
    virtual bool ComConnect(QElapsedTimer* start, double maxWait);
    virtual void ComDisconnect(QElapsedTimer* start, double maxWait);
    virtual bool ComIsConnected(QElapsedTimer* start, double maxWait) const;
    virtual bool ComBeginTransaction(Transaction transaction, QElapsedTimer* start, double maxWait);
    virtual bool ComProcessTransaction(QElapsedTimer* start, double maxWait);
    virtual bool ComProcessIdle(QElapsedTimer* start, double maxWait);
    virtual bool ComWaitForTransaction(QElapsedTimer* start, double maxWait);
    virtual void ComAbortTransaction();
    // Has no default, which makes this class abstract: each concrete controller must say how its
    // device is triggered.
    virtual bool ComSendSoftwareTrigger(int trigger, QElapsedTimer* start, double maxWait) = 0;

    // Number of base ComProcessTransaction calls since the last base ComBeginTransaction. An
    // override that does not call the base leaves it unchanged.
    int GetProcessCallCount() const { return m_processCallCount; }
    // Budget, seconds, of the check before a search whether the controller
    // is still there (a family trait).
    double GetPresenceCheckTime() const { return m_presenceCheckTime; }
    // The exchange that ends that check: the read it began and aborted may
    // have opened a session on the device, which the family's own closing
    // request ends (a family trait; the answer does not matter).
    const char* GetPresenceEndRequest() const { return m_presenceEndRequest; }
    const char* GetPresenceEndAnswer() const { return m_presenceEndAnswer; }

    // Lighthead and signature lists.
    void ClearSignatures();
    void ClearLightheads();

    // --- IKxController ---
    bool IsDummy() const override;
    bool IsConnectable() const override;
    bool Connect() override;
    void Disconnect() override;
    bool IsConnected() const override;
    int GetConnectionType() const override;
    std::string GetConnectionParam(int index) const override;
    bool ChangeConnectionParams(const std::vector<std::string>& params) override;
    const std::string& GetUniqueAddress() const override;
    const std::string& GetControllerModel() const override;
    const std::string& GetSerialNumber() const override;
    const std::string& GetFirmwareVersion() const override;
    const std::string& GetFsblVersion() const override;
    const std::string& GetFormatVersion() const override;
    const std::string& GetHardwareVersion() const override;
    const std::string& GetUserDefinedName() const override;
    const std::string& GetFaultText() const override;
    int GetFaultCode() const override;
    double GetTemperature() const override;
    double GetInputVoltage() const override;
    double GetMaxInputPower() const override;
    double GetInputPowerLimit() const override;
    double GetTempLimit() const override;
    void SetMaxInputPower(double watts) override;
    double GetMaxTemp() const override;
    void SetMaxTemp(double celsius) override;
    int GetStatusInfoCount() const override;
    const std::string& GetStatusInfoName(int index) const override;
    const std::string& GetStatusInfoValue(int index) const override;
    void ResetParamsToDefault() override;
    _RunMode GetRunningMode() const override;
    void SetRunningMode(_RunMode mode) override;
    IKxTiming* GetTiming() override;
    const IKxTiming* GetTiming() const override;
    IKxPhysOutput* GetPhysOutput() override;
    const IKxPhysOutput* GetPhysOutput() const override;
    bool IsLightheadAutoDetectable() const override;
    bool LoadLightheadDefFromFile(const std::string& fileName) override;
    int GetSignatureCount() const override;
    IKxSignatureBase* GetSignature(int index) const override;
    int GetLightheadCount() const override;
    IKxLighthead* GetLighthead(int index) override;
    const IKxLighthead* GetLighthead(int index) const override;
    void CheckParams() override;
    int GetAvailableTransactionTypes() const override;
    bool BeginTransaction(Transaction transaction) override;
    Transaction GetTransaction() const override;
    bool IsTransactionDone() const override;
    bool WaitForTransaction() override;
    void AbortTransaction() override;
    bool SaveParamsToFile(const std::string& fileName) const override;
    bool LoadParamsFromFile(const std::string& fileName) override;
    bool SendSoftwareTrigger(int trigger) override;
    std::string GetDescriptionFileName() const override;
    // Each pointer goes with the size that follows it, in the order data to send, buffer for the
    // answer, expected answer.
    void SetBuffersForRawSend(unsigned char* txData, int txSize, unsigned char* rxBuffer,
                              int rxCapacity, unsigned char* expectedData,
                              int expectedSize) override;

    // --- IKxTiming ---
    _TrgEdge GetTriggerEdge() const override;
    void SetTriggerEdge(_TrgEdge edge) override;
    int GetTriggerInputCount() const override;
    _TriggerMode GetTriggerMode(int trigger) const override;
    void SetTriggerMode(int trigger, _TriggerMode mode) override;
    bool IsTriggerActiveAvailable() const override;
    _TriggerMode GetTriggerActive(int trigger) const override;
    void SetTriggerActive(int trigger, _TriggerMode active) override;
    // The paired overloads let a const controller give read access to its ranges, while the
    // non-const one allows changes.
    IRangeValue* GetTriggerDelayTime(int trigger) override;
    const IRangeValue* GetTriggerDelayTime(int trigger) const override;
    IRangeValue* GetTriggerDelayOutTime(int trigger) override;
    const IRangeValue* GetTriggerDelayOutTime(int trigger) const override;
    IRangeValue* GetTriggerOnTime(int trigger) override;
    const IRangeValue* GetTriggerOnTime(int trigger) const override;
    IRangeValue* GetTriggerOnOutTime(int trigger) override;
    const IRangeValue* GetTriggerOnOutTime(int trigger) const override;
    IRangeValue* GetTriggerOffTime(int trigger) override;
    const IRangeValue* GetTriggerOffTime(int trigger) const override;
    unsigned int GetTriggerEventCount(int trigger) const override;

    // --- IKxPhysOutput ---
    int GetVoltageOutputsCount() const override;
    IRangeValue* GetVoltageOutputParams(int supply) override;
    const IRangeValue* GetVoltageOutputParams(int supply) const override;
    void SetVoltageOutputAutosense(int supply, bool on) override;
    bool GetVoltageOutputAutosense(int supply) const override;
    double GetVoltageOutputOptimal(int supply) const override;
    double GetVoltageOutputMeasure(int supply) const override;
    int GetCurrentOutputsCount() const override;
    IRangeValue* GetCurrentOutputParams(int channel) override;
    const IRangeValue* GetCurrentOutputParams(int channel) const override;
    double GetLoadCurrentMeasure(int channel) const override;
    double GetLoadVoltageMeasure(int channel) const override;
    int GetTriggerIndex(int channel) const override;
    void SetTriggerIndex(int channel, int trigger) override;
    bool GetCircuitIndex(int channel, int& lighthead, int& circuit) const override;

public Q_SLOTS:
    // The parameter type is spelled with its namespace because moc records it as text, and the
    // string-based connect looks for exactly that text.
    void OnConnectionStateChange(kxlib::TCP_STATE state);

protected:
    // The controller's IPv4 address from its dotted text (0 when unreadable),
    // read the way the API object reads addresses.
    quint32 ControllerIPv4(const std::string& text) const;
    // Forgets the caller's raw-send buffers (pointers and sizes).
    void ClearRawSendBuffers();

    // Needed because the status getters return references and must have an object to refer to even
    // for an invalid index.
    static const std::string s_emptyString;

    // Not owned. Fixed by the constructor; when null, the public operations that need it return
    // false or do nothing.
    CKxLibAPI* m_libApi;
    unsigned int m_hostAddress = 0;
    // Read by host threads (IsTransactionDone, GetTransaction) while the
    // worker moves them, hence atomic words.
    std::atomic<int> m_comState{CS_IDLE};
    // TR_NONE between transactions: set to the type by ComBeginTransaction and back by the wait or
    // the abort.
    std::atomic<int> m_transaction{TR_NONE};
    // Owned and possibly null. Null marks a dummy, for which the base connect and connected checks
    // succeed.
    IConnection* m_connection;
    _ConnectionType m_connectionType = static_cast<_ConnectionType>(0);
    std::vector<std::string> m_connectionParams;
    // Result of the last ComIsConnectable call made by SetConnectionParams, not a live value.
    bool m_connectable = false;
    // The values asked for by ChangeConnectionParams, kept apart from m_connectionParams so that
    // the current ones remain known while the request is carried out.
    std::vector<std::string> m_newConnectionParams;
    _RunMode m_runMode = RM_OFF;
    // While this is TE_NONE, SetTriggerEdge ignores its argument. A derived class therefore has to
    // assign the first edge to the member directly.
    _TrgEdge m_triggerEdge = TE_NONE;
    bool m_lightheadAutoDetectable = false;
    // Budget of the check before a search whether the controller is still
    // there; a device family whose devices answer sooner sets its own.
    double m_presenceCheckTime = 5.0;
    // The closing exchange after the check: the text family's closing line
    // unless a family has its own.
    const char* m_presenceEndRequest = "-\r";
    // Held without the carriage return that ends the request. Both members point to string
    // literals, so nothing has to be freed; a replacement must likewise outlive the controller.
    const char* m_presenceEndAnswer = "-";
    bool m_triggerActiveAvailable = false;
    std::vector<IKxSignatureBase*> m_signatures;
    std::vector<IKxLighthead*> m_lightheads;
    // The range getters hand out addresses of elements in these three lists, so resizing them
    // while such a pointer is in use leaves it dangling.
    std::vector<TriggerInput> m_triggerInputs;
    std::vector<LoadChannels> m_loadChannels;
    std::vector<SupplyVoltage> m_supplyVoltages;
    std::string m_controllerModel;
    std::string m_uniqueAddress;
    std::string m_serialNumber;
    std::string m_firmwareVersion;
    std::string m_fsblVersion;
    std::string m_formatVersion;
    std::string m_hardwareVersion;
    std::string m_userDefinedName;
    std::string m_faultText;
    // Name and value pairs in the order they were added; the position is the index used by the
    // public getters.
    std::vector<std::pair<std::string, std::string>> m_statusItems;
    int m_faultCode = 0;
    double m_temperature = 0.0;
    double m_inputVoltage = 0.0;
    double m_maxInputPower = 0.0;
    // Separate from m_maxInputPower and set through its own method; m_tempLimit and m_maxTemp form
    // the same kind of pair.
    double m_inputPowerLimit = 0.0;
    double m_maxTemp = 0.0;
    double m_tempLimit = 0.0;
    double m_pulseMaxCurrent = 0.0;
    double m_continuousMaxCurrent = 0.0;
    double m_minVoltage = 0.0;
    double m_maxVoltage = 0.0;
    double m_currentResolution = 0.001;
    double m_timeResolution = 1e-6;
    // Three borrowed buffers, each a pointer with its size. They are set together by
    // SetBuffersForRawSend, reset together by ClearRawSendBuffers and never freed here.
    unsigned char* m_rawTxData = nullptr;
    int m_rawTxSize = 0;
    unsigned char* m_rawRxBuffer = nullptr;
    int m_rawRxCapacity = 0;
    unsigned char* m_rawExpectedData = nullptr;
    int m_rawExpectedSize = 0;
    // The controller's own byte arrays for the raw exchange. They outlast an abort and are emptied
    // by the base ComWaitForTransaction.
    QByteArray m_rawTx;
    QByteArray m_rawRx;
    QByteArray m_rawExpected;
    // Addresses of the local sockets through which the controller is known. With an empty list, a
    // network controller is not connectable.
    QList<QHostAddress> m_localAddresses;
    // A plain int, in contrast to the two atomic members above; it is changed in the begin and
    // process steps.
    int m_processCallCount = 0;
};

} // namespace kxlib

#endif
