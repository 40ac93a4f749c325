/*
 * Drives the library from host threads against a scripted CTestController whose counters show
 * which device operations really ran. A request passes a pre-check in the calling thread, then
 * queues for the worker, which runs the device operation, unless the time ran out in the queue,
 * and releases the caller. The tests therefore look at two things: the status the caller gets, and
 * whether the device was touched at all. The fixture starts the library before a test and ends it
 * afterwards, and Barrier makes sure that late events are in before they are read. Timing checks
 * leave margins around the scripted delays.
 */
#include <algorithm>
// The request channel between host threads and the worker: operation
// statuses, pre-checks, time budgets, ordering, the process timer and the
// events raised on the way. Search requests are tested in
// test_search_requests_ns.cpp, where they cannot reach the machine's ports
// and networks.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "support/ControllerFixture.h"
#include "support/TestController.h"
#include "support/Timing.h"

using kxlib::CKxControllerBase;
using kxlib::CKxLibAPI;
using kxlib::IKxController;
using kxtest::CEventLog;
using kxtest::CTestController;
using kxtest::Seconds;
using kxtest::WaitUntil;

namespace {

class RequestChannel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);
        ctrl = kxtest::AddTestController(api, "TEST-1");
    }
    void TearDown() override
    {
        // ctrl is still null when SetUp stopped at its assertion. The flag is read first because
        // ExitKxLibAPI ends the library that ctrl was added to.
        if (ctrl != nullptr) {
            EXPECT_FALSE(ctrl->ranOffWorker) << "a device operation ran off the worker thread";
        }
        kxlib::ExitKxLibAPI();
    }

    // Any request is served only after every earlier slot, including the
    // events it raised after releasing its caller.
    void Barrier() { api->IsConnected(ctrl); }

    CKxLibAPI* api = nullptr;
    CTestController* ctrl = nullptr;
};

// --- Operation statuses ------------------------------------------------------

TEST_F(RequestChannel, EveryRequestReportsItsStatus)
{
    // One row of the table: arrange brings the controller into a state, act makes the request and
    // returns its status, check looks at what reached the device. The order matters, as check
    // reads counters that act has raised.
    struct Case
    {
        const char* name;
        std::function<void(CKxLibAPI*, CTestController*)> arrange;
        std::function<bool(CKxLibAPI*, CTestController*)> act;
        bool expected;
        std::function<void(CTestController*)> check;
    };
    auto connected = [](CKxLibAPI*, CTestController* c) { c->SetTestConnected(true); };
    auto begun = [](CKxLibAPI* a, CTestController* c) {
        c->SetTestConnected(true);
        ASSERT_TRUE(a->BeginTransaction(c, TR_READ_ALL));
    };
    auto none = [](CKxLibAPI*, CTestController*) {};
    auto nothing = [](CTestController*) {};

    const std::vector<Case> cases = {
        {"connect succeeds", none, [](CKxLibAPI* a, CTestController* c) { return a->Connect(c); },
         true, [](CTestController* c) { EXPECT_EQ(c->connectCalls, 1); }},
        {"connect fails", [](CKxLibAPI*, CTestController* c) { c->script().connectResult = false; },
         [](CKxLibAPI* a, CTestController* c) { return a->Connect(c); }, false,
         [](CTestController* c) { EXPECT_EQ(c->connectCalls, 1); }},
        {"connect while connected", connected,
         [](CKxLibAPI* a, CTestController* c) { return a->Connect(c); }, true,
         [](CTestController* c) { EXPECT_EQ(c->connectCalls, 0); }},
        {"is connected", connected,
         [](CKxLibAPI* a, CTestController* c) { return a->IsConnected(c); }, true, nothing},
        {"is not connected", none,
         [](CKxLibAPI* a, CTestController* c) { return a->IsConnected(c); }, false, nothing},
        {"disconnect", connected,
         [](CKxLibAPI* a, CTestController* c) {
             // Disconnect gives no status, so the connection is asked for afterwards. The count is
             // checked with at least 1 because the process timer also disconnects unconnected
             // controllers.
             a->Disconnect(c);
             return a->IsConnected(c);
         },
         false, [](CTestController* c) { EXPECT_GE(c->disconnectCalls, 1); }},
        {"change params of a connected controller", connected,
         [](CKxLibAPI* a, CTestController* c) { return a->ChangeConnectionParams(c); }, false,
         [](CTestController* c) { EXPECT_EQ(c->changeParamsCalls, 0); }},
        {"change params succeeds", none,
         [](CKxLibAPI* a, CTestController* c) { return a->ChangeConnectionParams(c); }, true,
         [](CTestController* c) { EXPECT_EQ(c->changeParamsCalls, 1); }},
        {"change params fails",
         [](CKxLibAPI*, CTestController* c) { c->script().changeParamsResult = false; },
         [](CKxLibAPI* a, CTestController* c) { return a->ChangeConnectionParams(c); }, false,
         nothing},
        {"begin while not connected", none,
         [](CKxLibAPI* a, CTestController* c) { return a->BeginTransaction(c, TR_READ_ALL); },
         false, [](CTestController* c) { EXPECT_EQ(c->beginCalls, 0); }},
        {"begin refused by the device",
         [](CKxLibAPI*, CTestController* c) {
             // The controller is connected, so the request gets past the connection check and the
             // refusal comes from the device itself.
             c->SetTestConnected(true);
             c->script().beginResult = false;
         },
         [](CKxLibAPI* a, CTestController* c) { return a->BeginTransaction(c, TR_READ_ALL); },
         false,
         [](CTestController* c) {
             // A refused begin has to be undone: one abort, no transaction set and an idle state,
             // or the next begin would be refused by the pre-check.
             EXPECT_EQ(c->abortCalls, 1);
             EXPECT_EQ(c->GetTransaction(), TR_NONE);
             EXPECT_EQ(c->ComGetState(), CKxControllerBase::CS_IDLE);
         }},
        {"begin succeeds", connected,
         [](CKxLibAPI* a, CTestController* c) { return a->BeginTransaction(c, TR_READ_PARAMS); },
         true,
         [](CTestController* c) {
             // The transaction stays set after the begin returns, even once the device is done; it
             // ends with a wait, an abort or a time-out.
             EXPECT_EQ(c->GetTransaction(), TR_READ_PARAMS);
             EXPECT_NE(c->ComGetState(), CKxControllerBase::CS_IDLE);
         }},
        {"wait collects the transaction", begun,
         [](CKxLibAPI* a, CTestController* c) { return a->WaitForTransaction(c); }, true,
         [](CTestController* c) {
             EXPECT_EQ(c->GetUserDefinedName(), "device-name");
             EXPECT_EQ(c->GetTransaction(), TR_NONE);
             EXPECT_EQ(c->ComGetState(), CKxControllerBase::CS_IDLE);
         }},
        {"wait fails to apply",
         [](CKxLibAPI* a, CTestController* c) {
             c->SetTestConnected(true);
             c->script().waitResult = false;
             ASSERT_TRUE(a->BeginTransaction(c, TR_READ_ALL));
         },
         [](CKxLibAPI* a, CTestController* c) { return a->WaitForTransaction(c); }, false,
         [](CTestController* c) { EXPECT_EQ(c->ComGetState(), CKxControllerBase::CS_IDLE); }},
        {"wait after the link dropped",
         [](CKxLibAPI* a, CTestController* c) {
             c->SetTestConnected(true);
             ASSERT_TRUE(a->BeginTransaction(c, TR_READ_ALL));
             // Dropped after the begin, so the transaction is set but the link is gone; the
             // request must fail without calling the device's own wait.
             c->SetTestConnected(false);
         },
         [](CKxLibAPI* a, CTestController* c) { return a->WaitForTransaction(c); }, false,
         [](CTestController* c) { EXPECT_EQ(c->waitCalls, 0); }},
        {"trigger succeeds", connected,
         [](CKxLibAPI* a, CTestController* c) { return a->SendSoftwareTrigger(c, 2); }, true,
         [](CTestController* c) { EXPECT_EQ(c->servedTriggers(), std::vector<int>{2}); }},
        {"trigger fails",
         [](CKxLibAPI*, CTestController* c) {
             c->SetTestConnected(true);
             c->script().triggerResult = false;
         },
         [](CKxLibAPI* a, CTestController* c) { return a->SendSoftwareTrigger(c, 0); }, false,
         [](CTestController* c) { EXPECT_EQ(c->triggerCalls, 1); }},
        {"trigger while not connected", none,
         [](CKxLibAPI* a, CTestController* c) { return a->SendSoftwareTrigger(c, 0); }, false,
         [](CTestController* c) { EXPECT_EQ(c->triggerCalls, 0); }},
    };

    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller per case keeps the counters at zero and the state untouched by earlier
        // cases; the names run CASE-0, CASE-1 and so on.
        CTestController* controller =
            kxtest::AddTestController(api, "CASE-" + std::to_string(index++));
        c.arrange(api, controller);
        EXPECT_EQ(c.act(api, controller), c.expected);
        c.check(controller);
        EXPECT_FALSE(controller->ranOffWorker);
    }
}

TEST_F(RequestChannel, AbortEndsARunningTransaction)
{
    ctrl->SetTestConnected(true);
    // At one process call per 50 ms timer tick a million calls take about 50000 s, so the
    // transaction is still running when the abort comes.
    ctrl->script().processCallsToComplete = 1000000;
    ASSERT_TRUE(api->BeginTransaction(ctrl, TR_READ_ALL));
    api->AbortTransaction(ctrl);
    EXPECT_EQ(ctrl->abortCalls, 1);
    EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
    EXPECT_EQ(ctrl->ComGetState(), CKxControllerBase::CS_IDLE);
    // A new transaction can begin at once.
    EXPECT_TRUE(api->BeginTransaction(ctrl, TR_READ_ALL));
}

// --- Pre-checks ----------------------------------------------------------------

TEST_F(RequestChannel, PreChecksRefuseWithoutWaitingForTheRunningRequest)
{
    CTestController* busy = kxtest::AddTestController(api, "BUSY");
    CTestController* inTransaction = kxtest::AddTestController(api, "IN-TR", true);
    CTestController* idle = kxtest::AddTestController(api, "IDLE", true);
    inTransaction->script().processCallsToComplete = 1000000;
    // Begun before the channel is taken, since a begin needs the worker and would otherwise wait
    // for the 2 s connect.
    ASSERT_TRUE(api->BeginTransaction(inTransaction, TR_READ_ALL));

    // Another host thread holds the channel for 2 s; a refusal that waited
    // for it would take most of that.
    busy->script().connectSeconds = 2.0;
    std::atomic<bool> busyDone{false};
    std::thread holder([&]() {
        api->Connect(busy);
        busyDone = true;
    });
    // The count rises once the worker is inside the connect. Before that the channel might still
    // be free, and the refusals would prove nothing.
    ASSERT_TRUE(WaitUntil([&]() { return busy->connectCalls == 1; }, 2.0));

    struct Refusal
    {
        const char* name;
        std::function<bool()> act;
    };
    const std::vector<Refusal> refusals = {
        {"begin while a transaction is set",
         [&]() { return api->BeginTransaction(inTransaction, TR_READ_PARAMS); }},
        {"begin of a type not offered", [&]() { return api->BeginTransaction(idle, TR_RAW_SEND); }},
        {"begin of no type", [&]() { return api->BeginTransaction(idle, TR_NONE); }},
        {"wait without a transaction", [&]() { return api->WaitForTransaction(idle); }},
        {"abort without a transaction",
         [&]() {
             // AbortTransaction gives no status, so false is returned for it; the time taken and
             // the abort count below are the real checks.
             api->AbortTransaction(idle);
             return false;
         }},
        {"trigger while a transaction is set",
         [&]() { return api->SendSoftwareTrigger(inTransaction, 0); }},
    };
    for (const Refusal& refusal : refusals) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(refusal.act()) << refusal.name;
        EXPECT_LT(Seconds(timer), 0.5) << refusal.name;
    }
    EXPECT_FALSE(busyDone) << "the refusals must have been answered while the channel was held";
    holder.join();

    // The refused begin asked for TR_READ_PARAMS and must not have replaced the type that is
    // running.
    EXPECT_EQ(inTransaction->GetTransaction(), TR_READ_ALL);
    EXPECT_EQ(inTransaction->triggerCalls, 0);
    EXPECT_EQ(idle->beginCalls, 0);
    EXPECT_EQ(idle->abortCalls, 0);
    EXPECT_EQ(idle->waitCalls, 0);
}

// --- Time budgets ----------------------------------------------------------------

TEST_F(RequestChannel, BudgetGivenToTheDevice)
{
    ctrl->SetTestConnected(true);
    struct Case
    {
        double operationTimeout;
        double budget;
    };
    for (const Case& c : {Case{10.0, 10.0}, Case{0.0, 3.0}, Case{2.5, 2.5}}) {
        // The first case is not set, so it checks that a new library starts with 10 s. A time-out
        // of 0 becomes a budget of 3 s, while 2.5 is passed on as it is.
        if (c.operationTimeout != 10.0)
            api->SetOperationTimeout(c.operationTimeout);
        EXPECT_DOUBLE_EQ(api->GetOperationTimeout(), c.operationTimeout);
        ASSERT_TRUE(api->SendSoftwareTrigger(ctrl, 0));
        EXPECT_DOUBLE_EQ(ctrl->lastMaxWait, c.budget) << "time-out " << c.operationTimeout;
    }
}

TEST_F(RequestChannel, ZeroTimeoutWaitsThreeSeconds)
{
    ctrl->SetTestConnected(true);
    ctrl->script().processCallsToComplete = 1000000;
    api->SetOperationTimeout(0.0);
    ASSERT_TRUE(api->BeginTransaction(ctrl, TR_READ_ALL));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(api->WaitForTransaction(ctrl));
    // The device does not complete, so the whole budget is used up. The lower bound rules out that
    // 0 means no wait, the upper one that it means the default of 10 s.
    EXPECT_GE(Seconds(timer), 2.9);
    EXPECT_LT(Seconds(timer), 4.0);
    EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
    EXPECT_EQ(ctrl->ComGetState(), CKxControllerBase::CS_IDLE);
}

TEST_F(RequestChannel, NegativeTimeoutTimesOutEveryTimedRequest)
{
    ctrl->SetTestConnected(true);
    // The begin and its completion come before the time-out is changed, because with a negative
    // time-out the begin itself would fail.
    ASSERT_TRUE(api->BeginTransaction(ctrl, TR_READ_ALL));
    ASSERT_TRUE(WaitUntil([&]() { return ctrl->IsTransactionDone(); }, 2.0));
    CTestController* other = kxtest::AddTestController(api, "OTHER");
    CTestController* connected = kxtest::AddTestController(api, "CONNECTED", true);
    api->SetOperationTimeout(-1.0);

    EXPECT_FALSE(api->Connect(other));
    EXPECT_FALSE(api->ChangeConnectionParams(other));
    EXPECT_FALSE(api->BeginTransaction(connected, TR_READ_ALL));
    EXPECT_FALSE(api->SendSoftwareTrigger(connected, 0));
    EXPECT_EQ(other->connectCalls + other->changeParamsCalls, 0);
    EXPECT_EQ(connected->beginCalls + connected->triggerCalls, 0);

    // The device has answered, but the wait arrives without budget: the
    // transaction is aborted and nothing is applied.
    EXPECT_FALSE(api->WaitForTransaction(ctrl));
    EXPECT_EQ(ctrl->waitCalls, 0);
    EXPECT_EQ(ctrl->abortCalls, 1);
    EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
    EXPECT_EQ(ctrl->GetUserDefinedName(), "");

    // Budget-free requests still work; so does a connected disconnect.
    EXPECT_TRUE(api->IsConnected(connected));
    api->Disconnect(connected);
    EXPECT_GE(connected->disconnectCalls, 1);
    EXPECT_FALSE(api->IsConnected(connected));
}

TEST_F(RequestChannel, BudgetSpentWhileQueuedCounts)
{
    // The worker's 0.5 s sleep is longer than this budget, so a request is already out of time
    // when the worker gets to it.
    api->SetOperationTimeout(0.3);
    ctrl->SetTestConnected(true);
    CTestController* other = kxtest::AddTestController(api, "OTHER");

    struct Case
    {
        const char* name;
        std::function<bool()> act;
    };
    const std::vector<Case> cases = {
        {"connect", [&]() { return api->Connect(other); }},
        {"begin", [&]() { return api->BeginTransaction(ctrl, TR_READ_ALL); }},
        {"trigger", [&]() { return api->SendSoftwareTrigger(ctrl, 1); }},
    };
    for (const Case& c : cases) {
        // The worker is busy longer than the budget before it sees the request.
        kxtest::PostToWorker(api, []() { CKxLibAPI::sleep(0.5); });
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(c.act()) << c.name;
        // The caller is held until the worker takes the request, not just for its 0.3 s. The bound
        // is 0.45 because the timer starts after the sleep was posted, so a little of the 0.5 s
        // may be gone.
        EXPECT_GE(Seconds(timer), 0.45) << c.name;
    }
    EXPECT_EQ(other->connectCalls, 0);
    EXPECT_EQ(ctrl->beginCalls, 0);
    EXPECT_EQ(ctrl->triggerCalls, 0);
    // The begin that ran out of time must not leave its type set, or later begins would be
    // refused.
    EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
}

// --- Ordering ----------------------------------------------------------------------

TEST_F(RequestChannel, HostThreadsAreServedOneAtATimeInOrder)
{
    ctrl->SetTestConnected(true);
    ctrl->script().triggerSeconds = 0.01;
    const int threads = 4;
    const int perThread = 6;
    std::atomic<int> failures{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t) {
        hosts.emplace_back([&, t]() {
            for (int i = 0; i < perThread; ++i) {
                // The number carries the host and its request: host 2 sends 200 to 205, so trigger
                // / 100 gives 2 and trigger % 100 the position. This holds while perThread is at
                // most 100.
                if (!api->SendSoftwareTrigger(ctrl, t * 100 + i))
                    ++failures;
            }
        });
    }
    for (std::thread& host : hosts)
        host.join();

    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(ctrl->triggersOverlapped);
    const std::vector<int> served = ctrl->servedTriggers();
    ASSERT_EQ(served.size(), size_t(threads * perThread));
    // Each host's requests were served in the order it issued them.
    std::vector<int> next(threads, 0);
    for (int trigger : served) {
        const int t = trigger / 100;
        ASSERT_LT(t, threads);
        EXPECT_EQ(trigger % 100, next[t]) << "host " << t;
        // Continues from the number seen, so one gap is reported once: when 203 follows 201, the
        // next expected position is 4, not 2 again.
        next[t] = trigger % 100 + 1;
    }
}

TEST_F(RequestChannel, BusyHostThreadsDoNotOvertakeALaterOne)
{
    ctrl->SetTestConnected(true);
    ctrl->script().triggerSeconds = 0.01;
    // Three hosts issue requests back to back; a fourth asks once. It
    // must get its turn after at most one more request of each busy host.
    const int busy = 3;
    // 3 hosts with 20 requests of 0.01 s need at least 0.6 s, so they should still be busy when
    // the late request arrives after about 0.1 s.
    const int perHost = 20;
    std::vector<std::thread> hosts;
    for (int t = 0; t < busy; ++t)
        hosts.emplace_back([&, t]() {
            for (int i = 0; i < perHost; ++i)
                api->SendSoftwareTrigger(ctrl, t * 100 + i);
        });
    QThread::msleep(100);
    // Taken before the late request is issued, so requests served in between count against the
    // limit as well.
    const size_t servedBefore = ctrl->servedTriggers().size();
    api->SendSoftwareTrigger(ctrl, 999);
    for (std::thread& host : hosts)
        host.join();

    const std::vector<int> served = ctrl->servedTriggers();
    const auto late = std::find(served.begin(), served.end(), 999);
    ASSERT_NE(late, served.end());
    // late - served.begin() is the number of requests served before 999. With 9 served at the time
    // of the count it may be at most 9 + 3 + 1 = 13: one request already running and one more from
    // each busy host.
    EXPECT_LE(size_t(late - served.begin()), servedBefore + busy + 1);
}

// --- Host threads sharing the library ------------------------------------------------

// Runs the calling thread, the threads it starts from now on and the worker on
// one CPU, and puts everything back when it goes. On one CPU a thread in the
// idle scheduling class gets the CPU only when no other thread wants it, so a
// request of another thread always runs between the moment such a thread is
// woken with its answer and the moment it returns it, if anything can come in
// between at all.
class COneCpu
{
public:
    // Pins the caller first, then the worker. If the caller's mask cannot be read, both flags stay
    // false, so Pinned() reports failure and the destructor restores nothing.
    explicit COneCpu(CKxLibAPI* api) : m_api(api)
    {
        CPU_ZERO(&m_hostMask);
        CPU_ZERO(&m_workerMask);
        if (sched_getaffinity(0, sizeof(m_hostMask), &m_hostMask) != 0)
            return;
        int cpu = 0;
        // Takes the first CPU the thread may use, for example 2 for a mask of 2 and 3; a fixed CPU
        // 0 could be outside the mask.
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &m_hostMask))
            ++cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        // 0 stands for the calling thread. Threads started later inherit its mask, which is how
        // the asking thread of the test gets onto the same CPU.
        m_hostPinned = sched_setaffinity(0, sizeof(one), &one) == 0;
        // Has to run on the worker because 0 again means the calling thread. The && saves the old
        // mask before the new one is set, and skips the change when there would be nothing to
        // restore.
        kxtest::RunOnWorker(m_api, [&]() {
            m_workerPinned = sched_getaffinity(0, sizeof(m_workerMask), &m_workerMask) == 0
                             && sched_setaffinity(0, sizeof(one), &one) == 0;
        });
    }
    ~COneCpu()
    {
        // The worker's mask is restored through the worker, so the object must go before the
        // library ends; as a local of the test body it goes before TearDown.
        if (m_workerPinned)
            kxtest::RunOnWorker(
                m_api, [&]() { sched_setaffinity(0, sizeof(m_workerMask), &m_workerMask); });
        if (m_hostPinned)
            sched_setaffinity(0, sizeof(m_hostMask), &m_hostMask);
    }
    COneCpu(const COneCpu&) = delete;
    COneCpu& operator=(const COneCpu&) = delete;

    bool Pinned() const { return m_hostPinned && m_workerPinned; }

private:
    CKxLibAPI* m_api;
    cpu_set_t m_hostMask;
    cpu_set_t m_workerMask;
    bool m_hostPinned = false;
    bool m_workerPinned = false;
};

// Each IsConnected request returns the worker's answer to that very request.
// The controller answers its first call one way and every later call the
// other way. A host thread in the idle class asks once; as soon as the worker
// has answered it, the test thread asks again and again.
TEST_F(RequestChannel, IsConnectedReturnsTheAnswerToTheCallersOwnRequest)
{
    COneCpu oneCpu(api);
    // A machine that does not allow pinning gets a note and not a failure: the checks still hold,
    // they just provoke the mix-up less surely.
    if (!oneCpu.Pinned())
        std::printf("note: could not run the threads on one CPU; the test is weaker\n");
    for (const bool first : {true, false}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(first ? "first answer connected" : "first answer not")
                         + ", round " + std::to_string(round));
            // The answers depend on the call number and the calls are counted below, so this test
            // must be the one source of IsConnected calls on the controller.
            CTestController* shared = kxtest::CreateUnlistedTestController(api, "SHARED");
            // Calls count from 0: with first true the answers are true, false, false and so on.
            // first is captured by value, so the script does not depend on the loop variable.
            shared->script().connectedAnswer = [first](int call) {
                return call == 0 ? first : !first;
            };
            // -1 stands for no answer yet, which differs from both 0 and 1.
            std::atomic<int> firstAnswer{-1};
            std::atomic<bool> idleClass{false};
            std::thread asker([&]() {
                sched_param param{};
                idleClass = pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
                firstAnswer = api->IsConnected(shared) ? 1 : 0;
            });
            QElapsedTimer timer;
            timer.start();
            // Waits until the worker has called the controller for the first request, so the
            // asker's call is number 0 and the calls below are numbers 1 to 30. After 10 s the
            // loop gives up.
            while (shared->isConnectedCalls.load() < 1 && Seconds(timer) < 10.0)
                std::this_thread::yield();
            int wrong = 0;
            for (int i = 0; i < 30; ++i) {
                // With first true the later answers must be false, so a true counts as wrong; with
                // first false it is the other way round.
                if (api->IsConnected(shared) != !first)
                    ++wrong;
            }
            asker.join();
            EXPECT_EQ(firstAnswer.load(), first ? 1 : 0)
                << "the first thread got the answer to another thread's request"
                << (idleClass ? "" : " (it could not enter the idle class)");
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(shared->isConnectedCalls.load(), 31);
            // The asker has been joined, so neither host thread still uses the controller when the
            // worker destroys it.
            kxtest::DestroyOnWorker(api, shared);
        }
    }
}

// Host threads ask whether a connected and an unconnected controller are
// connected and send triggers, while another thread keeps changing the
// operation time-out. Every answer belongs to the controller asked; every
// request starts with a budget that one of the time-outs gives (0 gives the
// 3 s fallback); a time-out read back is one that was set.
TEST_F(RequestChannel, TimeoutChangesWhileManyThreadsRequest)
{
    CTestController* online = kxtest::AddTestController(api, "ONLINE", true);
    const double timeouts[] = {1.5, 0.0, 2.5};
    // budgets[i] is what a request gets under timeouts[i]; the 0 in the middle turns into 3.
    const double budgets[] = {1.5, 3.0, 2.5};
    // Set before the threads start; otherwise a first trigger could run with the default of 10 s,
    // which is not among the budgets.
    api->SetOperationTimeout(timeouts[0]);

    std::atomic<bool> stop{false};
    std::atomic<int> strangeTimeouts{0};
    std::thread setter([&]() {
        for (unsigned i = 0; !stop.load(); ++i) {
            api->SetOperationTimeout(timeouts[i % 3]);
            const double now = api->GetOperationTimeout();
            // An exact comparison, since a time-out must come back as the very value that was
            // stored; another value would mean a read mixed with a write.
            if (now != timeouts[0] && now != timeouts[1] && now != timeouts[2])
                ++strangeTimeouts;
            std::this_thread::yield();
        }
    });
    const int hostCount = 4;
    const int perHost = 40;
    std::atomic<int> wrongAnswers{0};
    std::atomic<int> failedTriggers{0};
    std::vector<std::thread> hosts;
    for (int t = 0; t < hostCount; ++t) {
        hosts.emplace_back([&, t]() {
            for (int i = 0; i < perHost; ++i) {
                if (!api->IsConnected(online))
                    ++wrongAnswers;
                // ctrl is left unconnected, so here true is the wrong answer, as if the reply for
                // online had reached this caller.
                if (api->IsConnected(ctrl))
                    ++wrongAnswers;
                if (!api->SendSoftwareTrigger(online, t))
                    ++failedTriggers;
            }
        });
    }
    for (std::thread& host : hosts)
        host.join();
    stop = true;
    setter.join();

    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(failedTriggers, 0);
    EXPECT_EQ(strangeTimeouts, 0);
    const std::vector<double> served = online->servedTriggerBudgets();
    EXPECT_EQ(served.size(), size_t(hostCount * perHost));
    for (double budget : served)
        EXPECT_TRUE(budget == budgets[0] || budget == budgets[1] || budget == budgets[2])
            << "budget " << budget;
}

// --- Transactions and the process timer ----------------------------------------------

TEST_F(RequestChannel, WaitAfterTheTimerCompletedReturnsAtOnceWithTheData)
{
    ctrl->SetTestConnected(true);
    ctrl->script().processCallsToComplete = 3;
    ASSERT_TRUE(api->BeginTransaction(ctrl, TR_READ_ALL));
    EXPECT_EQ(ctrl->GetUserDefinedName(), "");
    // Only the 50 ms timer processes the transaction here.
    ASSERT_TRUE(WaitUntil([&]() { return ctrl->IsTransactionDone(); }, 2.0));
    // The timer leaves a finished transaction alone: the third call completed it, and no fourth
    // may come while it waits to be collected.
    EXPECT_EQ(ctrl->processCalls, 3);
    EXPECT_EQ(ctrl->GetUserDefinedName(), "") << "data appears only after the wait";

    // Processing again would take three seconds now.
    ctrl->script().processSeconds = 3.0;
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(api->WaitForTransaction(ctrl));
    EXPECT_LT(Seconds(timer), 1.0);
    EXPECT_EQ(ctrl->processCalls, 3);
    EXPECT_EQ(ctrl->waitCalls, 1);
    EXPECT_EQ(ctrl->GetUserDefinedName(), "device-name");
    EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
    EXPECT_EQ(ctrl->ComGetState(), CKxControllerBase::CS_IDLE);
}

TEST_F(RequestChannel, WaitDrivesTheExchangeItselfWithinItsBudget)
{
    api->SetOperationTimeout(0.4);
    ctrl->SetTestConnected(true);
    // Six calls of 0.01 s take about 0.06 s, well within the budget of 0.4 s.
    ctrl->script().processCallsToComplete = 6;
    ctrl->script().processSeconds = 0.01;
    ASSERT_TRUE(api->BeginTransaction(ctrl, TR_READ_ALL));
    EXPECT_TRUE(api->WaitForTransaction(ctrl));
    EXPECT_EQ(ctrl->GetUserDefinedName(), "device-name");

    // A device that never completes: the wait gives up after its budget.
    ctrl->SetUserDefinedName("");
    ctrl->script().processCallsToComplete = 1000000;
    ASSERT_TRUE(api->BeginTransaction(ctrl, TR_READ_ALL));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(api->WaitForTransaction(ctrl));
    EXPECT_GE(Seconds(timer), 0.3);
    EXPECT_LT(Seconds(timer), 1.5);
    EXPECT_EQ(ctrl->abortCalls, 1);
    EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
    // The name was cleared before the second begin, so an empty name shows that the wait that gave
    // up applied nothing.
    EXPECT_EQ(ctrl->GetUserDefinedName(), "");
}

TEST_F(RequestChannel, TimerServesIdleAndUnconnectedControllers)
{
    CTestController* online = kxtest::AddTestController(api, "ONLINE", true);
    // The timer makes idle calls on a connected controller with no transaction and disconnect
    // calls on an unconnected one; three of each show that this repeats.
    ASSERT_TRUE(WaitUntil(
        [&]() { return online->processIdleCalls >= 3 && ctrl->disconnectCalls >= 3; }, 2.0));
    EXPECT_EQ(ctrl->processIdleCalls, 0);
    EXPECT_EQ(online->disconnectCalls, 0);

    // A running transaction gets process calls instead of idle calls.
    online->script().processCallsToComplete = 1000000;
    ASSERT_TRUE(api->BeginTransaction(online, TR_READ_ALL));
    // Read after the begin has returned, when the transaction is set; had it been read earlier, an
    // idle call in between would spoil the comparison.
    const int idleBefore = online->processIdleCalls;
    ASSERT_TRUE(WaitUntil([&]() { return online->processCalls >= 3; }, 2.0));
    EXPECT_EQ(online->processIdleCalls, idleBefore);
}

// --- Events and callback registration -----------------------------------------------

TEST_F(RequestChannel, ConnectAndDisconnectRaiseLogEvents)
{
    CEventLog recorder;
    ASSERT_TRUE(api->RegisterCallback(&recorder));

    struct Case
    {
        const char* name;
        std::function<void(CTestController*)> act;
        EM_TYPE type;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"connect", [&](CTestController* c) { EXPECT_TRUE(api->Connect(c)); }, EM_TYPE_INFO,
         "Connected to device."},
        {"connect again",
         [&](CTestController* c) {
             c->SetTestConnected(true);
             EXPECT_TRUE(api->Connect(c));
         },
         EM_TYPE_INFO, "Connected to device."},
        {"connect fails",
         [&](CTestController* c) {
             c->script().connectResult = false;
             EXPECT_FALSE(api->Connect(c));
         },
         EM_TYPE_ERROR, "Could not connect to device."},
        {"connect without budget",
         [&](CTestController* c) {
             // The time-out applies to the whole library, so it is put back before the next case,
             // which needs a budget.
             api->SetOperationTimeout(-1.0);
             EXPECT_FALSE(api->Connect(c));
             api->SetOperationTimeout(10.0);
         },
         EM_TYPE_ERROR, "Could not connect to device. Operation timeout..."},
        {"disconnect", [&](CTestController* c) { api->Disconnect(c); }, EM_TYPE_INFO,
         "Disconnected from device."},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestController* controller =
            kxtest::AddTestController(api, "EV-" + std::to_string(index++));
        // Cleared after the controller is added and before the act, so the one event expected
        // below comes from the act.
        recorder.Clear();
        const time_t before = std::time(nullptr);
        c.act(controller);
        // Without this the recorder could be read before the event has reached it.
        Barrier();
        const std::vector<CEventLog::Event> events = recorder.Events();
        ASSERT_EQ(events.size(), 1u);
        const CEventLog::Event& event = events[0];
        EXPECT_EQ(event.code, KXLIB_EVENT_LOG);
        EXPECT_EQ(event.controller, static_cast<IKxController*>(controller));
        EXPECT_EQ(event.message.message, c.text);
        EXPECT_EQ(event.message.type, c.type);
        EXPECT_EQ(event.message.source, "KxLibAPI");
        EXPECT_EQ(event.message.code, 0u);
        EXPECT_EQ(event.message.priority, EM_PRIORITY_DEFAULT);
        EXPECT_GE(event.message.time, before);
        EXPECT_LE(event.message.time, std::time(nullptr));
    }

    // A disconnect that arrives without budget on an unconnected controller
    // does nothing and says nothing.
    recorder.Clear();
    // With a budget the same call on an unconnected controller does raise an event, as the last
    // case above shows.
    api->SetOperationTimeout(-1.0);
    api->Disconnect(ctrl);
    api->SetOperationTimeout(10.0);
    Barrier();
    EXPECT_TRUE(recorder.Events().empty());
    EXPECT_TRUE(api->UnregisterCallback(&recorder));
}

TEST_F(RequestChannel, RaisingReachesOnlyTheRegisteredCallback)
{
    CEventLog first;
    CEventLog second;
    bool raised = true;

    // Nothing registered: raising reports false and nothing is kept for later.
    kxtest::RunOnWorker(api, [&]() {
        // With || the second call runs when the first reports false, and a true from either would
        // show. The group further down uses && for the opposite: both have to report true.
        raised = api->DoLogEventMessage(ctrl, EM_PRIORITY_DEFAULT, EM_TYPE_WARNING, 7, "early",
                                        "Controller")
                 || api->DoDisconnectDeviceEvent(ctrl);
    });
    EXPECT_FALSE(raised);
    ASSERT_TRUE(api->RegisterCallback(&first));
    Barrier();
    EXPECT_TRUE(first.Events().empty());

    // A second registration replaces the first.
    ASSERT_TRUE(api->RegisterCallback(&second));
    kxtest::RunOnWorker(api, [&]() {
        raised = api->DoLogEventMessage(ctrl, EM_PRIORITY_DEFAULT, EM_TYPE_WARNING, 7,
                                        "device says", "Controller")
                 && api->DoDisconnectDeviceEvent(ctrl);
    });
    EXPECT_TRUE(raised);
    EXPECT_TRUE(first.Events().empty());
    std::vector<CEventLog::Event> events = second.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, KXLIB_EVENT_LOG);
    EXPECT_EQ(events[0].message.message, "device says");
    EXPECT_EQ(events[0].message.source, "Controller");
    EXPECT_EQ(events[0].message.type, EM_TYPE_WARNING);
    EXPECT_EQ(events[0].message.code, 7u);
    EXPECT_EQ(events[1].code, KXLIB_EVENT_DISCONNECT);
    EXPECT_EQ(events[1].controller, static_cast<IKxController*>(ctrl));

    // Unregistering a pointer that is not registered returns at once and
    // changes nothing.
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(api->UnregisterCallback(&first));
    EXPECT_LT(Seconds(timer), 1.0);
    EXPECT_TRUE(api->Connect(ctrl));
    Barrier();
    // 3 events: the log message and the disconnect raised above, and the log message of this
    // Connect.
    EXPECT_EQ(second.Events().size(), 3u);

    // Unregistering the registered one stops delivery.
    EXPECT_TRUE(api->UnregisterCallback(&second));
    api->Disconnect(ctrl);
    kxtest::RunOnWorker(api, [&]() { raised = api->DoDisconnectDeviceEvent(ctrl); });
    EXPECT_FALSE(raised);
    EXPECT_EQ(second.Events().size(), 3u);
}

TEST_F(RequestChannel, BlockingCallsFromInsideACallbackAreRefused)
{
    CEventLog recorder;
    CEventLog other;
    CTestController* target = kxtest::AddTestController(api, "TARGET", true);
    struct Result
    {
        const char* name;
        bool value;
    };
    std::vector<Result> results;
    double insideSeconds = -1.0;
    // Runs on the worker, from the event that Connect(ctrl) raises below. A blocking request here
    // would wait for the worker, which is busy running this very callback, so it has to be refused
    // at once.
    recorder.onLog = [&](IKxController*) {
        // The calls are tried on the first event alone; the later Disconnect raises another event,
        // which must not repeat them.
        if (!results.empty())
            return;
        QElapsedTimer timer;
        timer.start();
        // A braced list is evaluated from left to right, so the calls run in the order shown.
        // target is connected, so a false for "is connected" means refused, not unconnected.
        results = {
            {"is connected", api->IsConnected(target)},
            {"connect", api->Connect(target)},
            {"trigger", api->SendSoftwareTrigger(target, 0)},
            {"begin", api->BeginTransaction(target, TR_READ_ALL)},
            {"register", api->RegisterCallback(&other)},
            {"unregister", api->UnregisterCallback(&recorder)},
        };
        kxlib::ExitKxLibAPI(); // must not end the library from its own worker
        insideSeconds = Seconds(timer);
    };
    ASSERT_TRUE(api->RegisterCallback(&recorder));
    EXPECT_TRUE(api->Connect(ctrl));
    // The callback runs on the worker and may still be at work when Connect returns; after the
    // barrier results and insideSeconds can be read.
    Barrier();

    // Checked before the loop and the time, since both would pass if the callback had not run:
    // results would be empty and insideSeconds still -1.
    ASSERT_EQ(results.size(), 6u);
    for (const Result& result : results)
        EXPECT_FALSE(result.value) << result.name;
    EXPECT_LT(insideSeconds, 0.5);
    EXPECT_EQ(kxlib::s_api, api);
    EXPECT_EQ(target->connectCalls + target->triggerCalls + target->beginCalls, 0);
    // The callback is still registered and the channel still works.
    recorder.Clear();
    api->Disconnect(ctrl);
    Barrier();
    EXPECT_EQ(recorder.Events().size(), 1u);
    EXPECT_TRUE(api->UnregisterCallback(&recorder));
}

} // namespace
