/*
 * Tests the controller base class directly on the calling thread, with no API object, device or
 * simulator: first the parameter records, then the connection, then the transaction state.
 * CModelTestController opens up the protected members, and SetUpStandardModel supplies the counts
 * and ranges in the order a controller needs them: counts, Init, edge, ranges. Without an API
 * object the public requests can only fail, so successful paths go through the Com functions,
 * called with a started timer and a time limit. The helper connection class declares Q_OBJECT
 * inside this source file, which is why the moc output is included at the very end; without it the
 * signal would not link.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QPointer>

#include <memory>

#include "ModelTestController.h"
#include "api/TcpState.h"
#include "support/FakeConnection.h"

using kxlib::CKxControllerBase;
using kxlib::IRangeValue;
using kxtest::CModelTestController;

namespace {

// A connection with the TCP state signal, so the controller can wire it up.
class CStateSignalConnection : public kxtest::CFakeConnection
{
    Q_OBJECT
public:
    // isSignalConnected is a protected member of QObject, so the question has to be asked from
    // inside the connection class. It is true as soon as at least one receiver is connected,
    // whoever that is.
    bool StateSignalWired() const
    {
        return isSignalConnected(
            QMetaMethod::fromSignal(&CStateSignalConnection::signalConnectionStateChange));
    }

Q_SIGNALS:
    void signalConnectionStateChange(kxlib::TCP_STATE state);
};

// Failures are reported with the line inside this helper, so the text in what is needed to tell
// which value was wrong. The comparisons are exact. A null pointer ends only this helper, before
// it is dereferenced; the calling test goes on.
void ExpectRange(const IRangeValue* v, double min, double max, double value, const char* what)
{
    ASSERT_NE(v, nullptr) << what;
    EXPECT_EQ(v->GetMin(), min) << what;
    EXPECT_EQ(v->GetMax(), max) << what;
    EXPECT_EQ(v->GetValue(), value) << what;
}

} // namespace

// --- Parameter model -------------------------------------------------------

TEST(ControllerModel, NewControllerStartsEmpty)
{
    CModelTestController c;
    EXPECT_EQ(c.GetRunningMode(), RM_OFF);
    EXPECT_EQ(c.GetTriggerEdge(), TE_NONE);
    EXPECT_EQ(c.GetTriggerInputCount(), 0);
    EXPECT_EQ(c.GetCurrentOutputsCount(), 0);
    EXPECT_EQ(c.GetVoltageOutputsCount(), 0);
    EXPECT_EQ(c.GetStatusInfoCount(), 0);
    EXPECT_TRUE(c.GetControllerModel().empty());
    EXPECT_TRUE(c.GetFsblVersion().empty());
    EXPECT_EQ(c.CurrentResolution(), 0.001);
    EXPECT_EQ(c.TimeResolution(), 1e-6);
    EXPECT_EQ(c.ComGetState(), CKxControllerBase::CS_IDLE);
    EXPECT_EQ(c.GetTransaction(), TR_NONE);
    // No connection was passed to the constructor, which is what makes the controller a dummy.
    EXPECT_TRUE(c.IsDummy());
    EXPECT_FALSE(c.IsConnectable());
    EXPECT_EQ(c.GetAvailableTransactionTypes(), 19);
    // The controller implements both interfaces itself. A base class part can lie at another
    // address than the whole object, so the cast produces the pointer to compare with.
    EXPECT_EQ(c.GetTiming(), static_cast<kxlib::IKxTiming*>(&c));
    EXPECT_EQ(c.GetPhysOutput(), static_cast<kxlib::IKxPhysOutput*>(&c));
}

TEST(ControllerModel, CountsAreChannelsSuppliesTriggersAndInitEnablesInputs)
{
    CModelTestController c;
    // The arguments are channels, supplies, triggers, although the function's name suggests
    // triggers first. Three different numbers make a swapped pair show up in the counts.
    c.SetTrgChVolCounts(4, 2, 3);
    EXPECT_EQ(c.GetCurrentOutputsCount(), 4);
    EXPECT_EQ(c.GetVoltageOutputsCount(), 2);
    EXPECT_EQ(c.GetTriggerInputCount(), 3);
    // Index 2 is the last of the three inputs. New records start disabled, and it takes Init to
    // enable them.
    EXPECT_EQ(c.GetTriggerMode(2), TM_DISABLED);
    EXPECT_EQ(c.GetTriggerActive(2), TM_DISABLED);
    c.Init();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c.GetTriggerMode(i), TM_ENABLED) << i;
        EXPECT_EQ(c.GetTriggerActive(i), TM_ENABLED) << i;
    }

    // Shrinking keeps the leading records as they were.
    c.SetTriggerIndex(0, 2);
    // Four channels shrink to one and three inputs to one. Channel 0 keeps trigger index 2 even
    // though only input 0 is left, so a smaller count does not correct the indexes that refer to
    // it.
    c.SetTrgChVolCounts(1, 1, 1);
    EXPECT_EQ(c.GetCurrentOutputsCount(), 1);
    EXPECT_EQ(c.GetTriggerIndex(0), 2);

    // A negative count from a corrupt answer gives no records, not a huge vector.
    c.SetTrgChVolCounts(-1, -5, -2147483647);
    EXPECT_EQ(c.GetCurrentOutputsCount(), 0);
    EXPECT_EQ(c.GetVoltageOutputsCount(), 0);
    EXPECT_EQ(c.GetTriggerInputCount(), 0);
}

TEST(ControllerModel, InitClearsRangesMeasuresAndValues)
{
    CModelTestController c;
    kxtest::SetUpStandardModel(c);
    // The changes go to the last record of each list, so an Init that stopped early would be
    // noticed.
    c.Trigger(1).onTime.SetValue(0.25);
    c.Trigger(1).eventCount = 9;
    c.Channel(3).currentParams.SetValue(7.0);
    c.Channel(3).loadCurrentMeasure = 1.5;
    c.Channel(3).loadVoltageMeasure = 12.0;
    c.SetTriggerIndex(3, 1);
    c.Supply(0).autosenseOn = true;
    c.Supply(0).optimalVoltage = 24.0;
    c.Supply(0).voltageMeasure = 23.9;

    // SetUpStandardModel has already called Init once, so this is a repeated call. The counts
    // stay, but every range collapses to 0..0, which is why ranges have to be set after Init and
    // not before it.
    c.Init();

    ExpectRange(c.GetTriggerDelayTime(1), 0, 0, 0, "delay");
    ExpectRange(c.GetTriggerDelayOutTime(1), 0, 0, 0, "delay out");
    ExpectRange(c.GetTriggerOnTime(1), 0, 0, 0, "on");
    ExpectRange(c.GetTriggerOnOutTime(1), 0, 0, 0, "on out");
    ExpectRange(c.GetTriggerOffTime(1), 0, 0, 0, "off");
    ExpectRange(c.GetCurrentOutputParams(3), 0, 0, 0, "current");
    ExpectRange(c.GetVoltageOutputParams(0), 0, 0, 0, "voltage");
    EXPECT_EQ(c.GetTriggerEventCount(1), 0u);
    EXPECT_EQ(c.GetLoadCurrentMeasure(3), 0.0);
    EXPECT_EQ(c.GetLoadVoltageMeasure(3), 0.0);
    EXPECT_EQ(c.GetTriggerIndex(3), 0);
    EXPECT_FALSE(c.GetVoltageOutputAutosense(0));
    EXPECT_EQ(c.GetVoltageOutputOptimal(0), 0.0);
    EXPECT_EQ(c.GetVoltageOutputMeasure(0), 0.0);

    // A family's later range moves 0 to the nearer bound only when 0 is outside.
    c.Supply(0).voltageParams.SetRange(5.0, 48.0);
    c.Channel(0).currentParams.SetRange(0.0, 2.0);
    EXPECT_EQ(c.GetVoltageOutputParams(0)->GetValue(), 5.0);
    EXPECT_EQ(c.GetCurrentOutputParams(0)->GetValue(), 0.0);
}

TEST(ControllerModel, ResetParamsKeepsRangesAndAutosense)
{
    CModelTestController c;
    kxtest::SetUpStandardModel(c);
    c.SetTriggerMode(0, TM_DISABLED);
    c.SetTriggerActive(0, TM_DISABLED);
    c.GetTriggerDelayOutTime(0)->SetValue(0.5);
    c.GetCurrentOutputParams(1)->SetValue(3.0);
    c.SetTriggerIndex(1, 1);
    c.SetVoltageOutputAutosense(0, true);
    c.GetVoltageOutputParams(0)->SetValue(24.0);

    // Unlike Init, this keeps the ranges. Unlike ResetParamsToDefault, it enables the inputs and
    // also resets the delay-out time.
    c.ResetParams();

    EXPECT_EQ(c.GetTriggerMode(0), TM_ENABLED);
    EXPECT_EQ(c.GetTriggerActive(0), TM_ENABLED);
    ExpectRange(c.GetTriggerDelayOutTime(0), 0.0, 1.0, 0.0, "delay out");
    // 0 lies below these ranges: the values land on the minimum.
    ExpectRange(c.GetTriggerOnTime(0), 1e-06, 0.5, 1e-06, "on");
    ExpectRange(c.GetVoltageOutputParams(0), 5.0, 48.0, 5.0, "voltage");
    ExpectRange(c.GetCurrentOutputParams(1), 0.0, 20.0, 0.0, "current");
    EXPECT_EQ(c.GetTriggerIndex(1), 0);
    // Init leaves autosense off, so finding it on shows that the value set above was kept.
    EXPECT_TRUE(c.GetVoltageOutputAutosense(0));
}

TEST(ControllerModel, ResetParamsToDefaultTouchesOnlyTheSettableParameters)
{
    CModelTestController c;
    kxtest::SetUpStandardModel(c);
    c.SetEdgeDirect(TE_NEGATIVE);
    c.SetRunningMode(RM_CONTINUOUS);
    // The power and temperature limits do not belong to the reset; they get recognisable values
    // here and are compared at the end.
    c.SetMaxInputPower(150.0);
    c.SetMaxTemp(70.0);
    for (int i = 0; i < 2; ++i) {
        c.SetTriggerActive(i, TM_DISABLED);
        c.GetTriggerDelayTime(i)->SetValue(0.3);
        c.GetTriggerDelayOutTime(i)->SetValue(0.4);
        c.GetTriggerOnTime(i)->SetValue(0.1);
        c.GetTriggerOnOutTime(i)->SetValue(0.2);
        c.GetTriggerOffTime(i)->SetValue(1.0);
    }
    c.GetCurrentOutputParams(2)->SetValue(9.0);
    c.SetTriggerIndex(2, 1);
    c.GetVoltageOutputParams(0)->SetValue(30.0);
    c.SetVoltageOutputAutosense(0, false);

    c.ResetParamsToDefault();

    EXPECT_EQ(c.GetRunningMode(), RM_OFF);
    EXPECT_EQ(c.GetTriggerEdge(), TE_POSITIVE);
    for (int i = 0; i < 2; ++i) {
        // Init had enabled both inputs, so the disabled mode comes from the reset.
        EXPECT_EQ(c.GetTriggerMode(i), TM_DISABLED);
        EXPECT_EQ(c.GetTriggerActive(i), TM_DISABLED) << "active flag untouched";
        // The reset aims at 0 and each range limits it: the delay range starts at 0 and gives 0,
        // the on-time range starts at 1e-06 and the off-time range at 1e-05, so those two end on
        // their minimum.
        EXPECT_EQ(c.GetTriggerDelayTime(i)->GetValue(), 0.0);
        EXPECT_EQ(c.GetTriggerOnTime(i)->GetValue(), 1e-06);
        EXPECT_EQ(c.GetTriggerOffTime(i)->GetValue(), 1e-05);
        EXPECT_EQ(c.GetTriggerDelayOutTime(i)->GetValue(), 0.4) << "delay-out untouched";
        EXPECT_EQ(c.GetTriggerOnOutTime(i)->GetValue(), 0.2) << "on-out untouched";
    }
    EXPECT_EQ(c.GetCurrentOutputParams(2)->GetValue(), 0.0);
    EXPECT_EQ(c.GetTriggerIndex(2), 0);
    EXPECT_EQ(c.GetVoltageOutputParams(0)->GetValue(), 5.0);
    // It was switched off above, so the reset turns it on; ResetParams leaves it alone.
    EXPECT_TRUE(c.GetVoltageOutputAutosense(0));
    EXPECT_EQ(c.GetMaxInputPower(), 150.0);
    EXPECT_EQ(c.GetMaxTemp(), 70.0);

    // An uninitialised edge is never left.
    CModelTestController fresh;
    // This controller has had neither counts nor Init, so the reset also has to cope with empty
    // record lists.
    fresh.ResetParamsToDefault();
    EXPECT_EQ(fresh.GetTriggerEdge(), TE_NONE);
}

TEST(ControllerModel, TriggerEdgeNeverEntersOrLeavesNone)
{
    CModelTestController c;
    c.SetTriggerEdge(TE_NEGATIVE);
    EXPECT_EQ(c.GetTriggerEdge(), TE_NONE);
    // The setter ignores a call while the edge is none, and it ignores none as an argument. Only a
    // direct write to the member, as a family makes in its Init, gets the edge started.
    c.SetEdgeDirect(TE_POSITIVE);
    c.SetTriggerEdge(TE_NONE);
    EXPECT_EQ(c.GetTriggerEdge(), TE_POSITIVE);
    c.SetTriggerEdge(TE_NEGATIVE);
    EXPECT_EQ(c.GetTriggerEdge(), TE_NEGATIVE);
}

TEST(ControllerModel, BadIndexesGiveNeutralResultsAndSettersIgnoreThem)
{
    CModelTestController c;
    // The counts are spelled out because the bad indexes below depend on them: 2 is the first
    // invalid trigger input, 4 the first invalid channel and 1 the first invalid supply.
    kxtest::SetUpStandardModel(c, 4, 1, 2);
    // A single status item makes 1 the first invalid index here too, so status items can share the
    // loop with the supplies.
    c.AddStatusItem("state", "ok");
    // Calls through the const reference select the const getters, which need the same index check.
    const CModelTestController& cc = c;

    // Each case: an index just outside the valid range of its record list.
    for (int bad : {-1, 2, 1000000, -2147483647 - 1}) {
        // The last value is the smallest int, written as a subtraction because 2147483648 does not
        // fit into an int.
        SCOPED_TRACE(bad);
        EXPECT_EQ(c.GetTriggerMode(bad), TM_DISABLED);
        EXPECT_EQ(c.GetTriggerActive(bad), TM_DISABLED);
        EXPECT_EQ(c.GetTriggerDelayTime(bad), nullptr);
        EXPECT_EQ(cc.GetTriggerDelayTime(bad), nullptr);
        EXPECT_EQ(c.GetTriggerDelayOutTime(bad), nullptr);
        EXPECT_EQ(c.GetTriggerOnTime(bad), nullptr);
        EXPECT_EQ(cc.GetTriggerOnOutTime(bad), nullptr);
        EXPECT_EQ(c.GetTriggerOffTime(bad), nullptr);
        EXPECT_EQ(c.GetTriggerEventCount(bad), 0u);
        // Both inputs are enabled at this point, so a write that landed on a valid record would be
        // seen in the checks after the loops.
        c.SetTriggerMode(bad, TM_DISABLED);
        c.SetTriggerActive(bad, TM_DISABLED);
    }
    for (int bad : {-1, 4, 1 << 30}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(c.GetCurrentOutputParams(bad), nullptr);
        EXPECT_EQ(cc.GetCurrentOutputParams(bad), nullptr);
        // The neutral result is -1 and not 0, because 0 is a valid trigger input.
        EXPECT_EQ(c.GetTriggerIndex(bad), -1);
        EXPECT_EQ(c.GetLoadCurrentMeasure(bad), 0.0);
        EXPECT_EQ(c.GetLoadVoltageMeasure(bad), 0.0);
        c.SetTriggerIndex(bad, 1);
    }
    for (int bad : {-1, 1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(c.GetVoltageOutputParams(bad), nullptr);
        EXPECT_EQ(cc.GetVoltageOutputParams(bad), nullptr);
        EXPECT_FALSE(c.GetVoltageOutputAutosense(bad));
        EXPECT_EQ(c.GetVoltageOutputOptimal(bad), 0.0);
        EXPECT_EQ(c.GetVoltageOutputMeasure(bad), 0.0);
        c.SetVoltageOutputAutosense(bad, true);
        EXPECT_TRUE(c.GetStatusInfoName(bad).empty());
        EXPECT_TRUE(c.GetStatusInfoValue(bad).empty());
    }
    EXPECT_EQ(c.GetStatusInfoName(0), "state");
    EXPECT_EQ(c.GetStatusInfoValue(0), "ok");

    // The ignored setters left the valid records alone.
    EXPECT_EQ(c.GetTriggerMode(0), TM_ENABLED);
    EXPECT_EQ(c.GetTriggerMode(1), TM_ENABLED);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.GetTriggerIndex(i), 0);
    EXPECT_FALSE(c.GetVoltageOutputAutosense(0));
}

TEST(ControllerModel, TriggerIndexIsStoredUnchecked)
{
    CModelTestController c;
    kxtest::SetUpStandardModel(c, 4, 1, 2);
    // Only inputs 0 and 1 exist, yet 7 is kept, and so is -1 below. Code that uses a stored
    // trigger index has to check its range first.
    c.SetTriggerIndex(0, 7);
    EXPECT_EQ(c.GetTriggerIndex(0), 7);
    c.SetTriggerIndex(1, -1);
    EXPECT_EQ(c.GetTriggerIndex(1), -1);
}

TEST(ControllerModel, HandlesPointIntoTheRecords)
{
    CModelTestController c;
    kxtest::SetUpStandardModel(c);
    IRangeValue* current = c.GetCurrentOutputParams(1);
    // The channel's range ends at 20, so 25 is limited to 20. Reading it back through a second
    // call shows that the pointer leads to the record itself and not to a copy.
    current->SetValue(25.0);
    EXPECT_EQ(c.GetCurrentOutputParams(1)->GetValue(), 20.0);
    // The file name is formed from the model type that SetUpStandardModel sets.
    EXPECT_EQ(c.GetDescriptionFileName(), "tolvane/TM-4.htm");
}

// --- Connection parameters and connectability ------------------------------

TEST(ControllerConnection, NetworkParameterListGetsASecondEntry)
{
    CModelTestController c;
    c.SetConnectionParams(CT_ETHERNET, {"192.168.1.20"});
    EXPECT_EQ(c.GetConnectionType(), CT_ETHERNET);
    EXPECT_EQ(c.GetConnectionParam(0), "192.168.1.20");
    EXPECT_EQ(c.GetConnectionParam(1), "");
    // Indexes beyond the list, or below 0, give an empty string.
    EXPECT_EQ(c.GetConnectionParam(5), "");
    EXPECT_EQ(c.GetConnectionParam(-1), "");

    CModelTestController s;
    s.SetConnectionParams(CT_SERIAL, {"/dev/pts/7"});
    EXPECT_EQ(s.GetConnectionParam(0), "/dev/pts/7");
    EXPECT_EQ(s.GetConnectionParam(1), "") << "a serial list is kept as given";
}

TEST(ControllerConnection, ConnectabilityByTypeAndRecordedAddress)
{
    struct Case
    {
        const char* name;
        _ConnectionType type;
        std::vector<std::string> params;
        // Handed to SetSocketAddress one after the other, in this order, before the connection
        // parameters are set.
        std::vector<const char*> localAddresses;
        bool connectable;
    };
    // Only loopback is known to exist on every host: 127.0.0.1/8.
    const Case cases[] = {
        {"serial", CT_SERIAL, {"ttyS9"}, {}, true},
        {"second serial kind", CT_SERIAL_2, {"ttyS9"}, {"0.0.0.0"}, false},
        {"network, nothing recorded", CT_ETHERNET, {"127.0.0.9", "255.0.0.0"}, {}, false},
        {"network, wildcard", CT_ETHERNET, {"10.99.1.1", ""}, {"0.0.0.0"}, true},
        {"network kind 8, wildcard", CT_NETWORK_8, {"10.99.1.1"}, {"0.0.0.0"}, true},
        {"address 0 only through the wildcard", CT_ETHERNET, {"0.0.0.0"}, {"127.0.0.1"}, false},
        {"unreadable address", CT_ETHERNET, {"not an address"}, {"127.0.0.1"}, false},
        {"address 0 with wildcard later", CT_ETHERNET, {""}, {"127.0.0.1", "0.0.0.0"}, true},
        {"same subnet as the recorded interface", CT_ETHERNET, {"127.0.0.9"}, {"127.0.0.1"}, true},
        {"recorded address is on no interface", CT_ETHERNET, {"127.0.0.9"}, {"10.0.0.5"}, false},
        {"foreign subnet", CT_ETHERNET, {"10.1.2.3"}, {"127.0.0.1"}, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        CModelTestController c;
        for (const char* local : tc.localAddresses)
            c.SetSocketAddress(QHostAddress(QString::fromLatin1(local)));
        c.SetConnectionParams(tc.type, tc.params);
        EXPECT_EQ(c.IsConnectable(), tc.connectable);
        // The controller has no connection object, so both answers come from the type, the
        // parameters and the recorded addresses alone, and they have to agree.
        EXPECT_EQ(c.ComIsConnectable(), tc.connectable);
    }
}

TEST(ControllerConnection, ConnectRefusesWhenNotConnectable)
{
    CModelTestController c;
    // No local address has been recorded, which rules out a network controller.
    c.SetConnectionParams(CT_ETHERNET, {"10.1.2.3"});
    ASSERT_FALSE(c.IsConnectable());
    EXPECT_FALSE(c.Connect());
}

TEST(ControllerConnection, ComOperationsUseTheConnection)
{
    // Created with new because the controller takes ownership and deletes it.
    auto* connection = new kxtest::CFakeConnection();
    CModelTestController c(connection);
    EXPECT_FALSE(c.IsDummy());
    EXPECT_EQ(c.GetCtrlConnection(), connection);
    QElapsedTimer start;
    start.start();
    EXPECT_FALSE(c.ComIsConnected(&start, 1.0));
    EXPECT_TRUE(c.ComConnect(&start, 1.0));
    EXPECT_TRUE(c.ComIsConnected(&start, 1.0));
    c.ComDisconnect(&start, 1.0);
    EXPECT_FALSE(c.ComIsConnected(&start, 1.0));

    // A dummy does nothing and always reports connected.
    CModelTestController dummy;
    // The answer differs from the public IsConnected, which is false without an API object, dummy
    // or not.
    EXPECT_TRUE(dummy.ComConnect(&start, 1.0));
    EXPECT_TRUE(dummy.ComIsConnected(&start, 1.0));
    dummy.ComDisconnect(&start, 1.0);
    EXPECT_TRUE(dummy.ComChangeConnectionParams(&start, 1.0));
    EXPECT_TRUE(dummy.ComProcessIdle(&start, 1.0));
}

TEST(ControllerConnection, StateSignalIsWiredForNetworkControllersAndCutOnDestruction)
{
    auto* network = new CStateSignalConnection();
    // QPointer turns null when its object is destroyed, so the deletion can be checked without
    // touching freed memory.
    QPointer<CStateSignalConnection> watch(network);
    {
        // The inner scope ends the controller's life before the pointer is examined.
        CModelTestController c(network);
        c.SetConnectionParams(CT_ETHERNET, {"127.0.0.9", "255.0.0.0"});
        EXPECT_TRUE(network->StateSignalWired());
        // Without an API object the slot has nowhere to report; it must not crash.
        emit network->signalConnectionStateChange(kxlib::TCP_STATE_DISCONNECTED);
    }
    EXPECT_TRUE(watch.isNull()) << "the controller owns and deletes its connection";

    auto* serial = new CStateSignalConnection();
    CModelTestController s(serial);
    s.SetConnectionParams(CT_SERIAL, {"ttyS9"});
    // The connection class is the same and offers the same signal, so the serial type alone makes
    // the difference.
    EXPECT_FALSE(serial->StateSignalWired());
}

TEST(ControllerConnection, ChangeConnectionParamsKeepsTheNewList)
{
    CModelTestController c;
    c.SetConnectionParams(CT_ETHERNET, {"10.1.2.3", "255.0.0.0"});
    // No API object to hand the request to: refused, but the list is kept.
    EXPECT_FALSE(c.ChangeConnectionParams({"10.1.2.4", "255.255.0.0"}));
    EXPECT_EQ(c.NewConnectionParams(), (std::vector<std::string>{"10.1.2.4", "255.255.0.0"}));
    // The new list is held in a member of its own, so the parameters in use are still the old
    // ones.
    EXPECT_EQ(c.GetConnectionParam(0), "10.1.2.3");
}

// --- Transaction state -----------------------------------------------------

TEST(ControllerTransaction, ProcessCallsAreCountedPerTransaction)
{
    CModelTestController c;
    QElapsedTimer start;
    start.start();
    ASSERT_TRUE(c.ComBeginTransaction(TR_READ_PARAMS, &start, 1.0));
    EXPECT_EQ(c.GetTransaction(), TR_READ_PARAMS);
    EXPECT_EQ(c.GetProcessCallCount(), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(c.ComProcessTransaction(&start, 1.0));
        EXPECT_EQ(c.GetProcessCallCount(), i);
    }
    // The previous transaction was neither waited for nor aborted. Beginning another one is still
    // accepted, replaces it and takes the count from 3 back to 0.
    ASSERT_TRUE(c.ComBeginTransaction(TR_WRITE_PARAMS, &start, 1.0));
    EXPECT_EQ(c.GetProcessCallCount(), 0);
    EXPECT_EQ(c.GetTransaction(), TR_WRITE_PARAMS);
}

TEST(ControllerTransaction, DoneOnlyInStateDone)
{
    CModelTestController c;
    const std::pair<CKxControllerBase::ComState, bool> cases[] = {
        {CKxControllerBase::CS_IDLE, false},
        {CKxControllerBase::CS_RUNNING, false},
        {CKxControllerBase::CS_DONE, true},
    };
    // No transaction is begun here, so the answer can depend on the state alone.
    for (const auto& tc : cases) {
        c.ComSetState(tc.first);
        EXPECT_EQ(c.ComGetState(), tc.first);
        EXPECT_EQ(c.IsTransactionDone(), tc.second) << tc.first;
    }
}

TEST(ControllerTransaction, AbortKeepsCollectedBytesWaitClearsEverything)
{
    // These arrays carry no terminating zero, so their sizes are always passed along with them.
    unsigned char tx[4] = {'U', 'L', '#', '\r'};
    unsigned char rx[16] = {};
    unsigned char expected[2] = {'U', '!'};
    QElapsedTimer start;
    start.start();

    CModelTestController aborted;
    aborted.SetBuffersForRawSend(tx, 4, rx, 16, expected, 2);
    // The controller keeps the caller's pointer itself, so the buffer has to stay alive until the
    // transaction is waited for or aborted.
    EXPECT_EQ(aborted.RawRxBuffer(), rx);
    EXPECT_EQ(aborted.RawRxCapacity(), 16);
    aborted.ComBeginTransaction(TR_RAW_SEND, &start, 1.0);
    // Plays the part of a controller family, which would collect these bytes while the transaction
    // runs.
    aborted.FillRawBytes("UL#\r", "UL!", "U!");
    aborted.ComAbortTransaction();
    EXPECT_EQ(aborted.GetTransaction(), TR_NONE);
    // Both ways of ending a transaction drop the pointers to the caller's buffers. They differ in
    // the controller's own byte arrays: after an abort these can still be read, after a wait they
    // are empty.
    EXPECT_TRUE(aborted.RawBuffersCleared());
    EXPECT_EQ(aborted.RawTx(), QByteArray("UL#\r"));
    EXPECT_EQ(aborted.RawRx(), QByteArray("UL!"));
    EXPECT_EQ(aborted.RawExpected(), QByteArray("U!"));

    CModelTestController collected;
    collected.SetBuffersForRawSend(tx, 4, rx, 16, expected, 2);
    collected.ComBeginTransaction(TR_RAW_SEND, &start, 1.0);
    collected.FillRawBytes("UL#\r", "UL!", "U!");
    EXPECT_TRUE(collected.ComWaitForTransaction(&start, 1.0));
    EXPECT_EQ(collected.GetTransaction(), TR_NONE);
    EXPECT_TRUE(collected.RawBuffersCleared());
    EXPECT_TRUE(collected.RawTx().isEmpty());
    EXPECT_TRUE(collected.RawRx().isEmpty());
    EXPECT_TRUE(collected.RawExpected().isEmpty());
}

TEST(ControllerTransaction, PublicRequestsWithoutApiObjectFailCleanly)
{
    CModelTestController c;
    // CT_SERIAL counts as connectable without any address, so Connect is refused here for want of
    // an API object and not by the connectability check.
    c.SetConnectionParams(CT_SERIAL, {"ttyS9"});
    EXPECT_FALSE(c.Connect());
    EXPECT_FALSE(c.IsConnected());
    EXPECT_FALSE(c.BeginTransaction(TR_READ_ALL));
    EXPECT_FALSE(c.WaitForTransaction());
    EXPECT_FALSE(c.SendSoftwareTrigger(0));
    // These two return nothing to compare; what matters is that they come back without an API
    // object and leave no transaction set.
    c.AbortTransaction();
    c.Disconnect();
    EXPECT_EQ(c.GetTransaction(), TR_NONE);
}

#include "test_controller_base.moc"
