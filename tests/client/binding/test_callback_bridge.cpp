// The callback bridge: library events raised on the worker thread arrive as
// Qt signals on the GUI thread, once each, in order, with their texts copied;
// the trampoline drops what it cannot deliver.
#include <QtTest>

#include <QThread>

#include "binding/CallbackEventHandler.h"
#include "support/LoopbackRange.h"
#include "support/SimulatedControllers.h"

using namespace kxlib;
using namespace kxclienttest;
using kxtest::UniqueLoopbackAddress;

namespace {

struct Received
{
    QString kind; // "connect", "disconnect" or "log"
    void* device;
    EventMessage message;
    bool onGuiThread;
};

// Records every signal of the bridge, with the thread it arrived on.
class CRecorder : public QObject
{
    Q_OBJECT
public:
    explicit CRecorder(CCallbackEventHandler& bridge)
    {
        connect(&bridge, &CCallbackEventHandler::Connect, this, &CRecorder::OnConnect);
        connect(&bridge, &CCallbackEventHandler::Disconnect, this, &CRecorder::OnDisconnect);
        connect(&bridge, &CCallbackEventHandler::LogEventMessage, this, &CRecorder::OnLog);
    }
    QList<Received> events;

    int Count(const QString& kind, void* device) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const Received& r) {
            return r.kind == kind && r.device == device;
        }));
    }

private slots:
    void OnConnect(kxlib::IKxController device) { Add("connect", device, EventMessage()); }
    void OnDisconnect(kxlib::IKxController device) { Add("disconnect", device, EventMessage()); }
    void OnLog(kxlib::IKxController device, kxlib::EventMessage message)
    {
        Add("log", device, message);
    }

private:
    void Add(const QString& kind, IKxController device, const EventMessage& message)
    {
        events.append(
            {kind, static_cast<void*>(device), message, QThread::currentThread() == thread()});
    }
};

// A second interface, to show that only the registered one may unregister.
class COtherEvents : public ICallbackEvent
{};

} // namespace

class TestCallbackBridge : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void workerEventsReachTheGuiThreadInOrder();
    void trampolineDropsWhatItCannotDeliver();
    void registrationRules();

private:
    IKxLibAPI m_api;
};

void TestCallbackBridge::initTestCase()
{
    RegisterEventMetaTypes();
    m_api = kxclienttest::StartLibrary(3.0);
    QVERIFY(m_api);
}

void TestCallbackBridge::cleanupTestCase()
{
    ExitKxLibAPI();
}

void TestCallbackBridge::workerEventsReachTheGuiThreadInOrder()
{
    CCallbackEventHandler bridge;
    CRecorder recorder(bridge);
    QVERIFY(m_api->RegisterCallback(bridge.GetHandler()));

    kxtest::CSimulatorProcess sim;
    const QString address = UniqueLoopbackAddress(7);
    QVERIFY(StartTextController(sim, address));
    IKxController ctrl = FindAndRead(m_api, 7, 7, address);
    QVERIFY(ctrl);
    QVERIFY(ctrl->IsConnected());
    QCoreApplication::processEvents();
    QCOMPARE(recorder.Count("disconnect", ctrl), 0);

    // Ending the TCP connection raises "Connection timeout." and then the
    // disconnect event, both on the worker thread.
    const int before = recorder.events.size();
    ctrl->Disconnect();
    QTRY_COMPARE(recorder.Count("disconnect", ctrl), 1);
    QTest::qWait(200);
    QCOMPARE(recorder.Count("disconnect", ctrl), 1);

    const QList<Received> tail = recorder.events.mid(before);
    int timeoutLog = -1;
    int disconnect = -1;
    for (int i = 0; i < tail.size(); ++i) {
        QVERIFY2(tail[i].onGuiThread, qPrintable(tail[i].kind));
        if (tail[i].kind == "log" && tail[i].message.message == "Connection timeout.") {
            QCOMPARE(timeoutLog, -1); // once
            timeoutLog = i;
            QCOMPARE(tail[i].device, static_cast<void*>(ctrl));
            QCOMPARE(QString::fromStdString(tail[i].message.source), QString("KxLibAPI"));
            QCOMPARE(tail[i].message.code, 0u);
            QCOMPARE(tail[i].message.priority, 1u);
            QVERIFY(tail[i].message.time != 0);
        }
        if (tail[i].kind == "disconnect")
            disconnect = i;
    }
    QVERIFY(timeoutLog >= 0);
    QVERIFY(timeoutLog < disconnect);
    QCOMPARE(recorder.Count("connect", ctrl), 0); // the library never raises it

    QVERIFY(m_api->UnregisterCallback(bridge.GetHandler()));
}

void TestCallbackBridge::trampolineDropsWhatItCannotDeliver()
{
    CCallbackEventHandler bridge;
    CRecorder recorder(bridge);
    QVERIFY(m_api->RegisterCallback(bridge.GetHandler()));
    int object = 0;
    void* device = &object;

    // An API handle nobody registered for: dropped.
    int otherApi = 0;
    _kxlib_CallbackInfo info{1, 5, 2, 7, "text", "source"};
    CallbackEvent_Function(&otherApi, device, KXLIB_EVENT_LOG, &info);
    QCOMPARE(recorder.events.size(), 0);

    // A log event without its record: dropped.
    CallbackEvent_Function(m_api, device, KXLIB_EVENT_LOG, nullptr);
    QCOMPARE(recorder.events.size(), 0);

    // NULL texts become empty texts; the time keeps its low 32 bits.
    _kxlib_CallbackInfo bare{1, (int64_t(1) << 32) + 5, 3, 9, nullptr, nullptr};
    CallbackEvent_Function(m_api, device, KXLIB_EVENT_LOG, &bare);
    QCOMPARE(recorder.events.size(), 1);
    QCOMPARE(recorder.events[0].device, device);
    QVERIFY(recorder.events[0].message.message.empty());
    QVERIFY(recorder.events[0].message.source.empty());
    QCOMPARE(recorder.events[0].message.time, 5u);
    QCOMPARE(recorder.events[0].message.type, 3u);
    QCOMPARE(recorder.events[0].message.code, 9u);

    // The texts are copies: changing the record afterwards changes nothing.
    char text[] = "first";
    _kxlib_CallbackInfo owned{1, 6, 0, 0, text, "src"};
    CallbackEvent_Function(m_api, device, KXLIB_EVENT_LOG, &owned);
    text[0] = 'X';
    QCOMPARE(QString::fromStdString(recorder.events[1].message.message), QString("first"));

    // Connect and disconnect codes carry the device only.
    CallbackEvent_Function(m_api, device, KXLIB_EVENT_CONNECT, nullptr);
    CallbackEvent_Function(m_api, device, KXLIB_EVENT_DISCONNECT, nullptr);
    QCOMPARE(recorder.Count("connect", device), 1);
    QCOMPARE(recorder.Count("disconnect", device), 1);

    QVERIFY(m_api->UnregisterCallback(bridge.GetHandler()));
    CallbackEvent_Function(m_api, device, KXLIB_EVENT_DISCONNECT, nullptr);
    QCOMPARE(recorder.Count("disconnect", device), 1);
}

void TestCallbackBridge::registrationRules()
{
    CCallbackEventHandler bridge;
    CRecorder recorder(bridge);
    COtherEvents other;
    QVERIFY(m_api->RegisterCallback(bridge.GetHandler()));
    // At most one interface per API handle.
    QVERIFY(!m_api->RegisterCallback(&other));
    QVERIFY(!m_api->RegisterCallback(bridge.GetHandler()));
    // Only the registered interface unregisters; the registration stays.
    QVERIFY(!m_api->UnregisterCallback(&other));
    int object = 0;
    CallbackEvent_Function(m_api, &object, KXLIB_EVENT_DISCONNECT, nullptr);
    QCOMPARE(recorder.Count("disconnect", &object), 1);
    QVERIFY(m_api->UnregisterCallback(bridge.GetHandler()));
    QVERIFY(!m_api->UnregisterCallback(bridge.GetHandler()));
    // Unregistered, a new registration is accepted again.
    QVERIFY(m_api->RegisterCallback(&other));
    QVERIFY(m_api->UnregisterCallback(&other));
}

QTEST_GUILESS_MAIN(TestCallbackBridge)
#include "test_callback_bridge.moc"
