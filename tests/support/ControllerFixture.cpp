/*
 * Builds controllers of the text, serial and binary families directly, in the state discovery
 * would leave them in, and records the events they raise. The Add functions do all their
 * construction inside a lambda given to RunOnWorker() and append the controller to the API
 * object's list as one of the last steps. The lambda writes to a local of the caller, so the code
 * counts on RunOnWorker() returning only after the lambda has run. CEventLog is written on the
 * worker and read by the test, with a mutex around the list. StartLibrary() has to come before any
 * Add call and StopLibrary() after the last use of a controller.
 */
#include "support/ControllerFixture.h"

#include <QHostAddress>

#include <chrono>
#include <thread>
#include <unistd.h>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "api/TcpSocket.h"
#include "connection/SerialPort.h"
#include "discovery/ComFindItem.h"
#include "families/binary/KxControllerDRAVx.h"
#include "families/serial/KxControllerKXxBase.h"
#include "families/text/KxTextModels.h"
#include "support/TestController.h"

using namespace kxlib;

namespace kxtest {

namespace {

// The serial line every simulated serial controller uses.
const PortSettings kSerialSettings = {
    BAUD_9600, DATA_BITS_8, PARITY_NONE, STOP_BITS_1, FLOW_NONE, 0, 0};

// Picks the class by the model text. A "PELK4" takes its layout from its class, so the channel,
// supply and trigger counts and the limits in `setup` have no effect on it. Any text other than
// "PELK4" and "DRAVX" ends up as a CKxControllerPELKX, but still reaches SetModelType() unchanged.
CKxControllerBase* MakeModel(CKxLibAPI* api, IConnection* connection, const ControllerSetup& setup)
{
    CKxControllerBase* ctrl = nullptr;
    if (setup.model == "PELK4") {
        ctrl = new CKxControllerPELK4(api, connection);
    } else {
        if (setup.model == "DRAVX")
            ctrl = new CKxControllerDRAV1(api, connection);
        else
            ctrl = new CKxControllerPELKX(api, connection);
        ctrl->SetModelType(setup.model);
        ctrl->SetTrgChVolCounts(setup.channels, setup.supplies, setup.triggers);
        ctrl->SetControllerLimits(setup.continuousMaxCurrent, setup.pulseMaxCurrent,
                                  setup.minVoltage, setup.maxVoltage);
    }
    return ctrl;
}

// Common last part for text-family controllers, on the worker. Identity and versions are set
// before Init(), and the controller enters the list only once it is idle, so the list never holds
// a half-prepared one.
void Finish(CKxLibAPI* api, CKxControllerBase* ctrl, const ControllerSetup& setup)
{
    // The MAC text is read as hexadecimal, so "00A0B1C2D3E4" becomes 0xA0B1C2D3E4 before the API
    // object formats it; the serial number below keeps the text as given. Text that does not start
    // with a hex number makes std::stoull throw.
    ctrl->SetUniqueAddress(api->MACAddressToString(std::stoull(setup.mac, nullptr, 16)));
    ctrl->SetSerialNumber(setup.mac);
    ctrl->SetVersion(setup.firmware, setup.hardware);
    ctrl->SetUserDefinedName(setup.name);
    ctrl->Init();
    ctrl->ComSetState(CKxControllerBase::CS_IDLE);
    api->Controllers().push_back(ctrl);
}

} // namespace

// The connection parameters are set before Finish() because that call runs Init() and publishes
// the controller.
CKxControllerBase* AddTcpTextController(CKxLibAPI* api, const QString& address,
                                        const ControllerSetup& setup)
{
    CKxControllerBase* result = nullptr;
    RunOnWorker(api, [&]() {
        CKxControllerBase* ctrl =
            MakeModel(api, new CTcpSocket(QHostAddress(address), 30313), setup);
        // Found through the wildcard address: connectable whatever the subnet.
        ctrl->SetSocketAddress(QHostAddress(QStringLiteral("0.0.0.0")));
        ctrl->SetConnectionParams(CT_ETHERNET, {address.toStdString(), "255.0.0.0", "PERSISTENT"});
        Finish(api, ctrl, setup);
        result = ctrl;
    });
    return result;
}

CKxControllerBase* AddSerialTextController(CKxLibAPI* api, const QString& port,
                                           const ControllerSetup& setup)
{
    CKxControllerBase* result = nullptr;
    RunOnWorker(api, [&]() {
        CKxControllerBase* ctrl = MakeModel(api, new CSerialPort(port, kSerialSettings), setup);
        ctrl->SetConnectionParams(CT_SERIAL, {port.toStdString()});
        Finish(api, ctrl, setup);
        result = ctrl;
    });
    return result;
}

// Any model other than "KX6" gives a KX1. Finish() is not used here: no MAC address, version or
// name is set, since a ControllerSetup plays no part in this family.
CKxControllerBase* AddSerialKxController(CKxLibAPI* api, const QString& port, const QString& model)
{
    CKxControllerBase* result = nullptr;
    RunOnWorker(api, [&]() {
        CSerialPort* serial = new CSerialPort(port, kSerialSettings);
        CKxControllerBase* ctrl = nullptr;
        if (model == QLatin1String("KX6"))
            ctrl = new CKxControllerKX6(api, serial);
        else
            ctrl = new CKxControllerKX1(api, serial);
        ctrl->Init();
        ctrl->SetConnectionParams(CT_SERIAL, {port.toStdString()});
        ctrl->ComSetState(CKxControllerBase::CS_IDLE);
        api->Controllers().push_back(ctrl);
        result = ctrl;
    });
    return result;
}

// The IP address is not set here; AddTcpBinaryController() fills it in. Serial number and MAC
// address differ by one in the last digit, so a test that compares them notices when the two are
// swapped.
DISCOVERY_PARAMS BinarySimRecord()
{
    DISCOVERY_PARAMS r;
    r.model = "DRAV2";
    r.firmwareVersion = "1.2.3.4";
    r.fsblVersion = "0.9.0.2";
    r.hardwareVersion = "2.0.0.1";
    r.formatVersion = "1.1.0.4";
    r.serialNumber = 0x001A2B3C4D5EULL;
    r.macAddress = 0x001A2B3C4D5FULL;
    r.userDefinedName = "sim-controller";
    // The first octet sits in the top byte, the same order in which QHostAddress::toIPv4Address()
    // returns the address.
    r.ipMask = 0xFF000000u;
    r.supplyCount = 1;
    r.channelCount = 2;
    r.triggerCount = 2;
    r.continuousMaxCurrent = 1.5;
    r.pulseMaxCurrent = 10.0;
    r.minVoltage = 5.0;
    r.maxVoltage = 48.0;
    r.inputPowerLimit = 250.0;
    r.tempLimit = 70.0;
    return r;
}

namespace {

// Creates the controller on `item.connection` and hands it to the API object
// as discovery does. Runs on the worker.
CKxControllerDRAVx* AddBinary(CKxLibAPI* api, ComFindItem& item, const DISCOVERY_PARAMS& record,
                              _ConnectionType type)
{
    auto* c = new CKxControllerDRAVx(api, item.connection, record.supplyCount, record.channelCount,
                                     record.triggerCount);
    // SetControllerParams() is given the item and not the controller, so the item has to point to
    // the controller before that call.
    item.controller = c;
    if (type == CT_ETHERNET) // found through the wildcard address
        c->SetSocketAddress(QHostAddress(QStringLiteral("0.0.0.0")));
    api->SetControllerParams(item, record, type);
    api->Controllers().push_back(c);
    return c;
}

} // namespace

CKxControllerDRAVx* AddTcpBinaryController(CKxLibAPI* api, const QString& address,
                                           DISCOVERY_PARAMS record)
{
    record.ipAddress = QHostAddress(address).toIPv4Address();
    CKxControllerDRAVx* result = nullptr;
    RunOnWorker(api, [&]() {
        ComFindItem item;
        item.connection = new CTcpSocket(QHostAddress(address), 30313);
        // The MAC address in 12 hex digits, as the discovery answer gives it.
        item.address =
            QStringLiteral("%1").arg(record.macAddress, 12, 16, QLatin1Char('0')).toUpper();
        result = AddBinary(api, item, record, CT_ETHERNET);
    });
    return result;
}

// Here the port name takes the place of the MAC text as the item's address, and CT_SERIAL makes
// AddBinary() leave the socket address alone.
CKxControllerDRAVx* AddSerialBinaryController(CKxLibAPI* api, const QString& port,
                                              const DISCOVERY_PARAMS& record)
{
    CKxControllerDRAVx* result = nullptr;
    RunOnWorker(api, [&]() {
        ComFindItem item;
        item.connection = new CSerialPort(port, kSerialSettings);
        item.address = port;
        result = AddBinary(api, item, record, CT_SERIAL);
    });
    return result;
}

void CEventLog::OnConnect(IKxController* controller)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({KXLIB_EVENT_CONNECT, controller, {}});
}

void CEventLog::OnDisconnect(IKxController* controller)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back({KXLIB_EVENT_DISCONNECT, controller, {}});
}

// The inner block releases the mutex before the hook runs. std::mutex is not recursive, so a hook
// that calls Events() or Clear() would otherwise deadlock. The mutex does not cover onLog itself:
// set it before log events can arrive.
void CEventLog::OnLog(IKxController* controller, _EventMessage message)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({KXLIB_EVENT_LOG, controller, message});
    }
    if (onLog)
        onLog(controller);
}

// Returns a copy, so callers can walk the list while the worker goes on appending.
std::vector<CEventLog::Event> CEventLog::Events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

void CEventLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
}

// Each pass scans the whole log from its start, so an event recorded before the call also matches;
// call Clear() first to wait for a new one. The time is checked after the scan, which means that
// even 0 seconds gives one look. `match` runs on a copy, without the lock held.
bool CEventLog::WaitFor(const std::function<bool(const Event&)>& match, double seconds) const
{
    const auto end = std::chrono::steady_clock::now()
                     + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (;;) {
        for (const Event& e : Events()) {
            if (match(e))
                return true;
        }
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

CKxLibAPI* StartLibrary(CEventLog& events, double budget)
{
    InitKxLibAPI();
    CKxLibAPI* api = s_api;
    if (api == nullptr)
        return nullptr;
    api->RegisterCallback(&events);
    api->SetOperationTimeout(budget);
    return api;
}

// Unregistering comes first, so events raised while the library shuts down no longer reach
// `events`. A null `api` is accepted, which lets a test call this after a failed start.
void StopLibrary(CKxLibAPI* api, CEventLog& events)
{
    if (api == nullptr)
        return;
    api->UnregisterCallback(&events);
    ExitKxLibAPI();
}

} // namespace kxtest
