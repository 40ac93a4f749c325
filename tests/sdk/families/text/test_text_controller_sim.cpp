// Text-family controllers against the simulated device, over TCP and over a
// pseudo-terminal: every transaction kind, log records and misbehaving devices.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <thread>

#include "api/IKxLighthead.h"
#include "api/KxLibAPI.h"
#include "families/text/KxTextModels.h"
#include "model/KxControllerBase.h"
#include "support/ControllerFixture.h"
#include "support/LightheadPages.h"
#include "support/SimulatorCommand.h"
#include "support/SimulatorProcess.h"
#include "support/TestController.h"
#include "support/TriggerActiveWrite.h"

using namespace kxlib;
using kxtest::CEventLog;
using kxtest::LightheadPages;

namespace {

// The suite's parameter: which of the simulator's two ends the controller is attached to.
enum class Link
{
    Tcp,
    Pty
};

// Runs each test once per Link value. SetUp starts only the library; a test calls Start with the
// set-up it needs, which launches the simulator and connects the controller. From then on the
// tests change or inspect the device through simulator commands and compare that with what the
// controller's model reports.
class TextSim : public ::testing::TestWithParam<Link>
{
protected:
    void SetUp() override
    {
        api = kxtest::StartLibrary(events, kBudget);
        ASSERT_NE(api, nullptr);
        address = kxtest::UniqueLoopbackAddress(11);
    }

    void TearDown() override
    {
        // The library stops first, so its controllers are closed while the device is still there
        // to talk to.
        kxtest::StopLibrary(api, events);
        sim.Stop();
    }

    // Starts the device and a connected controller for it.
    void Start(const kxtest::ControllerSetup& setup = kxtest::ControllerSetup())
    {
        // The pseudo-terminal is requested for TCP runs as well, so the device is the same in
        // both. The counts come from the same set-up the controller gets, which keeps the two
        // sides equal in size.
        QStringList args = {"--address",
                            address,
                            "--pty",
                            "--model",
                            QString::fromStdString(setup.model),
                            "--triggers",
                            QString::number(setup.triggers),
                            "--channels",
                            QString::number(setup.channels),
                            "--supplies",
                            QString::number(setup.supplies)};
        ASSERT_TRUE(sim.Start(kxtest::kTextSimulator, args));
        if (GetParam() == Link::Tcp)
            ctrl = kxtest::AddTcpTextController(api, address, setup);
        else
            ctrl = kxtest::AddSerialTextController(api, sim.ReadyInfo().value("pty").toString(),
                                                   setup);
        ASSERT_NE(ctrl, nullptr);
        ASSERT_TRUE(ctrl->Connect());
    }

    // False when either step fails; after a failed begin the wait is not attempted. Tests that
    // must tell the two failures apart call the steps themselves.
    bool Run(Transaction t) { return ctrl->BeginTransaction(t) && ctrl->WaitForTransaction(); }

    QJsonObject Cmd(const QString& name, const QJsonObject& args = {})
    {
        return kxtest::CommandOk(sim, name, args);
    }
    void Set(const QJsonObject& state) { kxtest::SetState(sim, state); }
    QJsonObject State() { return kxtest::State(sim); }
    QStringList Received()
    {
        QStringList lines;
        for (const QJsonValue& v : kxtest::Received(sim))
            lines << v.toString();
        return lines;
    }
    void Fault(const QString& mode) { kxtest::Fault(sim, mode); }

    // Seconds. It is handed to the library in SetUp and also serves as the base of the time limit
    // for replies that stop halfway.
    static constexpr double kBudget = 2.0;
    CKxLibAPI* api = nullptr;
    CEventLog events;
    kxtest::CSimulatorProcess sim;
    QString address;
    CKxControllerBase* ctrl = nullptr;
};

TEST_P(TextSim, ReadAllAppliesParametersAndStatusInsideOneBracket)
{
    Start();
    // The device state is in wire units: trigger times in microseconds and currents in
    // milliamperes, while the model uses seconds and amperes. A delay of 10 is thus read back as
    // 10e-6, and 126 mA as 0.126. The object keys are zero-based indexes, and entries not named
    // here keep the device's own defaults.
    Set({{"edge", 1},
         {"mode", 2},
         {"triggers",
          QJsonObject{
              {"1",
               QJsonObject{
                   {"delay", 10}, {"on", 20}, {"off", 300}, {"enable", 0}, {"events", 77}}}}},
         {"channels",
          QJsonObject{
              {"2",
               QJsonObject{{"ma", 126}, {"trg", 255}, {"measure_ma", 12.5}, {"volts", 3.25}}}}},
         {"supplies", QJsonObject{{"0", QJsonObject{{"volts", 48},
                                                    {"autosense", 1},
                                                    {"optimal", 30.5},
                                                    {"measure", 29.75}}}}},
         {"status",
          QJsonObject{
              {"temperature", 41.5}, {"fault", 3}, {"input_voltage", 23.5}, {"max_power", 99.5}}}});
    // Makes the list checked at the end hold the lines of this one read.
    kxtest::ClearReceived(sim);
    ASSERT_TRUE(Run(TR_READ_ALL));

    EXPECT_EQ(ctrl->GetRunningMode(), RM_CONTINUOUS);
    EXPECT_EQ(ctrl->GetTriggerEdge(), TE_NEGATIVE);
    EXPECT_EQ(ctrl->GetTriggerMode(1), TM_DISABLED);
    // Input 0 was not set above, so this shows that disabling input 1 did not spill over to its
    // neighbour.
    EXPECT_EQ(ctrl->GetTriggerMode(0), TM_ENABLED);
    EXPECT_NEAR(ctrl->GetTriggerDelayTime(1)->GetValue(), 10e-6, 1e-12);
    EXPECT_NEAR(ctrl->GetTriggerOnTime(1)->GetValue(), 20e-6, 1e-12);
    EXPECT_NEAR(ctrl->GetTriggerOffTime(1)->GetValue(), 300e-6, 1e-12);
    EXPECT_EQ(ctrl->GetTriggerEventCount(1), 77u);
    EXPECT_NEAR(ctrl->GetCurrentOutputParams(2)->GetValue(), 0.126, 1e-9);
    EXPECT_EQ(ctrl->GetTriggerIndex(2), -1) << "255 on the wire is no trigger input";
    EXPECT_EQ(ctrl->GetTriggerIndex(1), 1);
    EXPECT_NEAR(ctrl->GetLoadCurrentMeasure(2), 0.0125, 1e-6);
    EXPECT_NEAR(ctrl->GetLoadVoltageMeasure(2), 3.25, 1e-6);
    EXPECT_DOUBLE_EQ(ctrl->GetVoltageOutputParams(0)->GetValue(), 48.0);
    EXPECT_TRUE(ctrl->GetVoltageOutputAutosense(0));
    EXPECT_DOUBLE_EQ(ctrl->GetVoltageOutputOptimal(0), 30.5);
    EXPECT_DOUBLE_EQ(ctrl->GetVoltageOutputMeasure(0), 29.75);
    EXPECT_DOUBLE_EQ(ctrl->GetTemperature(), 41.5);
    EXPECT_EQ(ctrl->GetFaultCode(), 3);
    EXPECT_DOUBLE_EQ(ctrl->GetInputVoltage(), 23.5);
    EXPECT_DOUBLE_EQ(ctrl->GetMaxInputPower(), 99.5);
    // No signature id was set, so both lists stay empty, and the traffic below has no page request
    // either.
    EXPECT_EQ(ctrl->GetSignatureCount(), 0);
    EXPECT_EQ(ctrl->GetLightheadCount(), 0);

    // A single RA brings parameters and status together. The plus and minus lines open and close
    // the bracket around it, and the device must not be left inside it.
    EXPECT_EQ(Received(), (QStringList{"+", "RA", "-"}));
    EXPECT_FALSE(State().value("in_bracket").toBool());
}

TEST_P(TextSim, ReadParamsAndReadStatusSendTheirOwnRequests)
{
    Start();
    // Temperature belongs to the status and mode to the parameters, so each value can be checked
    // right after the read that brings it.
    Set({{"status", QJsonObject{{"temperature", 55.25}}}, {"mode", 3}});
    kxtest::ClearReceived(sim);
    ASSERT_TRUE(Run(TR_READ_STATUS));
    EXPECT_DOUBLE_EQ(ctrl->GetTemperature(), 55.25);
    ASSERT_TRUE(Run(TR_READ_PARAMS));
    EXPECT_EQ(ctrl->GetRunningMode(), RM_SOFTWARE_TRIGGER);
    // Two transactions make two brackets; they are not merged even when they follow each other
    // directly.
    EXPECT_EQ(Received(), (QStringList{"+", "RT", "-", "+", "RP", "-"}));
}

TEST_P(TextSim, LightheadPagesBuildTheLightheadAndAreReadOnlyWhenItChanges)
{
    Start();
    Set({{"signature_id", "2301020304050607"},
         {"pages", LightheadPages("Vendor A", "Head 1")},
         {"analog_id", 5}});
    ASSERT_TRUE(Run(TR_READ_LIGHTHEAD));
    ASSERT_EQ(ctrl->GetSignatureCount(), 1);
    ASSERT_EQ(ctrl->GetLightheadCount(), 1);
    EXPECT_EQ(ctrl->GetLighthead(0)->GetVendor(), "Vendor A");
    EXPECT_EQ(ctrl->GetLighthead(0)->GetModel(), "Head 1");
    EXPECT_EQ(ctrl->GetLighthead(0)->GetCircuitCount(), 1);
    // The sixteen hex digits of the id are eight bytes, so the leading "23" becomes 0x23 and "01"
    // becomes 1.
    EXPECT_EQ(ctrl->GetSignature(0)->GetId(),
              (std::vector<unsigned char>{0x23, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_GE(ctrl->GetStatusInfoCount(), 1);
    bool analog = false;
    // The entry is searched by name because its place among the status infos is not part of what
    // is tested.
    for (int i = 0; i < ctrl->GetStatusInfoCount(); ++i)
        analog |= ctrl->GetStatusInfoName(i) == "Analog ID" && ctrl->GetStatusInfoValue(i) == "5";
    EXPECT_TRUE(analog);

    // Same lighthead: a read-all transfers no pages and keeps the lighthead.
    kxtest::ClearReceived(sim);
    ASSERT_TRUE(Run(TR_READ_ALL));
    // RL is the request for the pages. The id is the one the controller already holds, so none is
    // sent.
    EXPECT_FALSE(Received().contains("RL"));
    EXPECT_EQ(ctrl->GetLightheadCount(), 1);
    EXPECT_EQ(ctrl->GetLighthead(0)->GetVendor(), "Vendor A");

    // Another lighthead: the read-all reads its pages first.
    Set({{"signature_id", "2301020304050608"}, {"pages", LightheadPages("Vendor B", "Head 2")}});
    kxtest::ClearReceived(sim);
    ASSERT_TRUE(Run(TR_READ_ALL));
    // RL follows RA inside the same bracket: the changed id calls for the pages before the
    // read-all is complete, so one transaction leaves the new lighthead in place.
    EXPECT_EQ(Received(), (QStringList{"+", "RA", "RL", "-"}));
    ASSERT_EQ(ctrl->GetLightheadCount(), 1);
    EXPECT_EQ(ctrl->GetLighthead(0)->GetVendor(), "Vendor B");

    // Lighthead removed.
    Set({{"signature_id", QJsonValue()}});
    // A null id means no lighthead is attached. Here both lists are emptied, whereas a DRAVX
    // controller keeps its lighthead list in the same case.
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_EQ(ctrl->GetSignatureCount(), 0);
    EXPECT_EQ(ctrl->GetLightheadCount(), 0);
}

TEST_P(TextSim, WriteParamsSendsTheClampedModel)
{
    Start();
    // Fills the model from the device first, so the values not changed below go back as they were.
    ASSERT_TRUE(Run(TR_READ_ALL));
    // The mode matters for the clamp: continuous operation limits the current to 0.57 A, which is
    // why the 0.9 A set below arrives as 570 mA.
    ctrl->SetRunningMode(RM_CONTINUOUS);
    ctrl->SetTriggerEdge(TE_NEGATIVE);
    ctrl->GetCurrentOutputParams(0)->SetValue(0.9);    // above the continuous maximum
    ctrl->GetCurrentOutputParams(1)->SetValue(0.0126); // rounds to 13 mA
    ctrl->GetCurrentOutputParams(2)->SetValue(0.0124); // rounds to 12 mA
    ctrl->SetTriggerIndex(3, 7);                       // no such trigger input
    ctrl->SetTriggerIndex(1, 1);
    ctrl->GetVoltageOutputParams(0)->SetValue(123.9); // sent truncated
    ctrl->SetVoltageOutputAutosense(0, true);
    // Times are sent in whole microseconds and rounded, not truncated as the voltage is: 1.6
    // becomes 2, and 0.25 s becomes 250000.
    ctrl->GetTriggerOnTime(0)->SetValue(1.6e-6);
    ctrl->GetTriggerDelayTime(0)->SetValue(15e-6);
    ctrl->GetTriggerOffTime(0)->SetValue(0.25);
    ctrl->SetTriggerMode(1, TM_DISABLED);
    ASSERT_TRUE(Run(TR_WRITE_PARAMS));

    const QJsonObject s = State();
    // The numbers are the wire codes that the read-all test maps back: mode 2 is RM_CONTINUOUS and
    // edge 1 is TE_NEGATIVE.
    EXPECT_EQ(s.value("mode").toInt(), 2);
    EXPECT_EQ(s.value("edge").toInt(), 1);
    const QJsonArray ch = s.value("channels").toArray();
    EXPECT_EQ(ch[0].toObject().value("ma").toInt(), 570);
    EXPECT_EQ(ch[1].toObject().value("ma").toInt(), 13);
    EXPECT_EQ(ch[2].toObject().value("ma").toInt(), 12);
    // An index without a matching input goes out as 255, the value that a read turns back into -1.
    EXPECT_EQ(ch[3].toObject().value("trg").toInt(), 255);
    EXPECT_EQ(ch[1].toObject().value("trg").toInt(), 1);
    const QJsonObject sup = s.value("supplies").toArray()[0].toObject();
    EXPECT_EQ(sup.value("volts").toInt(), 123);
    EXPECT_EQ(sup.value("autosense").toInt(), 1);
    const QJsonArray trg = s.value("triggers").toArray();
    EXPECT_EQ(trg[0].toObject().value("on").toInt(), 2);
    EXPECT_EQ(trg[0].toObject().value("delay").toInt(), 15);
    EXPECT_EQ(trg[0].toObject().value("off").toInt(), 250000);
    EXPECT_EQ(trg[1].toObject().value("enable").toInt(), 0);
    // One write makes the device save once, not once per parameter.
    EXPECT_EQ(s.value("saves").toInt(), 1);
    EXPECT_FALSE(s.value("in_bracket").toBool());
    // The model itself was clamped before it was sent.
    EXPECT_DOUBLE_EQ(ctrl->GetCurrentOutputParams(0)->GetValue(), 0.57);
}

TEST_P(TextSim, TriggerActiveReadAndWrite)
{
    Start(); // firmware 1.3: offered
    ASSERT_EQ(ctrl->GetAvailableTransactionTypes(), 255);
    // The active state is the bit of value 2 in the flags. Input 0 has 1, with that bit clear, and
    // is inactive; input 1 has 2 and is active.
    Set({{"triggers",
          QJsonObject{{"0", QJsonObject{{"flags", 1}}}, {"1", QJsonObject{{"flags", 2}}}}}});
    ASSERT_TRUE(Run(TR_READ_TRIGGER_ACTIVE));
    EXPECT_EQ(ctrl->GetTriggerActive(0), TM_DISABLED);
    EXPECT_EQ(ctrl->GetTriggerActive(1), TM_ENABLED);

    ctrl->SetTriggerActive(0, TM_ENABLED);
    ctrl->SetTriggerActive(1, TM_DISABLED);
    ASSERT_TRUE(Run(TR_WRITE_TRIGGER_ACTIVE));
    const QJsonArray trg = State().value("triggers").toArray();
    // Masked with 2 because only the active bit is under test; the device may use the other flag
    // bits as it likes.
    EXPECT_EQ(trg[0].toObject().value("flags").toInt() & 2, 2);
    EXPECT_EQ(trg[1].toObject().value("flags").toInt() & 2, 0);
}

// A trigger-active write the device does not confirm ("N!") changes nothing
// the library reports: the status read after it, whose answer carries no
// trigger-active lines, gives back the states the device last confirmed, not
// the ones the write asked for. A confirmed write is what that read gives.
TEST_P(TextSim, StatusReadAfterTriggerActiveWriteGivesTheConfirmedStates)
{
    Start();
    for (const kxtest::WriteEndingRow& row : kxtest::kWriteEndings) {
        SCOPED_TRACE(row.name);
        // Lifts the fault an earlier row may have set. Otherwise the device could still be
        // ignoring the N lines when this row begins.
        Fault("none");
        // Confirmed: input 0 inactive, input 1 active.
        Set({{"triggers",
              QJsonObject{{"0", QJsonObject{{"flags", 1}}}, {"1", QJsonObject{{"flags", 3}}}}}});
        ASSERT_TRUE(Run(TR_READ_TRIGGER_ACTIVE));
        // False stands for the starting states just read, true for the flipped ones.
        kxtest::ExpectStates(ctrl, false);
        const bool taken = row.ending == kxtest::WriteEnding::DeviceTakes;
        // With its N lines ignored the device neither takes over the states nor confirms them.
        if (!taken)
            kxtest::Fault(sim, "ignore_lines", {{"tags", QJsonArray{"N"}}});
        kxtest::ClearReceived(sim);
        // A fatal failure inside the helper returns only from the helper; the macro makes it end
        // the test too.
        ASSERT_NO_FATAL_FAILURE(kxtest::WriteFlippedStates(ctrl, row.ending));
        const QStringList sent = Received();
        // Proves that the request really went out. Without this, a row where nothing was sent
        // would look the same as one where the device refused the write.
        EXPECT_TRUE(sent.contains("N#0#1") && sent.contains("N#1#0")) << "the asked-for states";

        ASSERT_TRUE(Run(TR_READ_STATUS));
        kxtest::ExpectStates(ctrl, taken);
        // The device is checked as well as the model, so the two are shown to agree in each row:
        // after a taken write input 0 has the bit and input 1 has lost it, otherwise the reverse.
        const QJsonArray device = State().value("triggers").toArray();
        EXPECT_EQ(device[0].toObject().value("flags").toInt() & 2, taken ? 2 : 0);
        EXPECT_EQ(device[1].toObject().value("flags").toInt() & 2, taken ? 0 : 2);
    }
}

TEST_P(TextSim, RawSendCollectsTheAnswerUpToTheBuffer)
{
    Start();
    // Two lines are sent in one go, a page upload and then "U!". The expected text "U!" is what
    // marks the end of the answer.
    QByteArray tx("UL#0#AABB\rU!\r");
    QByteArray expected("U!");
    unsigned char rx[16];
    // The filler differs from the bytes of the expected answer, so a buffer that was never written
    // cannot pass.
    std::memset(rx, 0xEE, sizeof(rx));
    ctrl->SetBuffersForRawSend(reinterpret_cast<unsigned char*>(tx.data()), tx.size(), rx,
                               sizeof(rx), reinterpret_cast<unsigned char*>(expected.data()),
                               expected.size());
    ASSERT_TRUE(Run(TR_RAW_SEND));
    // Three bytes are compared, one more than the expected text: the carriage return that ends the
    // line is delivered too.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(rx), 3), QByteArray("U!\r"));
    // The upload line gave no text that is checked in the buffer, so its effect is looked up in
    // the device.
    EXPECT_EQ(State().value("raw_pages").toObject().value("0").toString(), "AABB");

    // A buffer smaller than the answer gets its first bytes only.
    unsigned char small[1] = {0};
    // The answer is longer than this one-byte buffer. The transaction must still succeed, and
    // nothing may be written past the end.
    ctrl->SetBuffersForRawSend(reinterpret_cast<unsigned char*>(tx.data()), tx.size(), small, 1,
                               reinterpret_cast<unsigned char*>(expected.data()), expected.size());
    ASSERT_TRUE(Run(TR_RAW_SEND));
    EXPECT_EQ(small[0], 'U');
}

TEST_P(TextSim, SoftwareTriggerIsSentOutsideABracket)
{
    Start();
    ASSERT_TRUE(ctrl->SendSoftwareTrigger(1));
    QJsonArray fired;
    // The call may return before the device has handled the line, so the state is polled for up to
    // 100 times 20 ms, about 2 s.
    for (int i = 0; i < 100 && fired.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fired = State().value("sw_triggers").toArray();
    }
    EXPECT_EQ(fired, (QJsonArray{1}));
    // The list was not cleared after Start, so this also shows that connecting sent no lines of
    // its own.
    EXPECT_EQ(Received(), (QStringList{"XT#1"}));
}

TEST_P(TextSim, SaveParamsCompletesWithoutTraffic)
{
    Start();
    kxtest::ClearReceived(sim);
    bool begun = false;
    bool complete = false;
    // The Com functions are called on the library's worker, in the order begin, process, wait,
    // with one shared timer and a limit of 1 s. Going one level below BeginTransaction lets the
    // test see the result of each step.
    kxtest::RunOnWorker(api, [&]() {
        QElapsedTimer start;
        start.start();
        begun = ctrl->ComBeginTransaction(TR_SAVE_PARAMS, &start, 1.0);
        complete = ctrl->ComProcessTransaction(&start, 1.0);
        ctrl->ComWaitForTransaction(&start, 1.0);
    });
    EXPECT_TRUE(begun);
    EXPECT_TRUE(complete);
    // Gives a line sent by mistake time to reach the simulator; checking at once could find the
    // list empty too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Received().isEmpty());
}

TEST_P(TextSim, DeviceLogRecordsReachTheCallback)
{
    Start();
    // The device hands over its records with the answer to a later request, so nothing is expected
    // before the status read. The two values fill the text: trigger 2 and channel 3.
    Cmd("log", {{"type", 2}, {"code", 1016}, {"value1", 2}, {"value2", 3}});
    Cmd("log", {{"type", 1}, {"code", 9}});
    ASSERT_TRUE(Run(TR_READ_STATUS));
    // Matches the whole event, including the controller and the default priority, and waits up to
    // 2 s because the callback need not have run when the transaction ends.
    auto has = [&](int type, int code, const std::string& text) {
        return events.WaitFor(
            [&](const CEventLog::Event& e) {
                return e.code == KXLIB_EVENT_LOG && e.controller == ctrl
                       && e.message.source == "Controller" && int(e.message.type) == type
                       && int(e.message.code) == code && e.message.message == text
                       && e.message.priority == EM_PRIORITY_DEFAULT;
            },
            2.0);
    };
    EXPECT_TRUE(has(2, 1016,
                    "Minimum offtime on trigger 2 limited because of MOSFET dissipation on "
                    "channel 3."));
    // This code has no text for type 1, and the library then reports a fixed placeholder instead
    // of dropping the record.
    EXPECT_TRUE(has(1, 9, "Empty message."));

    // A record inside a write's answer is reported too.
    Cmd("log", {{"type", 0}, {"code", 4}});
    ASSERT_TRUE(Run(TR_WRITE_PARAMS));
    EXPECT_TRUE(has(0, 4, "Error: Temperature too high."));
}

TEST_P(TextSim, Drav1HasNoTextsForLightheadCodesAndOffersTriggerActive)
{
    kxtest::ControllerSetup setup;
    setup.model = "DRAVX";
    // Well below the 1.3 that a PELKX needs, yet this model offers the full 95 running modes.
    setup.firmware = "0.1";
    Start(setup);
    EXPECT_EQ(ctrl->GetAvailableRunningModes(), 95);
    EXPECT_FALSE(ctrl->IsLightheadAutoDetectable());
    Set({{"analog_id", 4}});
    // Of these two codes only 3 has a text on this model, so the pair shows both the placeholder
    // and a normal message.
    Cmd("log", {{"type", 2}, {"code", 2}});
    Cmd("log", {{"type", 2}, {"code", 3}});
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_TRUE(events.WaitFor(
        [&](const CEventLog::Event& e) {
            return e.message.code == 2 && e.message.message == "Empty message.";
        },
        2.0));
    EXPECT_TRUE(events.WaitFor(
        [&](const CEventLog::Event& e) {
            return e.message.code == 3 && e.message.message == "Error: Wrong parameters.";
        },
        2.0));
    // The device does have an analog id, 4, but this model must not list it.
    for (int i = 0; i < ctrl->GetStatusInfoCount(); ++i)
        EXPECT_NE(ctrl->GetStatusInfoName(i), "Analog ID");
}

// The lighthead of kxtest::kOneCircuitDefinitionFile, as the controller holds it: the very
// objects loaded from the file, with the circuit's limits.
void ExpectLoadedLighthead(CKxControllerBase* ctrl, const IKxLighthead* loaded,
                           const IKxLightheadCircuit* circuit)
{
    ASSERT_EQ(ctrl->GetLightheadCount(), 1);
    // Compares pointers, so an equal but rebuilt lighthead fails. The assertion also comes before
    // the first use of the object: if the list had been replaced, the old pointer might no longer
    // be valid.
    ASSERT_EQ(ctrl->GetLighthead(0), loaded) << "the lighthead object is kept";
    EXPECT_EQ(loaded->GetVendor(), "Vendor F");
    EXPECT_EQ(loaded->GetModel(), "Head F");
    ASSERT_EQ(loaded->GetCircuitCount(), 1);
    ASSERT_EQ(loaded->GetCircuit(0), circuit) << "its circuits are not rebuilt";
    EXPECT_EQ(circuit->GetJoinedChannels(), (std::vector<int>{0, 1}));
    EXPECT_NEAR(circuit->GetDCCurrentRange()->GetMax(), 3.0, 1e-9);
    EXPECT_NEAR(circuit->GetPulseCurrentRange()->GetMax(), 15.0, 1e-9);
    EXPECT_NEAR(circuit->GetOnTimeRange()->GetMax(), 0.001, 1e-12);
    int head = -1;
    int index = -1;
    // Channel 1 is the second of the joined channels 0 and 1, so it must lead to the same circuit,
    // number 0 of lighthead 0. The -1 start values show whether the outputs were really filled in.
    EXPECT_TRUE(ctrl->GetCircuitIndex(1, head, index));
    EXPECT_EQ(head, 0);
    EXPECT_EQ(index, 0);
}

// Pages of a digital lighthead record whose header is changed at `offset`.
QJsonArray PagesWithHeaderByte(int offset, char value)
{
    QJsonArray pages = LightheadPages("Vendor X", "Head X");
    // The first page holds the header as hex text. Decoding it first makes the offset count bytes,
    // not digits: offset 6 is hex digits 12 and 13. The offset must lie within the header.
    QByteArray header = QByteArray::fromHex(pages[0].toString().toLatin1());
    header[offset] = value;
    pages[0] = QString::fromLatin1(header.toHex());
    return pages;
}

TEST_P(TextSim, Drav1KeepsALoadedLightheadUntilTheDeviceReportsOne)
{
    kxtest::ControllerSetup setup;
    setup.model = "DRAVX";
    Start(setup);
    ASSERT_FALSE(ctrl->IsLightheadAutoDetectable());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("head.kxlib_did");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(kxtest::kOneCircuitDefinitionFile);
    out.close();

    QJsonArray partial;
    // Only the first four pages are handed over, which leaves the record incomplete.
    for (int p = 0; p < 4; ++p)
        partial.append(LightheadPages("Vendor X", "Head X")[p]);
    // Ways a device reports no usable lighthead; the signature list follows
    // the device, the lighthead list stays as it was.
    const struct
    {
        const char* name;
        QJsonValue id;
        QJsonArray pages;
        // Is 1 where all pages arrived, even if no lighthead can be built from them, and 0 without
        // an id or with pages missing.
        int signatures;
    } none[] = {
        {"no lighthead", QJsonValue(), {}, 0},
        {"pages that never all arrive", "2301020304050601", partial, 0},
        {"pages without a record", "2301020304050602", PagesWithHeaderByte(0, 'X'), 1},
        {"record without circuits", "2301020304050603", PagesWithHeaderByte(6, 0), 1},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        Set({{"signature_id", c.id}, {"pages", c.pages}});
        // Loaded again for each row, after the device state is set, so each row starts with new
        // objects and its own pointers to compare.
        ASSERT_TRUE(ctrl->LoadLightheadDefFromFile(file.toStdString()));
        const IKxLighthead* loaded = ctrl->GetLighthead(0);
        ASSERT_NE(loaded, nullptr);
        const IKxLightheadCircuit* circuit = loaded->GetCircuit(0);
        ASSERT_NE(circuit, nullptr);
        // One load has to survive the three kinds of read in a row, with the signature count
        // unchanged after each of them.
        for (Transaction read : {TR_READ_ALL, TR_READ_LIGHTHEAD, TR_READ_PARAMS}) {
            SCOPED_TRACE(read);
            ASSERT_TRUE(Run(read));
            ExpectLoadedLighthead(ctrl, loaded, circuit);
            EXPECT_EQ(ctrl->GetSignatureCount(), c.signatures);
        }
    }

    // A real signature: the device's lighthead replaces the loaded one.
    Set({{"signature_id", "2301020304050607"}, {"pages", LightheadPages("Vendor A", "Head 1")}});
    kxtest::ClearReceived(sim);
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_TRUE(Received().contains("RL"));
    ASSERT_EQ(ctrl->GetLightheadCount(), 1);
    EXPECT_EQ(ctrl->GetLighthead(0)->GetVendor(), "Vendor A");
    EXPECT_EQ(ctrl->GetLighthead(0)->GetSignatureIdString(), "2301020304050607");
    ASSERT_EQ(ctrl->GetLighthead(0)->GetCircuitCount(), 1);
    // The 0.2 A limit comes from the device's pages; the loaded file would have given 3.0.
    EXPECT_NEAR(ctrl->GetLighthead(0)->GetCircuit(0)->GetDCCurrentRange()->GetMax(), 0.2, 1e-9);
    ASSERT_EQ(ctrl->GetSignatureCount(), 1);

    // A file loaded over it stays while the device reports the same lighthead
    // without its pages; a read of the lighthead hands the device's back.
    ASSERT_TRUE(ctrl->LoadLightheadDefFromFile(file.toStdString()));
    // The second load makes a new object, so the pointer has to be fetched again before the
    // comparison.
    const IKxLighthead* loaded = ctrl->GetLighthead(0);
    ASSERT_TRUE(Run(TR_READ_ALL));
    ExpectLoadedLighthead(ctrl, loaded, loaded->GetCircuit(0));
    ASSERT_TRUE(Run(TR_READ_LIGHTHEAD));
    ASSERT_EQ(ctrl->GetLightheadCount(), 1);
    EXPECT_EQ(ctrl->GetLighthead(0)->GetVendor(), "Vendor A");

    // The device's lighthead taken off: the list stays, the signature goes.
    Set({{"signature_id", QJsonValue()}});
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_EQ(ctrl->GetSignatureCount(), 0);
    ASSERT_EQ(ctrl->GetLightheadCount(), 1);
    EXPECT_EQ(ctrl->GetLighthead(0)->GetVendor(), "Vendor A");
}

TEST_P(TextSim, SilentDeviceMakesBeginFail)
{
    Start();
    Fault("silent");
    kxtest::ClearReceived(sim);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(ctrl->BeginTransaction(TR_READ_ALL));
    // Twice the 2 s budget: beginning may use up its time, but it must not wait without end.
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
    const QStringList lines = Received();
    // The opening line goes out, but RA waits for the device to answer it. That is why a silent
    // device already fails the begin and not only the wait.
    EXPECT_TRUE(lines.contains("+"));
    EXPECT_FALSE(lines.contains("RA"));

    Fault("none");
    EXPECT_TRUE(Run(TR_READ_ALL)) << "usable again once the device answers";
}

TEST_P(TextSim, DeviceStoppingMidReplyTimesOutAndLeavesTheControllerUsable)
{
    for (const char* fault : {"cut", "endless"}) {
        SCOPED_TRACE(fault);
        // Only the first round starts a device. The second one reuses the same controller and
        // link, so it also shows that the first failure left nothing behind.
        if (!ctrl)
            Start();
        Fault(fault);
        // The bracket is still answered, so the begin succeeds and the fault shows up only while
        // waiting for the reply.
        ASSERT_TRUE(ctrl->BeginTransaction(TR_READ_ALL));
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(ctrl->WaitForTransaction());
        // The 2 s budget plus 1 s of slack gives a limit of 3000 ms.
        EXPECT_LT(timer.elapsed(), (kBudget + 1.0) * 1000);
        EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
        Set({{"status", QJsonObject{{"temperature", 12.5}}}});
        // The fault mode is not reset before this read, which must complete and bring the new
        // temperature.
        EXPECT_TRUE(Run(TR_READ_ALL));
        EXPECT_DOUBLE_EQ(ctrl->GetTemperature(), 12.5);
    }
}

TEST_P(TextSim, GarbageLinesFailTheReadAndKeepTheModel)
{
    Start();
    Set({{"channels", QJsonObject{{"0", QJsonObject{{"ma", 250}}}}}});
    ASSERT_TRUE(Run(TR_READ_ALL));
    // The known starting value; without it the later check for an unchanged 0.25 would prove
    // nothing.
    ASSERT_NEAR(ctrl->GetCurrentOutputParams(0)->GetValue(), 0.25, 1e-9);

    // Junk lines, some of which cannot be parsed, before the device's answer.
    Set({{"channels", QJsonObject{{"0", QJsonObject{{"ma", 400}}}}}});
    Fault("garbage");
    // The device's proper answer follows the junk, but the read as a whole counts as failed and
    // the 400 mA in it is not taken over.
    EXPECT_FALSE(Run(TR_READ_ALL));
    EXPECT_NEAR(ctrl->GetCurrentOutputParams(0)->GetValue(), 0.25, 1e-9)
        << "the model keeps what the last completed read brought";
    EXPECT_EQ(ctrl->GetCurrentOutputsCount(), 4);
    // Junk must not change the number of outputs or leave a signature behind either.
    EXPECT_EQ(ctrl->GetSignatureCount(), 0);

    Fault("none");
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_NEAR(ctrl->GetCurrentOutputParams(0)->GetValue(), 0.4, 1e-9);
}

TEST_P(TextSim, LateAnswerWithinBudgetStillCompletes)
{
    Start();
    // A delay of 0.3 s is well inside the 2 s budget.
    kxtest::Fault(sim, "late", {{"delay", 0.3}});
    EXPECT_TRUE(Run(TR_READ_PARAMS));
}

TEST_P(TextSim, DroppedConnectionIsReportedAsLostLink)
{
    if (GetParam() != Link::Tcp)
        GTEST_SKIP() << "a serial line cannot be dropped by the device";
    Start();
    Fault("drop");
    // The begin still succeeds; the loss is noticed during the wait.
    EXPECT_TRUE(ctrl->BeginTransaction(TR_READ_ALL));
    EXPECT_FALSE(ctrl->WaitForTransaction());
    // The loss is announced by two events, a log message and a disconnect. Each is waited for by
    // itself, so their order is not tested.
    EXPECT_TRUE(events.WaitFor(
        [&](const CEventLog::Event& e) {
            return e.code == KXLIB_EVENT_LOG && e.controller == ctrl
                   && e.message.message == "Connection timeout.";
        },
        3.0));
    EXPECT_TRUE(events.WaitFor(
        [&](const CEventLog::Event& e) {
            return e.code == KXLIB_EVENT_DISCONNECT && e.controller == ctrl;
        },
        3.0));
    // Checked after the disconnect event was seen, so the controller has had time to change its
    // state.
    EXPECT_FALSE(ctrl->IsConnected());
}

// The lambda gives the two runs readable names ending in Tcp or Pty instead of a running number.
INSTANTIATE_TEST_SUITE_P(Links, TextSim, ::testing::Values(Link::Tcp, Link::Pty),
                         [](const ::testing::TestParamInfo<Link>& info) {
                             return info.param == Link::Tcp ? "Tcp" : "Pty";
                         });

} // namespace
