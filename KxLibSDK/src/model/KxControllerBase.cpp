// Parameter model and default communication layer of every controller.
#include "model/KxControllerBase.h"

#include <QAbstractSocket>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>

#include <algorithm>
#include <cmath>

#include "api/KxLibAPI.h"

namespace kxlib {

// Returned by reference from the status getters when an index is out of range. It has static
// storage, so that reference stays valid after the call, which a local string would not.
const std::string CKxControllerBase::s_emptyString;

namespace {

// Name of the state signal of the TCP connection and of the slot it feeds,
// in the form the string-based connect expects.
const char* const kStateSignal = "signalConnectionStateChange(kxlib::TCP_STATE)";
// Both texts are written in Qt's normalised form, with no spaces and a fully qualified type,
// because indexOfSignal and the string-based connect compare signatures as text. Renaming the slot
// or the type means changing them here too; the compiler does not notice a mismatch.
const char* const kStateSlot = "OnConnectionStateChange(kxlib::TCP_STATE)";

// A bit test rather than an equality test, so a type that shares any bit with the mask counts as a
// network type.
bool IsNetworkType(int type)
{
    return (type & CT_NETWORK_MASK) != 0;
}

// The common guard of the indexed accessors. A list of 4 accepts 0 to 3, and an empty list accepts
// nothing, so before SetTrgChVolCounts the accessors give their fallback results.
template <typename T>
bool ValidIndex(const std::vector<T>& list, int index)
{
    // The sign is tested first, so the cast to size_t only sees values it can represent.
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

} // namespace

// Takes ownership of the connection, which the destructor deletes, but not of the API object.
// Either may be null: without a connection the controller is a dummy, and without an API object
// the model still works while the public operations report failure or do nothing.
CKxControllerBase::CKxControllerBase(CKxLibAPI* api, IConnection* connection)
    : QObject(nullptr), m_libApi(api), m_connection(connection)
{}

CKxControllerBase::~CKxControllerBase()
{
    // The connection is deleted below; its closing state change must not
    // reach this half-destroyed object, so no event is raised by destruction.
    if (m_connection != nullptr)
        QObject::disconnect(m_connection, nullptr, this, nullptr);
    // The lists are emptied in the destructor body, while the members of this class still exist.
    ClearSignatures();
    ClearLightheads();
    // The controller is the sole owner, so a pointer obtained from GetCtrlConnection must not be
    // used after this point.
    delete m_connection;
    m_connection = nullptr;
}

// ---------------------------------------------------------------------------
// Model set-up

void CKxControllerBase::Init()
{
    // The counts come from virtual methods that a derived class may override, so the loop is
    // bounded by the reported count and by the real vector size. If an override reports 6 for a
    // vector of 4, the loop stops after index 3.
    for (int i = 0; ValidIndex(m_loadChannels, i) && i < GetCurrentOutputsCount(); ++i) {
        LoadChannels& channel = m_loadChannels[static_cast<size_t>(i)];
        // An empty range from 0 to 0 is the base state. A derived class that has real limits must
        // set them after this method has run, or they are overwritten here.
        channel.currentParams.SetRange(0.0, 0.0);
        channel.loadVoltageMeasure = 0.0;
        channel.loadCurrentMeasure = 0.0;
    }
    for (int i = 0; ValidIndex(m_triggerInputs, i) && i < GetTriggerInputCount(); ++i) {
        TriggerInput& input = m_triggerInputs[static_cast<size_t>(i)];
        input.delayTime.SetRange(0.0, 0.0);
        input.delayOutTime.SetRange(0.0, 0.0);
        input.onTime.SetRange(0.0, 0.0);
        input.offTime.SetRange(0.0, 0.0);
        input.onOutTime.SetRange(0.0, 0.0);
        // The event count is cleared in this method and not in ResetParams, so resetting the
        // parameters keeps the count.
        input.eventCount = 0;
    }
    for (int i = 0; ValidIndex(m_supplyVoltages, i) && i < GetVoltageOutputsCount(); ++i) {
        SupplyVoltage& supply = m_supplyVoltages[static_cast<size_t>(i)];
        supply.voltageParams.SetRange(0.0, 0.0);
        // Autosense starts off here, whereas ResetParamsToDefault switches it on.
        supply.autosenseOn = false;
        supply.optimalVoltage = 0.0;
        supply.voltageMeasure = 0.0;
    }
    // Comes last so that the values are written against the new ranges. The call is virtual, so an
    // override of ResetParams also runs as part of Init.
    ResetParams();
}

// Puts the set values back to zero and leaves ranges, measurements, event counts and autosense
// flags as they are. It writes the model directly and sends nothing to a device.
void CKxControllerBase::ResetParams()
{
    for (int i = 0; ValidIndex(m_loadChannels, i) && i < GetCurrentOutputsCount(); ++i) {
        LoadChannels& channel = m_loadChannels[static_cast<size_t>(i)];
        channel.trgInputIndex = 0;
        channel.currentParams.SetValue(0.0);
    }
    for (int i = 0; ValidIndex(m_triggerInputs, i) && i < GetTriggerInputCount(); ++i) {
        TriggerInput& input = m_triggerInputs[static_cast<size_t>(i)];
        input.triggerMode = TM_ENABLED;
        // Keeps the two trigger settings equal after a reset. From then on SetTriggerMode and
        // SetTriggerActive change them independently.
        input.triggerActive = input.triggerMode;
        input.delayTime.SetValue(0.0);
        input.delayOutTime.SetValue(0.0);
        input.onTime.SetValue(0.0);
        input.onOutTime.SetValue(0.0);
        input.offTime.SetValue(0.0);
    }
    for (int i = 0; ValidIndex(m_supplyVoltages, i) && i < GetVoltageOutputsCount(); ++i)
        m_supplyVoltages[static_cast<size_t>(i)].voltageParams.SetValue(0.0);
}

void CKxControllerBase::SetVersion(const std::string& firmware, const std::string& hardware)
{
    m_firmwareVersion = firmware;
    m_hardwareVersion = hardware;
}

void CKxControllerBase::SetFsblVersion(const std::string& version)
{
    m_fsblVersion = version;
}

void CKxControllerBase::SetFormatVersion(const std::string& version)
{
    m_formatVersion = version;
}

void CKxControllerBase::SetUserDefinedName(const std::string& name)
{
    m_userDefinedName = name;
}

// Kept apart from the value of SetMaxInputPower: this limit has its own member, and changing one
// does not adjust the other.
void CKxControllerBase::SetInputPowerLimit(double watts)
{
    m_inputPowerLimit = watts;
}

void CKxControllerBase::SetTempLimit(double celsius)
{
    m_tempLimit = celsius;
}

void CKxControllerBase::SetModelType(const std::string& model)
{
    m_controllerModel = model;
}

// Must run before Init and ResetParams, which work on existing elements. Resizing keeps the
// leading elements and gives added ones their struct defaults. It may also move the storage, so
// pointers obtained earlier from the range getters must be fetched again afterwards.
void CKxControllerBase::SetTrgChVolCounts(int channels, int supplies, int triggers)
{
    // A negative count (a corrupt device answer) means none rather than a
    // resize to a huge unsigned size.
    m_loadChannels.resize(static_cast<size_t>(std::max(channels, 0)));
    // Each count is clamped on its own: with 4, -1 and 2 the controller gets 4 channels, no
    // supplies and 2 trigger inputs.
    m_supplyVoltages.resize(static_cast<size_t>(std::max(supplies, 0)));
    m_triggerInputs.resize(static_cast<size_t>(std::max(triggers, 0)));
}

// Records the four limits without applying them to the ranges of the channels or supplies, which
// have to be set separately.
void CKxControllerBase::SetControllerLimits(double continuousMaxCurrent, double pulseMaxCurrent,
                                            double minVoltage, double maxVoltage)
{
    m_continuousMaxCurrent = continuousMaxCurrent;
    m_pulseMaxCurrent = pulseMaxCurrent;
    m_minVoltage = minVoltage;
    m_maxVoltage = maxVoltage;
}

void CKxControllerBase::SetUniqueAddress(const std::string& address)
{
    m_uniqueAddress = address;
}

void CKxControllerBase::SetSerialNumber(const std::string& serial)
{
    m_serialNumber = serial;
}

void CKxControllerBase::AddStatusItem(const std::string& name, const std::string& value)
{
    // Entries keep the order in which they were added, and that position is the index of the
    // status getters. A repeated name gives a second entry and does not replace the first.
    m_statusItems.emplace_back(name, value);
}

// Stores the type and parameters, links the state signal of a network connection and then works
// out whether the controller can be reached. SetSocketAddress must have been called before this
// for a network controller, because the reachability test goes through the local addresses known
// at this moment.
void CKxControllerBase::SetConnectionParams(_ConnectionType type,
                                            const std::vector<std::string>& params)
{
    m_connectionType = type;
    m_connectionParams = params;
    if (IsNetworkType(type)) {
        // Only the TCP connection has the state signal; other connection
        // kinds simply report no lost link.
        if (m_connection != nullptr
            && m_connection->metaObject()->indexOfSignal(kStateSignal) >= 0) {
            // The digits 2 and 1 are the prefixes that Qt's SIGNAL and SLOT macros put before a
            // signature. They are added here because the signatures are held as plain strings, and
            // indexOfSignal above needs the text without a prefix.
            QObject::connect(m_connection, (QByteArray("2") + kStateSignal).constData(), this,
                             (QByteArray("1") + kStateSlot).constData());
        }
        // Gives a network controller a second parameter, so that code which reads index 1 directly
        // finds an element. Lists that are empty or already have two or more entries stay as they
        // are.
        if (m_connectionParams.size() == 1)
            m_connectionParams.emplace_back();
    }
    // The answer is cached, and IsConnectable returns this copy. A local address added later, or a
    // network adapter that changes, has no effect until this method runs again.
    m_connectable = ComIsConnectable();
}

void CKxControllerBase::SetHostAddress(unsigned int address)
{
    m_hostAddress = address;
}

void CKxControllerBase::SetSocketAddress(QHostAddress address)
{
    // Adds to the list, so a controller may be known through several local sockets. One suitable
    // address is enough for ComIsConnectable.
    m_localAddresses.append(address);
}

// ---------------------------------------------------------------------------
// Worker-side communication layer

void CKxControllerBase::ComSetState(ComState state)
{
    // The state is moved through this setter; the begin, wait and abort methods of this class
    // leave it alone.
    m_comState.store(state);
}

CKxControllerBase::ComState CKxControllerBase::ComGetState() const
{
    return static_cast<ComState>(m_comState.load());
}

// The base accepts the change without talking to a device or touching the stored parameters. A
// derived class that can reconfigure its device overrides this and finds the requested values in
// m_newConnectionParams.
bool CKxControllerBase::ComChangeConnectionParams(QElapsedTimer*, double)
{
    return true;
}

// Decides from addresses alone, without contacting the device. A serial controller is always
// connectable. A network controller needs a local socket address that is the wildcard or that lies
// on an adapter in the controller's own IPv4 subnet.
bool CKxControllerBase::ComIsConnectable() const
{
    if (m_connectionType == CT_SERIAL)
        return true;
    if (!IsNetworkType(m_connectionType))
        return false;

    // A socket bound to this address listens on all IPv4 adapters, so no particular subnet can be
    // demanded of it.
    const QHostAddress wildcard(QStringLiteral("0.0.0.0"));
    const std::string controllerText =
        m_connectionParams.empty() ? std::string() : m_connectionParams[0];
    // Zero stands for an address that could not be read; an empty parameter list ends up as empty
    // text here.
    const quint32 controller = ControllerIPv4(controllerText);

    for (const QHostAddress& local : m_localAddresses) {
        // Tested before the zero check, so a wildcard socket makes the controller connectable even
        // when its address is unreadable.
        if (local == wildcard)
            return true;
        // An address of 0 has no subnet to compare. The loop goes on instead of returning, because
        // a later local address may still be the wildcard.
        if (controller == 0)
            continue;
        const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& iface : interfaces) {
            const QList<QNetworkAddressEntry> entries = iface.addressEntries();
            for (const QNetworkAddressEntry& entry : entries) {
                // Qt gives a null address when the netmask is unknown. Its protocol is not IPv4,
                // so the next test skips such an entry. A mask of 0 would otherwise match any
                // controller.
                const QHostAddress mask = entry.netmask();
                if (mask.protocol() != QAbstractSocket::IPv4Protocol)
                    continue;
                // The entry must itself be IPv4 for the subnet test to mean
                // anything; an IPv6 entry reads as address 0 here.
                if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                    continue;
                const quint32 address = entry.ip().toIPv4Address();
                // XOR leaves the bits in which the two addresses differ, and the mask drops those
                // of the host part. With a 24-bit mask, last bytes of 20 and 5 give 17, which is
                // masked to 0: same subnet. A difference in the third byte survives the mask. The
                // entry must also be the socket's own address, so that another adapter's subnet
                // does not count.
                if (((controller ^ address) & mask.toIPv4Address()) == 0 && entry.ip() == local)
                    return true;
            }
        }
    }
    return false;
}

// Uses the API object's reader when there is one, so that both sides agree on what a text means.
quint32 CKxControllerBase::ControllerIPv4(const std::string& text) const
{
    if (m_libApi != nullptr)
        return m_libApi->StringToIPAddress(text);
    // No API object (a controller built on its own): plain dotted text only.
    bool ok = false;
    // The flag is needed because the number alone does not tell whether the conversion worked.
    // Text that is no IPv4 address leaves it false and the result becomes 0.
    const quint32 address = QHostAddress(QString::fromStdString(text)).toIPv4Address(&ok);
    return ok ? address : 0;
}

// A dummy has nothing to open and reports success, so the same sequence of calls works with and
// without a connection.
bool CKxControllerBase::ComConnect(QElapsedTimer* start, double maxWait)
{
    if (m_connection == nullptr)
        return true;
    // Passes on what remains of the shared budget and not the full maximum, so that several steps
    // in a row stay within one limit.
    return m_connection->Connect(CKxLibAPI::GetWaitTime(start, maxWait));
}

void CKxControllerBase::ComDisconnect(QElapsedTimer* start, double maxWait)
{
    if (m_connection == nullptr)
        return;
    m_connection->Disconnect(CKxLibAPI::GetWaitTime(start, maxWait));
}

// A dummy counts as connected here. The public IsConnected asks the API object instead and is
// false without one, so the two can differ.
bool CKxControllerBase::ComIsConnected(QElapsedTimer*, double) const
{
    if (m_connection == nullptr)
        return true;
    return m_connection->IsConnected();
}

// Marks the transaction as current and restarts the call count. No data is exchanged in the base,
// and m_comState is left to ComSetState.
bool CKxControllerBase::ComBeginTransaction(Transaction transaction, QElapsedTimer*, double)
{
    m_transaction.store(transaction);
    m_processCallCount = 0;
    return true;
}

// Counts the calls and does nothing else; derived classes put the actual exchange in their
// override. The count starts again at the next ComBeginTransaction.
bool CKxControllerBase::ComProcessTransaction(QElapsedTimer*, double)
{
    ++m_processCallCount;
    return true;
}

bool CKxControllerBase::ComProcessIdle(QElapsedTimer*, double)
{
    return true;
}

// The memory belongs to the caller, so nothing is freed. Each size is cleared with its pointer, so
// that no length remains for a buffer that has gone.
void CKxControllerBase::ClearRawSendBuffers()
{
    m_rawTxData = nullptr;
    m_rawTxSize = 0;
    m_rawRxBuffer = nullptr;
    m_rawRxCapacity = 0;
    m_rawExpectedData = nullptr;
    m_rawExpectedSize = 0;
}

// The base has nothing to wait for and just closes the transaction: the type goes back to TR_NONE,
// and both the caller's buffers and the collected bytes are dropped. ComAbortTransaction differs
// in keeping the collected bytes.
bool CKxControllerBase::ComWaitForTransaction(QElapsedTimer*, double)
{
    m_transaction.store(TR_NONE);
    ClearRawSendBuffers();
    m_rawTx.clear();
    m_rawRx.clear();
    m_rawExpected.clear();
    return true;
}

void CKxControllerBase::ComAbortTransaction()
{
    // The collected bytes stay: an abort only forgets the caller's buffers.
    m_transaction.store(TR_NONE);
    ClearRawSendBuffers();
}

// The state value is not looked at, so each delivered change is handled as a lost link. The
// message is logged before the disconnect event is raised, so it precedes whatever the event's
// receivers do.
void CKxControllerBase::OnConnectionStateChange(kxlib::TCP_STATE)
{
    if (m_libApi == nullptr)
        return;
    m_libApi->DoLogEventMessage(this, EM_PRIORITY_DEFAULT, EM_TYPE_INFO, 0, "Connection timeout.",
                                "KxLibAPI");
    m_libApi->DoDisconnectDeviceEvent(this);
}

// ---------------------------------------------------------------------------
// IKxController: connection and transactions

bool CKxControllerBase::IsDummy() const
{
    return m_connection == nullptr;
}

// Returns the result cached by SetConnectionParams, so frequent calls do not enumerate the network
// adapters. It is false until that method has run.
bool CKxControllerBase::IsConnectable() const
{
    return m_connectable;
}

bool CKxControllerBase::Connect()
{
    // An unreachable controller is refused here, before the API object is involved.
    if (!IsConnectable() || m_libApi == nullptr)
        return false;
    return m_libApi->Connect(this);
}

void CKxControllerBase::Disconnect()
{
    if (m_libApi != nullptr)
        m_libApi->Disconnect(this);
}

bool CKxControllerBase::IsConnected() const
{
    if (m_libApi == nullptr)
        return false;
    return m_libApi->IsConnected(this);
}

int CKxControllerBase::GetConnectionType() const
{
    return m_connectionType;
}

// Returns a copy, so the result does not depend on later parameter changes. An index out of range
// and a parameter that is itself empty both give an empty string.
std::string CKxControllerBase::GetConnectionParam(int index) const
{
    if (!ValidIndex(m_connectionParams, index))
        return std::string();
    return m_connectionParams[static_cast<size_t>(index)];
}

bool CKxControllerBase::ChangeConnectionParams(const std::vector<std::string>& params)
{
    // The request is stored before it is handed over, since the call passes only the controller
    // and the values have to be found in it. The current parameters stay unchanged here.
    m_newConnectionParams = params;
    if (m_libApi == nullptr)
        return false;
    return m_libApi->ChangeConnectionParams(this);
}

int CKxControllerBase::GetAvailableTransactionTypes() const
{
    return TR_READ_ALL | TR_READ_PARAMS | TR_WRITE_PARAMS;
}

// Hands the request over without recording the type. That happens in ComBeginTransaction, so
// GetTransaction need not show the new type as soon as this returns.
bool CKxControllerBase::BeginTransaction(Transaction transaction)
{
    if (m_libApi == nullptr)
        return false;
    return m_libApi->BeginTransaction(this, transaction);
}

Transaction CKxControllerBase::GetTransaction() const
{
    return static_cast<Transaction>(m_transaction.load());
}

bool CKxControllerBase::IsTransactionDone() const
{
    // Idle and running both give false, so a controller that has never run a transaction is not
    // reported as done.
    return ComGetState() == CS_DONE;
}

bool CKxControllerBase::WaitForTransaction()
{
    if (m_libApi == nullptr)
        return false;
    return m_libApi->WaitForTransaction(this);
}

void CKxControllerBase::AbortTransaction()
{
    if (m_libApi != nullptr)
        m_libApi->AbortTransaction(this);
}

bool CKxControllerBase::SendSoftwareTrigger(int trigger)
{
    if (m_libApi == nullptr)
        return false;
    return m_libApi->SendSoftwareTrigger(this, trigger);
}

// Keeps the pointers and copies no bytes, so the caller's memory must stay valid as long as they
// are held. The base wait and abort both forget them, so the buffers must be set again for each
// raw send.
void CKxControllerBase::SetBuffersForRawSend(unsigned char* txData, int txSize,
                                             unsigned char* rxBuffer, int rxCapacity,
                                             unsigned char* expectedData, int expectedSize)
{
    m_rawTxData = txData;
    m_rawTxSize = txSize;
    m_rawRxBuffer = rxBuffer;
    m_rawRxCapacity = rxCapacity;
    m_rawExpectedData = expectedData;
    m_rawExpectedSize = expectedSize;
}

// ---------------------------------------------------------------------------
// IKxController: model

const std::string& CKxControllerBase::GetUniqueAddress() const
{
    // The string getters return references to members: they live as long as the controller and
    // show later changes. Copy the string if the old value is needed.
    return m_uniqueAddress;
}

const std::string& CKxControllerBase::GetControllerModel() const
{
    return m_controllerModel;
}

const std::string& CKxControllerBase::GetSerialNumber() const
{
    return m_serialNumber;
}

const std::string& CKxControllerBase::GetFirmwareVersion() const
{
    return m_firmwareVersion;
}

const std::string& CKxControllerBase::GetFsblVersion() const
{
    return m_fsblVersion;
}

const std::string& CKxControllerBase::GetFormatVersion() const
{
    return m_formatVersion;
}

const std::string& CKxControllerBase::GetHardwareVersion() const
{
    return m_hardwareVersion;
}

const std::string& CKxControllerBase::GetUserDefinedName() const
{
    return m_userDefinedName;
}

const std::string& CKxControllerBase::GetFaultText() const
{
    return m_faultText;
}

int CKxControllerBase::GetFaultCode() const
{
    return m_faultCode;
}

double CKxControllerBase::GetTemperature() const
{
    return m_temperature;
}

double CKxControllerBase::GetInputVoltage() const
{
    return m_inputVoltage;
}

double CKxControllerBase::GetMaxInputPower() const
{
    return m_maxInputPower;
}

double CKxControllerBase::GetInputPowerLimit() const
{
    return m_inputPowerLimit;
}

double CKxControllerBase::GetTempLimit() const
{
    return m_tempLimit;
}

void CKxControllerBase::SetMaxInputPower(double watts)
{
    // Stored unchecked, except NaN, which is no setting a device can take.
    if (std::isnan(watts))
        return;
    m_maxInputPower = watts;
}

double CKxControllerBase::GetMaxTemp() const
{
    return m_maxTemp;
}

void CKxControllerBase::SetMaxTemp(double celsius)
{
    // NaN leaves the previous value in place, as in SetMaxInputPower. Infinity passes this test
    // and is stored.
    if (std::isnan(celsius))
        return;
    m_maxTemp = celsius;
}

int CKxControllerBase::GetStatusInfoCount() const
{
    return static_cast<int>(m_statusItems.size());
}

const std::string& CKxControllerBase::GetStatusInfoName(int index) const
{
    // An index out of range gives the shared empty string, so callers may read past the end
    // without a check of their own.
    if (!ValidIndex(m_statusItems, index))
        return s_emptyString;
    return m_statusItems[static_cast<size_t>(index)].first;
}

const std::string& CKxControllerBase::GetStatusInfoValue(int index) const
{
    if (!ValidIndex(m_statusItems, index))
        return s_emptyString;
    return m_statusItems[static_cast<size_t>(index)].second;
}

void CKxControllerBase::ResetParamsToDefault()
{
    // Only through the public operations, so that family overrides apply.
    SetRunningMode(RM_OFF);
    // Fetched through the virtual getter, so that a derived class with its own timing object has
    // that one reset. The base returns this same object.
    IKxTiming* timing = GetTiming();
    timing->SetTriggerEdge(TE_POSITIVE);
    for (int i = 0; i < timing->GetTriggerInputCount(); ++i) {
        // Triggers end up disabled here, while ResetParams enables them; the two resets are not
        // interchangeable.
        timing->SetTriggerMode(i, TM_DISABLED);
        if (IRangeValue* value = timing->GetTriggerDelayTime(i))
            value->SetValue(value->GetMin());
        if (IRangeValue* value = timing->GetTriggerOnTime(i))
            value->SetValue(value->GetMin());
        if (IRangeValue* value = timing->GetTriggerOffTime(i))
            value->SetValue(value->GetMin());
    }
    // Set values go to the lower end of their range and not to zero: a current range of 0.5 to 10
    // is left at 0.5. The null checks cover getters that have no range for an index.
    IKxPhysOutput* output = GetPhysOutput();
    for (int i = 0; i < output->GetCurrentOutputsCount(); ++i) {
        if (IRangeValue* value = output->GetCurrentOutputParams(i))
            value->SetValue(value->GetMin());
        output->SetTriggerIndex(i, 0);
    }
    for (int i = 0; i < output->GetVoltageOutputsCount(); ++i) {
        if (IRangeValue* value = output->GetVoltageOutputParams(i))
            value->SetValue(value->GetMin());
        output->SetVoltageOutputAutosense(i, true);
    }
}

_RunMode CKxControllerBase::GetRunningMode() const
{
    return m_runMode;
}

void CKxControllerBase::SetRunningMode(_RunMode mode)
{
    m_runMode = mode;
}

IKxTiming* CKxControllerBase::GetTiming()
{
    // The controller implements the interface itself. The pointer therefore lives exactly as long
    // as the controller and must not be deleted by the receiver.
    return this;
}

const IKxTiming* CKxControllerBase::GetTiming() const
{
    return this;
}

IKxPhysOutput* CKxControllerBase::GetPhysOutput()
{
    return this;
}

const IKxPhysOutput* CKxControllerBase::GetPhysOutput() const
{
    return this;
}

bool CKxControllerBase::IsLightheadAutoDetectable() const
{
    return m_lightheadAutoDetectable;
}

std::string CKxControllerBase::GetDescriptionFileName() const
{
    // Builds a relative path from the model name without checking that the file exists. Before
    // SetModelType the name is empty and just the folder and extension remain.
    return "tolvane/" + m_controllerModel + ".htm";
}

// ---------------------------------------------------------------------------
// IKxTiming

_TrgEdge CKxControllerBase::GetTriggerEdge() const
{
    return m_triggerEdge;
}

void CKxControllerBase::SetTriggerEdge(_TrgEdge edge)
{
    // TE_NONE marks a controller no family initialised; it is never left
    // from outside and never entered again.
    if (m_triggerEdge != TE_NONE && edge != TE_NONE)
        m_triggerEdge = edge;
}

int CKxControllerBase::GetTriggerInputCount() const
{
    return static_cast<int>(m_triggerInputs.size());
}

_TriggerMode CKxControllerBase::GetTriggerMode(int trigger) const
{
    // An index out of range reads as a disabled trigger, which callers cannot tell from a real one
    // that is disabled.
    if (!ValidIndex(m_triggerInputs, trigger))
        return TM_DISABLED;
    return m_triggerInputs[static_cast<size_t>(trigger)].triggerMode;
}

void CKxControllerBase::SetTriggerMode(int trigger, _TriggerMode mode)
{
    // An index out of range is ignored silently; compare with GetTriggerInputCount beforehand if
    // that matters.
    if (ValidIndex(m_triggerInputs, trigger))
        m_triggerInputs[static_cast<size_t>(trigger)].triggerMode = mode;
}

bool CKxControllerBase::IsTriggerActiveAvailable() const
{
    return m_triggerActiveAvailable;
}

_TriggerMode CKxControllerBase::GetTriggerActive(int trigger) const
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return TM_DISABLED;
    return m_triggerInputs[static_cast<size_t>(trigger)].triggerActive;
}

void CKxControllerBase::SetTriggerActive(int trigger, _TriggerMode active)
{
    if (ValidIndex(m_triggerInputs, trigger))
        m_triggerInputs[static_cast<size_t>(trigger)].triggerActive = active;
}

// Hands out the element itself, so setting a value through the pointer changes the model at once.
// It is null for an invalid index and must not be kept across SetTrgChVolCounts. The other range
// getters follow the same rule.
IRangeValue* CKxControllerBase::GetTriggerDelayTime(int trigger)
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].delayTime;
}

const IRangeValue* CKxControllerBase::GetTriggerDelayTime(int trigger) const
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].delayTime;
}

IRangeValue* CKxControllerBase::GetTriggerDelayOutTime(int trigger)
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].delayOutTime;
}

const IRangeValue* CKxControllerBase::GetTriggerDelayOutTime(int trigger) const
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].delayOutTime;
}

IRangeValue* CKxControllerBase::GetTriggerOnTime(int trigger)
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].onTime;
}

const IRangeValue* CKxControllerBase::GetTriggerOnTime(int trigger) const
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].onTime;
}

IRangeValue* CKxControllerBase::GetTriggerOnOutTime(int trigger)
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].onOutTime;
}

const IRangeValue* CKxControllerBase::GetTriggerOnOutTime(int trigger) const
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].onOutTime;
}

IRangeValue* CKxControllerBase::GetTriggerOffTime(int trigger)
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].offTime;
}

const IRangeValue* CKxControllerBase::GetTriggerOffTime(int trigger) const
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return nullptr;
    return &m_triggerInputs[static_cast<size_t>(trigger)].offTime;
}

unsigned int CKxControllerBase::GetTriggerEventCount(int trigger) const
{
    if (!ValidIndex(m_triggerInputs, trigger))
        return 0;
    // The counter is held as int and converted for the interface, so a count beyond the int range
    // cannot be held in the model.
    return static_cast<unsigned int>(m_triggerInputs[static_cast<size_t>(trigger)].eventCount);
}

// ---------------------------------------------------------------------------
// IKxPhysOutput

int CKxControllerBase::GetVoltageOutputsCount() const
{
    return static_cast<int>(m_supplyVoltages.size());
}

IRangeValue* CKxControllerBase::GetVoltageOutputParams(int supply)
{
    if (!ValidIndex(m_supplyVoltages, supply))
        return nullptr;
    return &m_supplyVoltages[static_cast<size_t>(supply)].voltageParams;
}

const IRangeValue* CKxControllerBase::GetVoltageOutputParams(int supply) const
{
    if (!ValidIndex(m_supplyVoltages, supply))
        return nullptr;
    return &m_supplyVoltages[static_cast<size_t>(supply)].voltageParams;
}

void CKxControllerBase::SetVoltageOutputAutosense(int supply, bool on)
{
    // Switches the flag and leaves the set voltage and the optimal voltage as they are.
    if (ValidIndex(m_supplyVoltages, supply))
        m_supplyVoltages[static_cast<size_t>(supply)].autosenseOn = on;
}

bool CKxControllerBase::GetVoltageOutputAutosense(int supply) const
{
    if (!ValidIndex(m_supplyVoltages, supply))
        return false;
    return m_supplyVoltages[static_cast<size_t>(supply)].autosenseOn;
}

double CKxControllerBase::GetVoltageOutputOptimal(int supply) const
{
    // The 0.0 for an invalid supply looks like a genuine reading of zero, so check the index first
    // where the difference matters.
    if (!ValidIndex(m_supplyVoltages, supply))
        return 0.0;
    return m_supplyVoltages[static_cast<size_t>(supply)].optimalVoltage;
}

double CKxControllerBase::GetVoltageOutputMeasure(int supply) const
{
    if (!ValidIndex(m_supplyVoltages, supply))
        return 0.0;
    return m_supplyVoltages[static_cast<size_t>(supply)].voltageMeasure;
}

int CKxControllerBase::GetCurrentOutputsCount() const
{
    return static_cast<int>(m_loadChannels.size());
}

IRangeValue* CKxControllerBase::GetCurrentOutputParams(int channel)
{
    if (!ValidIndex(m_loadChannels, channel))
        return nullptr;
    return &m_loadChannels[static_cast<size_t>(channel)].currentParams;
}

const IRangeValue* CKxControllerBase::GetCurrentOutputParams(int channel) const
{
    if (!ValidIndex(m_loadChannels, channel))
        return nullptr;
    return &m_loadChannels[static_cast<size_t>(channel)].currentParams;
}

double CKxControllerBase::GetLoadCurrentMeasure(int channel) const
{
    if (!ValidIndex(m_loadChannels, channel))
        return 0.0;
    return m_loadChannels[static_cast<size_t>(channel)].loadCurrentMeasure;
}

double CKxControllerBase::GetLoadVoltageMeasure(int channel) const
{
    if (!ValidIndex(m_loadChannels, channel))
        return 0.0;
    return m_loadChannels[static_cast<size_t>(channel)].loadVoltageMeasure;
}

int CKxControllerBase::GetTriggerIndex(int channel) const
{
    // Uses -1 because 0 is a valid index, that of the first trigger input.
    if (!ValidIndex(m_loadChannels, channel))
        return -1;
    return m_loadChannels[static_cast<size_t>(channel)].trgInputIndex;
}

void CKxControllerBase::SetTriggerIndex(int channel, int trigger)
{
    // The index test covers the channel; the trigger number is stored as given and comes back
    // unchanged from GetTriggerIndex.
    if (ValidIndex(m_loadChannels, channel))
        m_loadChannels[static_cast<size_t>(channel)].trgInputIndex = trigger;
}

} // namespace kxlib

#include "moc_KxControllerBase.cpp"
