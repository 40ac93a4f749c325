#include "support/TestController.h"

#include <QMetaObject>
#include <QObject>

#include "api/KxLibAPI.h"

namespace kxtest {

namespace {

void Pause(double seconds)
{
    kxlib::CKxLibAPI::sleep(seconds);
}

// A context object living on the worker thread, for queued calls there.
QObject* WorkerContext(kxlib::CKxLibAPI* api)
{
    QObject* context = new QObject();
    context->moveToThread(api);
    return context;
}

} // namespace

CTestController::CTestController(kxlib::CKxLibAPI* api, const std::string& unique)
    : kxlib::CKxControllerBase(api, nullptr), m_api(api)
{
    SetUniqueAddress(unique);
    SetModelType("TESTMODEL");
    SetSerialNumber("SN-0001");
    SetTestConnection(CT_SERIAL, {"ttyTEST0"}, true);
}

void CTestController::SetTestConnection(_ConnectionType type,
                                        const std::vector<std::string>& params, bool connectable)
{
    m_connectionType = type;
    m_connectionParams = params;
    m_connectable = connectable;
}

std::vector<int> CTestController::servedTriggers() const
{
    std::lock_guard<std::mutex> lock(m_servedMutex);
    return m_servedTriggers;
}

void CTestController::NoteThread() const
{
    if (QThread::currentThread() != static_cast<QThread*>(m_api))
        const_cast<CTestController*>(this)->ranOffWorker = true;
}

bool CTestController::ComChangeConnectionParams(QElapsedTimer*, double maxWait)
{
    NoteThread();
    lastMaxWait = maxWait;
    ++changeParamsCalls;
    return m_script.changeParamsResult;
}

bool CTestController::ComConnect(QElapsedTimer*, double maxWait)
{
    NoteThread();
    lastMaxWait = maxWait;
    ++connectCalls;
    Pause(m_script.connectSeconds);
    m_connected = m_script.connectResult;
    return m_script.connectResult;
}

void CTestController::ComDisconnect(QElapsedTimer*, double)
{
    NoteThread();
    ++disconnectCalls;
    m_connected = false;
}

bool CTestController::ComIsConnected(QElapsedTimer*, double) const
{
    NoteThread();
    return m_connected;
}

bool CTestController::ComBeginTransaction(Transaction transaction, QElapsedTimer* start,
                                          double maxWait)
{
    NoteThread();
    lastMaxWait = maxWait;
    ++beginCalls;
    Pause(m_script.beginSeconds);
    if (!m_script.beginResult)
        return false;
    kxlib::CKxControllerBase::ComBeginTransaction(transaction, start, maxWait);
    m_received.clear();
    if (!m_script.serialAfterBegin.empty())
        SetSerialNumber(m_script.serialAfterBegin);
    return true;
}

bool CTestController::ComProcessTransaction(QElapsedTimer* start, double maxWait)
{
    NoteThread();
    ++processCalls;
    Pause(m_script.processSeconds);
    kxlib::CKxControllerBase::ComProcessTransaction(start, maxWait);
    if (GetProcessCallCount() < m_script.processCallsToComplete)
        return false;
    m_received = m_script.deviceName;
    return true;
}

bool CTestController::ComProcessIdle(QElapsedTimer*, double)
{
    NoteThread();
    ++processIdleCalls;
    Pause(m_script.processIdleSeconds);
    return true;
}

bool CTestController::ComWaitForTransaction(QElapsedTimer* start, double maxWait)
{
    NoteThread();
    lastMaxWait = maxWait;
    ++waitCalls;
    if (!m_script.waitResult) {
        kxlib::CKxControllerBase::ComAbortTransaction();
        return false;
    }
    // Like a family: convert what was received into the model, then end.
    SetUserDefinedName(m_received);
    return kxlib::CKxControllerBase::ComWaitForTransaction(start, maxWait);
}

void CTestController::ComAbortTransaction()
{
    NoteThread();
    ++abortCalls;
    kxlib::CKxControllerBase::ComAbortTransaction();
}

bool CTestController::ComSendSoftwareTrigger(int trigger, QElapsedTimer*, double maxWait)
{
    NoteThread();
    lastMaxWait = maxWait;
    ++triggerCalls;
    if (++triggersInFlight > 1)
        triggersOverlapped = true;
    Pause(m_script.triggerSeconds);
    {
        std::lock_guard<std::mutex> lock(m_servedMutex);
        m_servedTriggers.push_back(trigger);
    }
    --triggersInFlight;
    return m_script.triggerResult;
}

void RunOnWorker(kxlib::CKxLibAPI* api, const std::function<void()>& fn)
{
    QObject* context = WorkerContext(api);
    QMetaObject::invokeMethod(
        context,
        [&fn, context]() {
            fn();
            context->deleteLater();
        },
        Qt::BlockingQueuedConnection);
}

void PostToWorker(kxlib::CKxLibAPI* api, const std::function<void()>& fn)
{
    QObject* context = WorkerContext(api);
    QMetaObject::invokeMethod(
        context,
        [fn, context]() {
            fn();
            context->deleteLater();
        },
        Qt::QueuedConnection);
}

CTestController* AddTestController(kxlib::CKxLibAPI* api, const std::string& unique, bool connected)
{
    CTestController* controller = nullptr;
    RunOnWorker(api, [&]() {
        controller = new CTestController(api, unique);
        controller->SetTestConnected(connected);
        api->Controllers().push_back(controller);
    });
    return controller;
}

} // namespace kxtest
