// Misbehaving devices among healthy ones: with a text-family and a
// binary-family controller on TCP and a serial-family controller on a
// pseudo-terminal all connected at once, one device vanishes in the middle of
// a transaction, answers with garbage or floods its line. The host's request
// to it ends within the operation budget, a lost network link is reported
// ("Connection timeout." then the disconnect event), the other controllers'
// transactions, run at the same time from other host threads, still succeed,
// and the next request to the device, once it behaves again, is answered
// within the budget.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedControllers.h"
#include "api/IKxPhysOutput.h"
#include "api/IRangeValue.h"
#include "api/KxLibAPI.h"
#include "api/TcpSocket.h"
#include "connection/SerialPort.h"
#include "discovery/ComFindItem.h"
#include "families/binary/KxControllerDRAVx.h"
#include "families/serial/KxControllerKXxBase.h"
#include "model/KxControllerBase.h"
#include "support/ControllerFixture.h"
#include "support/SimulatorProcess.h"
#include "support/TestController.h"
#include "support/Timing.h"

using namespace kxlib;
using kxtest::CEventLog;
using kxtest::Seconds;

namespace {

// Operation budget of the library in these tests, and what a request may
// take beyond it (scheduling of the worker's 50 ms process timer, a loaded
// machine, sanitizer builds).
const double kBudget = 1.0;
const double kSlack = 1.5;

// One fault: which device, what it does, which transaction meets it.
struct FaultCase
{
    const char* name;
    Device device;
    Transaction transaction;
    // Fault command sent to the device's simulator, and the one that ends it.
    QJsonObject fault;
    QJsonObject heal;
    bool linkLost;        // the device closes its TCP link
    bool mustFail;        // the faulted transaction cannot succeed
    bool backlog = false; // junk may still be on its way after the fault ends
};

QJsonObject Obj(std::initializer_list<QPair<QString, QJsonValue>> args)
{
    return QJsonObject(args);
}

class FaultInjection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        api = kxtest::StartLibrary(events, kBudget);
        ASSERT_NE(api, nullptr);

        StartSimulatedControllers(api, sims, ctrl);
        if (HasFatalFailure())
            return;
        for (int d = 0; d < DEVICE_COUNT; ++d) {
            ASSERT_NE(ctrl[d], nullptr) << kDeviceNames[d];
            ASSERT_TRUE(ctrl[d]->Connect()) << kDeviceNames[d];
        }
    }

    void TearDown() override
    {
        kxtest::StopLibrary(api, events);
        for (auto& sim : sims)
            sim.Stop();
    }

    bool Run(int d, Transaction t)
    {
        return ctrl[d]->BeginTransaction(t) && ctrl[d]->WaitForTransaction();
    }

    // Begin and wait of one transaction, each timed.
    bool TimedRun(int d, Transaction t, double& beginSeconds, double& waitSeconds)
    {
        QElapsedTimer timer;
        timer.start();
        const bool begun = ctrl[d]->BeginTransaction(t);
        beginSeconds = Seconds(timer);
        timer.restart();
        const bool done = begun && ctrl[d]->WaitForTransaction();
        waitSeconds = Seconds(timer);
        return done;
    }

    QJsonObject Command(int d, const QJsonObject& command)
    {
        const QJsonObject reply = sims[d].Command(command);
        EXPECT_TRUE(reply.value("ok").toBool()) << kDeviceNames[d];
        return reply;
    }

    // The "Connection timeout." log event and then the disconnect event for
    // the controller, in that order, among the recorded events.
    bool LostLinkReported(int d) const
    {
        bool logged = false;
        for (const CEventLog::Event& e : events.Events()) {
            if (e.controller != static_cast<IKxController*>(ctrl[d]))
                continue;
            if (e.code == KXLIB_EVENT_LOG && e.message.message == "Connection timeout.")
                logged = true;
            else if (e.code == KXLIB_EVENT_DISCONNECT)
                return logged;
        }
        return false;
    }

    void RunCase(const FaultCase& fc);

    CKxLibAPI* api = nullptr;
    CEventLog events;
    kxtest::CSimulatorProcess sims[DEVICE_COUNT];
    CKxControllerBase* ctrl[DEVICE_COUNT] = {};
};

void FaultInjection::RunCase(const FaultCase& fc)
{
    SCOPED_TRACE(fc.name);
    const int victim = fc.device;
    ASSERT_TRUE(ctrl[victim]->IsConnected() || ctrl[victim]->Connect());
    events.Clear();
    Command(victim, fc.fault);

    // Every other controller reads and writes from its own host thread
    // while the faulted transaction runs.
    std::atomic<bool> victimDone{false};
    std::vector<std::thread> others;
    std::vector<int> failures(DEVICE_COUNT, 0), rounds(DEVICE_COUNT, 0);
    for (int d = 0; d < DEVICE_COUNT; ++d) {
        if (d == victim)
            continue;
        others.emplace_back([&, d]() {
            do {
                const Transaction t = (rounds[d] % 2) ? TR_WRITE_PARAMS : TR_READ_ALL;
                if (!Run(d, t))
                    ++failures[d];
                // A host polling its controllers, not a tight loop: requests
                // are served one at a time, and the faulted one must get its
                // turn.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ++rounds[d];
            } while (!victimDone.load() || rounds[d] < 2);
        });
    }

    // Begin and wait are two requests, each with its own budget.
    double beginSeconds = 0.0, waitSeconds = 0.0;
    const bool faulted = TimedRun(victim, fc.transaction, beginSeconds, waitSeconds);
    victimDone = true;
    for (std::thread& t : others)
        t.join();

    EXPECT_LE(beginSeconds, kBudget + kSlack) << "the faulted begin overran its budget";
    EXPECT_LE(waitSeconds, kBudget + kSlack) << "the faulted wait overran its budget";
    if (fc.mustFail) {
        EXPECT_FALSE(faulted) << "a transaction the device broke off was reported as done";
    }
    for (int d = 0; d < DEVICE_COUNT; ++d) {
        if (d == victim)
            continue;
        EXPECT_EQ(failures[d], 0) << kDeviceNames[d] << ": " << failures[d] << " of " << rounds[d]
                                  << " transactions failed beside the faulted device";
    }

    if (fc.linkLost) {
        QElapsedTimer wait;
        wait.start();
        while (!LostLinkReported(victim) && Seconds(wait) < 3.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(LostLinkReported(victim)) << "no \"Connection timeout.\" then disconnect event";
        EXPECT_FALSE(ctrl[victim]->IsConnected());
    }
    // The healthy controllers kept their links.
    for (int d = 0; d < DEVICE_COUNT; ++d) {
        if (d != victim) {
            EXPECT_TRUE(ctrl[d]->IsConnected()) << kDeviceNames[d];
        }
    }

    // The device behaves again: the next request is answered in time.
    Command(victim, fc.heal);
    // A device whose link went down is connected again first.
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(ctrl[victim]->IsConnected() || ctrl[victim]->Connect());
    EXPECT_LE(Seconds(timer), kBudget + kSlack) << "reconnecting overran its budget";
    double beginSeconds2 = 0.0, waitSeconds2 = 0.0;
    bool ok = TimedRun(victim, TR_READ_ALL, beginSeconds2, waitSeconds2);
    EXPECT_LE(beginSeconds2, kBudget + kSlack) << "the next begin overran its budget";
    EXPECT_LE(waitSeconds2, kBudget + kSlack) << "the next wait overran its budget";
    // What a flood left in the buffers on the way may still spoil the
    // first request; the link recovers once it has been drained.
    for (int attempt = 1; !ok && fc.backlog && attempt < 4; ++attempt) {
        ok = TimedRun(victim, TR_READ_ALL, beginSeconds2, waitSeconds2);
        EXPECT_LE(beginSeconds2, kBudget + kSlack) << "a later begin overran its budget";
        EXPECT_LE(waitSeconds2, kBudget + kSlack) << "a later wait overran its budget";
    }
    EXPECT_TRUE(ok) << "the device's next request failed after it recovered";
}

// Every simulator behaves again on the same command.
const QJsonObject kHeal = Obj({{"cmd", "fault"}, {"mode", "none"}});

TEST_F(FaultInjection, TextDeviceVanishesGarblesAndFloods)
{
    const FaultCase cases[] = {
        // "+" is answered, the device is gone on the read request itself.
        {"vanish during read-all", TEXT, TR_READ_ALL,
         Obj({{"cmd", "fault"}, {"mode", "vanish"}, {"after", 1}}), kHeal, true, true},
        // Gone after the bracket and a few parameter lines.
        {"vanish during write", TEXT, TR_WRITE_PARAMS,
         Obj({{"cmd", "fault"}, {"mode", "vanish"}, {"after", 3}}), kHeal, true, true},
        {"answer cut short", TEXT, TR_READ_ALL, Obj({{"cmd", "fault"}, {"mode", "cut"}}), kHeal,
         false, true},
        // Lines that cannot be parsed among the answer fail the read.
        {"garbage before the answer", TEXT, TR_READ_ALL,
         Obj({{"cmd", "fault"}, {"mode", "garbage"}}), kHeal, false, true},
        {"flood", TEXT, TR_READ_ALL, Obj({{"cmd", "fault"}, {"mode", "flood"}}), kHeal, false, true,
         true},
    };
    for (const FaultCase& fc : cases)
        RunCase(fc);

    // Garbage never resized the model.
    EXPECT_EQ(ctrl[TEXT]->GetPhysOutput()->GetCurrentOutputsCount(), 4);
    EXPECT_EQ(ctrl[TEXT]->GetPhysOutput()->GetVoltageOutputsCount(), 1);
}

TEST_F(FaultInjection, BinaryDeviceVanishesGarblesAndFloods)
{
    const FaultCase cases[] = {
        {"vanish during read-all", BINARY, TR_READ_ALL,
         Obj({{"cmd", "fault"}, {"mode", "vanish"}, {"after", 0}}), kHeal, true, true},
        {"vanish during write", BINARY, TR_WRITE_PARAMS,
         Obj({{"cmd", "fault"}, {"mode", "vanish"}, {"after", 0}}), kHeal, true, true},
        {"answers with bad checksums", BINARY, TR_READ_ALL,
         Obj({{"cmd", "fault"}, {"mode", "bad_crc"}}), kHeal, false, true},
        {"answer of the wrong length", BINARY, TR_READ_ALL,
         Obj({{"cmd", "fault"}, {"mode", "wrong_length"}, {"delta", 7}}), kHeal, false, true},
        {"flood", BINARY, TR_READ_ALL, Obj({{"cmd", "fault"}, {"mode", "flood"}}), kHeal, false,
         true, true},
    };
    for (const FaultCase& fc : cases)
        RunCase(fc);
}

TEST_F(FaultInjection, SerialDeviceVanishesGarblesAndFloods)
{
    const FaultCase cases[] = {
        // "*" is answered, then the device falls silent before its dump.
        {"vanish during read-all", SERIAL, TR_READ_ALL,
         Obj({{"cmd", "fault"}, {"mode", "vanish"}, {"after", 1}}), kHeal, false, true},
        {"vanish during write", SERIAL, TR_WRITE_PARAMS,
         Obj({{"cmd", "fault"}, {"mode", "vanish"}, {"after", 2}}), kHeal, false, true},
        {"dump without its end", SERIAL, TR_READ_ALL, Obj({{"cmd", "fault"}, {"mode", "no_end"}}),
         kHeal, false, true},
        {"flood", SERIAL, TR_READ_ALL, Obj({{"cmd", "fault"}, {"mode", "flood"}}), kHeal, false,
         true, true},
    };
    for (const FaultCase& fc : cases)
        RunCase(fc);
    EXPECT_EQ(ctrl[SERIAL]->GetPhysOutput()->GetCurrentOutputsCount(), 6);
}

} // namespace
