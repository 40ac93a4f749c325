#ifndef KXTEST_CONTROLLERFIXTURE_H
#define KXTEST_CONTROLLERFIXTURE_H

#include <QString>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api/EventMessage.h"
#include "families/binary/DiscoveryRecord.h"
#include "support/LoopbackRange.h"

namespace kxlib {
class CKxLibAPI;
class CKxControllerBase;
class CKxControllerDRAVx;
class IKxController;
} // namespace kxlib

namespace kxtest {

// What discovery would tell a controller before it is handed to the host.
struct ControllerSetup
{
    std::string model = "PELKX"; // "PELKX", "PELK4" or "DRAVX"
    int channels = 4;
    int supplies = 1;
    int triggers = 2;
    double continuousMaxCurrent = 0.57;
    double pulseMaxCurrent = 8.0;
    double minVoltage = 24.0;
    double maxVoltage = 200.0;
    std::string firmware = "1.3";
    std::string hardware = "1.0";
    std::string mac = "00A0B1C2D3E4";
    std::string name = "Sim line 1";
};

// Creates a text-family controller on the worker thread, on a TCP connection
// to address:30313 (not connected yet), sets it up as discovery would and
// appends it to the API object's controller list. The API object owns it.
kxlib::CKxControllerBase* AddTcpTextController(kxlib::CKxLibAPI* api, const QString& address,
                                               const ControllerSetup& setup = ControllerSetup());
// The same on a serial port (a pseudo-terminal path in tests).
kxlib::CKxControllerBase* AddSerialTextController(kxlib::CKxLibAPI* api, const QString& port,
                                                  const ControllerSetup& setup = ControllerSetup());

// What discovery reads from the binary-family simulator in its default
// identity: a DRAV2 with 1 supply, 2 channels and 2 triggers, named
// "sim-controller", network mask 255.0.0.0, no address.
kxlib::DISCOVERY_PARAMS BinarySimRecord();

// Creates a binary-family controller on the worker thread, on a TCP
// connection to address:30313 (not connected yet), sets it up from `record`
// (with `address` as its IP address) as the binary discovery phase would, and
// appends it to the API object's controller list. The API object owns it.
kxlib::CKxControllerDRAVx* AddTcpBinaryController(kxlib::CKxLibAPI* api, const QString& address,
                                                  kxlib::DISCOVERY_PARAMS record);
// The same on a serial port (a pseudo-terminal path in tests); `record` is
// taken as it is.
kxlib::CKxControllerDRAVx* AddSerialBinaryController(kxlib::CKxLibAPI* api, const QString& port,
                                                     const kxlib::DISCOVERY_PARAMS& record);

// Creates a serial-family controller (model "KX1" or "KX6") on the worker
// thread as discovery leaves one found on a serial port: its port closed, the
// port name as the only connection parameter. The API object owns it.
kxlib::CKxControllerBase* AddSerialKxController(kxlib::CKxLibAPI* api, const QString& port,
                                                const QString& model);

// Records the events the library raises (callback runs on the worker).
class CEventLog final : public kxlib::ICallbackEvent
{
public:
    struct Event
    {
        int code; // KXLIB_EVENT_*
        kxlib::IKxController* controller;
        _EventMessage message;
    };

    void OnConnect(kxlib::IKxController* controller) override;
    void OnDisconnect(kxlib::IKxController* controller) override;
    void OnLog(kxlib::IKxController* controller, _EventMessage message) override;

    std::vector<Event> Events() const;
    void Clear();
    // Polls until an event matching `match` was recorded or the time ran out.
    bool WaitFor(const std::function<bool(const Event&)>& match, double seconds) const;

    // When set, runs after each log event is recorded, inside the callback
    // (on the worker thread).
    std::function<void(kxlib::IKxController*)> onLog;

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

// Starts the library for one test, with `events` registered for its
// callbacks and an operation budget of `budget` seconds. Returns the API
// object, null when the library did not start.
kxlib::CKxLibAPI* StartLibrary(CEventLog& events, double budget);
// Unregisters `events` and ends the library; nothing when `api` is null.
void StopLibrary(kxlib::CKxLibAPI* api, CEventLog& events);

// A loopback address of its own for this test process, so that parallel
// test programs can each run a simulated controller on port 30313.

} // namespace kxtest

#endif
