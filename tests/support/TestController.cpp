/*
 * A scripted controller for tests of the library, with helpers that run code on its worker thread.
 * The Com methods count their calls, pause as long as m_script says and return the scripted
 * results, partly on top of the base class's transaction handling. A device name travels from the
 * script to m_received when processing completes, and into the model in ComWaitForTransaction().
 * RunOnWorker() blocks until its function has run, PostToWorker() does not; controllers are
 * created and deleted through the former.
 */
#include "support/TestController.h"

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <mutex>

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
    // Created without a parent, since moveToThread() refuses an object that has one. Whoever asked
    // for the context must get it deleted.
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

// Returns a copy made under the lock, so a test may call it while the worker is serving triggers.
std::vector<int> CTestController::servedTriggers() const
{
    std::lock_guard<std::mutex> lock(m_servedMutex);
    return m_servedTriggers;
}

std::vector<double> CTestController::servedTriggerBudgets() const
{
    std::lock_guard<std::mutex> lock(m_servedMutex);
    return m_servedTriggerBudgets;
}

// The API object is itself the worker's QThread, so comparing pointers is enough. The flag is not
// cleared here, so one stray call stays visible. The cast is needed because ComIsConnected() is
// const.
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
    // Changes only after the pause, so the old state holds while the connection is being made.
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
    // The post-increment numbers the calls from 0. A scripted answer takes precedence over
    // m_connected.
    const int call = isConnectedCalls++;
    if (m_script.connectedAnswer)
        return m_script.connectedAnswer(call);
    return m_connected;
}

bool CTestController::ComBeginTransaction(Transaction transaction, QElapsedTimer* start,
                                          double maxWait)
{
    NoteThread();
    lastMaxWait = maxWait;
    ++beginCalls;
    Pause(m_script.beginSeconds);
    // A scripted failure leaves before the base class has begun a transaction, and m_received
    // keeps its old value.
    if (!m_script.beginResult)
        return false;
    kxlib::CKxControllerBase::ComBeginTransaction(transaction, start, maxWait);
    // Keeps the name of an earlier transaction from passing as the result of this one.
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
    // With processCallsToComplete at 3, a count of 2 returns false and leaves m_received alone; at
    // 3 the name is stored and the transaction is complete.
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
        // Calls the base class directly, so this abort does not count in abortCalls.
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
    // Raised on entry and lowered on exit: a second call that enters during the pause below makes
    // it 2 and marks the overlap.
    if (++triggersInFlight > 1)
        triggersOverlapped = true;
    Pause(m_script.triggerSeconds);
    {
        // Both lists grow under one lock, so entries with the same index belong to the same
        // trigger. The pause stays outside the lock, so readers are not held up by it.
        std::lock_guard<std::mutex> lock(m_servedMutex);
        m_servedTriggers.push_back(trigger);
        m_servedTriggerBudgets.push_back(maxWait);
    }
    --triggersInFlight;
    return m_script.triggerResult;
}

namespace {

// The job RunOnWorker hands to the worker. The hand-over goes through a
// std::mutex at both ends instead of a blocking queued call, whose semaphore
// the thread sanitizer cannot see: so what the caller did before the job is
// ordered before the job, and the job before what the caller does after it.
// The call posted to the worker carries no data of its own (it is a plain
// function): Qt builds the posted call after the caller's last write, and a
// capture read on the worker would look unordered to the sanitizer.
struct CWorkerJob
{
    std::mutex runMutex; // one job at a time
    std::mutex mutex;
    std::condition_variable changed;
    // Points to the caller's function, which stays valid because the caller waits for finished.
    const std::function<void()>* job = nullptr;
    bool posted = false;
    bool finished = false;
};

CWorkerJob& WorkerJob()
{
    // One slot serves the whole program, which is why callers have to take turns through runMutex.
    static CWorkerJob job;
    return job;
}

void RunPostedJob()
{
    CWorkerJob& slot = WorkerJob();
    std::unique_lock<std::mutex> lock(slot.mutex);
    // The worker may get here before the caller has set posted, and then waits for it.
    slot.changed.wait(lock, [&]() { return slot.posted; });
    const std::function<void()>* job = slot.job;
    lock.unlock();
    (*job)();
    lock.lock();
    slot.finished = true;
    slot.changed.notify_all();
}

} // namespace

void RunOnWorker(kxlib::CKxLibAPI* api, const std::function<void()>& fn)
{
    // On the worker itself, queueing and waiting would deadlock, as the thread would wait for its
    // own event loop. Running directly also lets a job call RunOnWorker() again without touching
    // runMutex.
    if (QThread::currentThread() == static_cast<QThread*>(api)) {
        fn();
        return;
    }
    CWorkerJob& slot = WorkerJob();
    std::lock_guard<std::mutex> run(slot.runMutex);
    {
        std::lock_guard<std::mutex> lock(slot.mutex);
        slot.job = &fn;
        // Both flags are reset before the call is queued; a finished left over from the previous
        // job would end the wait below too early.
        slot.posted = false;
        slot.finished = false;
    }
    QObject* context = WorkerContext(api);
    QMetaObject::invokeMethod(
        context, []() { RunPostedJob(); }, Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(slot.mutex);
    // Set only after invokeMethod() has returned, so the job cannot start before Qt is done with
    // the posted call. The wait below releases the mutex, which lets the worker take it.
    slot.posted = true;
    slot.changed.notify_all();
    slot.changed.wait(lock, [&]() { return slot.finished; });
    lock.unlock();
    // The context belongs to the worker thread, so its deletion is left to that thread's event
    // loop.
    context->deleteLater();
}

// Returns without waiting, so fn is copied into the posted call. Whatever fn refers to must live
// until the worker has run it.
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
    // Creation, connection state and listing form one job, so other work on the worker never meets
    // a half-prepared controller. Capturing by reference is fine because the call blocks.
    RunOnWorker(api, [&]() {
        controller = new CTestController(api, unique);
        controller->SetTestConnected(connected);
        api->Controllers().push_back(controller);
    });
    return controller;
}

CTestController* CreateUnlistedTestController(kxlib::CKxLibAPI* api, const std::string& unique)
{
    CTestController* controller = nullptr;
    RunOnWorker(api, [&]() { controller = new CTestController(api, unique); });
    return controller;
}

void DestroyOnWorker(kxlib::CKxLibAPI* api, CTestController* controller)
{
    // Nothing here takes the controller out of Controllers(), so this suits one from
    // CreateUnlistedTestController().
    RunOnWorker(api, [&]() { delete controller; });
}

} // namespace kxtest
