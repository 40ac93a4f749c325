// Binary-family controllers against the simulated device over TCP and over a
// pseudo-terminal, driven through the public controller operations: read,
// write, save, trigger-active states, software trigger, misbehaving devices
// and the network settings change.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QUdpSocket>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "api/KxLibAPI.h"
#include "families/binary/KxControllerDRAVx.h"
#include "sdk/families/binary/LittleEndian.h"
#include "support/ControllerFixture.h"
#include "support/SimulatorCommand.h"
#include "support/SimulatorProcess.h"
#include "support/TestController.h"
#include "support/TriggerActiveWrite.h"

using namespace kxlib;
using kxtest::Le;
using kxtest::LeFloat;

namespace {

// Runs each fixture test twice, once over TCP and once over a pseudo-terminal, against a simulator
// process started for that test. A test usually changes the simulated memory or sets a fault, runs
// a transaction through Run, and then compares the controller's model with the memory image and
// the list of commands that the simulator reports. Simulator commands go beside the controller's
// own link, so the device side can be prepared and inspected independently. SetUp starts the
// library first, then the simulator, then adds and connects the controller; TearDown stops the
// library before the simulator.
enum class Link
{
    Tcp,
    Pty
};

// In seconds, given to the library at its start; the test of misbehaving devices derives its upper
// time limit from it.
const double kBudget = 2.0;

// Holds one library, one simulator and one connected controller per test, so no memory, fault or
// received command is carried over from one test to the next.
class BinarySim : public ::testing::TestWithParam<Link>
{
protected:
    void SetUp() override
    {
        api = kxtest::StartLibrary(events, kBudget);
        ASSERT_NE(api, nullptr);
        address = kxtest::UniqueLoopbackAddress(31);
        ASSERT_TRUE(sim.Start(kxtest::kBinarySimulator, {"--address", address}));
        // The path of the pseudo-terminal is known only once the simulator runs, so it is taken
        // from its ready message.
        const QString pty = sim.ReadyInfo().value("pty").toString();
        // The name as the device pads it; the controller shows it trimmed.
        DISCOVERY_PARAMS record = kxtest::BinarySimRecord();
        record.userDefinedName = "  sim-controller ";
        if (GetParam() == Link::Tcp) {
            ctrl = kxtest::AddTcpBinaryController(api, address, record);
        } else {
            // The serial link does not need the address, but the record still carries it as a
            // number, as a discovery answer would.
            record.ipAddress = QHostAddress(address).toIPv4Address();
            ctrl = kxtest::AddSerialBinaryController(api, pty, record);
        }
        ASSERT_NE(ctrl, nullptr);
        ASSERT_TRUE(ctrl->Connect());
    }

    void TearDown() override
    {
        // The library goes first so that it does not see its device vanish while it is still
        // running.
        kxtest::StopLibrary(api, events);
        sim.Stop();
    }

    // Waits only if the transaction could begin, so false can mean either that it was refused or
    // that it failed on the way.
    bool Run(Transaction t) { return ctrl->BeginTransaction(t) && ctrl->WaitForTransaction(); }

    QJsonObject Cmd(const QString& name, const QJsonObject& args = {})
    {
        return kxtest::CommandOk(sim, name, args);
    }
    // The value is 64 bits wide so that words such as 0xFFFFFFFE reach the simulator as positive
    // numbers.
    void SetU32(int address, qint64 value) { SetMemory({{"address", address}, {"u32", value}}); }
    void SetF32(int address, double value) { SetMemory({{"address", address}, {"f32", value}}); }
    void SetMemory(const QJsonObject& write)
    {
        kxtest::SetState(sim, {{"memory", QJsonArray{write}}});
    }
    // The device's own memory, fetched from the simulator and not over the link, so it shows what
    // was really stored.
    QByteArray Image()
    {
        return QByteArray::fromHex(kxtest::State(sim).value("image").toString().toLatin1());
    }
    QJsonArray Received() { return kxtest::Received(sim); }

    CKxLibAPI* api = nullptr;
    CKxControllerDRAVx* ctrl = nullptr;
    kxtest::CSimulatorProcess sim;
    kxtest::CEventLog events;
    QString address;
};

TEST_P(BinarySim, SetUpAsDiscoveryWould)
{
    EXPECT_EQ(ctrl->GetControllerModel(), "DRAV2");
    EXPECT_EQ(ctrl->GetSerialNumber(), "001A2B3C4D5E");
    // The unique address is a value of its own: it ends in 5F while the serial number ends in 5E,
    // so mixing up the two fields would be noticed.
    EXPECT_EQ(ctrl->GetUniqueAddress(), "00:1A:2B:3C:4D:5F");
    EXPECT_EQ(ctrl->GetUserDefinedName(), "sim-controller");
    EXPECT_EQ(ctrl->GetFsblVersion(), "0.9.0.2");
    EXPECT_EQ(ctrl->GetCurrentOutputsCount(), 2);
    EXPECT_EQ(ctrl->GetTriggerInputCount(), 2);
    EXPECT_TRUE(ctrl->IsTriggerActiveAvailable());
    EXPECT_DOUBLE_EQ(ctrl->GetInputPowerLimit(), 250.0);
    // The network settings appear in different places: as connection parameters over TCP, where
    // they describe the link in use, and as status information over the serial line.
    if (GetParam() == Link::Tcp) {
        EXPECT_EQ(ctrl->GetConnectionType(), CT_ETHERNET);
        EXPECT_EQ(ctrl->GetConnectionParam(0), address.toStdString());
        EXPECT_EQ(ctrl->GetConnectionParam(1), "255.0.0.0");
        EXPECT_EQ(ctrl->GetConnectionParam(2), "PERSISTENT");
        EXPECT_EQ(ctrl->GetStatusInfoCount(), 0);
    } else {
        EXPECT_EQ(ctrl->GetConnectionType(), CT_SERIAL);
        EXPECT_EQ(ctrl->GetStatusInfoCount(), 3);
        EXPECT_EQ(ctrl->GetStatusInfoName(2), "DHCP");
        EXPECT_EQ(ctrl->GetStatusInfoValue(2), "No");
    }
}

TEST_P(BinarySim, ReadAllBringsTheDeviceValues)
{
    // Picks values that a new controller does not hold, partly for the second item of a bank, so
    // that a wrong offset or a missed word shows.
    SetU32(0, RM_CONTINUOUS);
    SetU32(4, 0xFFFFFFFE); // fault code -2
    SetF32(8, 24.0);
    SetU32(24, 1);
    SetU32(44, 0);
    SetF32(60, 1.25);
    SetU32(76, 0);
    // The word of input 0, which decides the edge for the whole controller.
    SetU32(88, 2);
    SetU32(124, 250);
    SetF32(512, 23.5);
    SetF32(516, 180.0);
    SetF32(580, 0.5);
    SetU32(600, 11);
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_EQ(ctrl->GetRunningMode(), RM_CONTINUOUS);
    EXPECT_EQ(ctrl->GetFaultCode(), -2);
    EXPECT_DOUBLE_EQ(ctrl->GetVoltageOutputParams(0)->GetValue(), 24.0);
    EXPECT_TRUE(ctrl->GetVoltageOutputAutosense(0));
    EXPECT_EQ(ctrl->GetTriggerIndex(1), 0);
    EXPECT_DOUBLE_EQ(ctrl->GetCurrentOutputParams(1)->GetValue(), 1.25);
    EXPECT_EQ(ctrl->GetTriggerMode(1), TM_DISABLED);
    EXPECT_EQ(ctrl->GetTriggerEdge(), TE_NEGATIVE);
    EXPECT_DOUBLE_EQ(ctrl->GetTriggerDelayTime(1)->GetValue(), 0.000250);
    EXPECT_DOUBLE_EQ(ctrl->GetInputVoltage(), 23.5);
    EXPECT_DOUBLE_EQ(ctrl->GetMaxInputPower(), 180.0);
    EXPECT_DOUBLE_EQ(ctrl->GetLoadCurrentMeasure(0), 0.5);
    EXPECT_EQ(ctrl->GetTriggerEventCount(1), 11u);

    // Both blocks were asked for, parameters first.
    QJsonArray reads;
    // Keeps the read commands alone, since the simulator lists everything it receives.
    for (const QJsonValue& v : Received())
        if (v.toObject().value("cmd") == "read")
            reads.append(v);
    // Exactly two, so a repeated request would fail the test as well.
    ASSERT_EQ(reads.size(), 2);
    EXPECT_EQ(reads[0].toObject().value("address").toInt(), 0);
    EXPECT_EQ(reads[0].toObject().value("length").toInt(), 240);
    EXPECT_EQ(reads[1].toObject().value("address").toInt(), 512);
    EXPECT_EQ(reads[1].toObject().value("length").toInt(), 100);
}

TEST_P(BinarySim, WriteStoresWhatTheHostSet)
{
    SetU32(220, 0xA5A5A5A5); // bytes the model does not own
    // The read has to come first: it brings the word at 220 into the controller's image, and the
    // write then sends the complete block. Without it the write would replace that word with
    // whatever the image held before.
    ASSERT_TRUE(Run(TR_READ_ALL));
    ctrl->SetRunningMode(RM_EXTERNAL_TRIGGER);
    ctrl->SetTriggerEdge(TE_NEGATIVE);
    ctrl->SetTriggerMode(0, TM_DISABLED);
    ctrl->GetTriggerOnTime(1)->SetValue(0.000249);
    ctrl->GetTriggerDelayTime(0)->SetValue(0.0012);
    ctrl->GetTriggerOffTime(1)->SetValue(2.5);
    ctrl->SetTriggerIndex(0, 1);
    // There is no input 5, so the device is expected to receive -1, seen below as 0xFFFFFFFF.
    ctrl->SetTriggerIndex(1, 5);
    ctrl->GetCurrentOutputParams(0)->SetValue(0.75);
    ctrl->GetVoltageOutputParams(0)->SetValue(30.0);
    ctrl->SetVoltageOutputAutosense(0, true);
    ctrl->SetMaxInputPower(120.0);
    ctrl->SetMaxTemp(55.0);
    ASSERT_TRUE(Run(TR_WRITE_PARAMS));

    const QByteArray image = Image();
    // The status block starts at 512 and has 100 bytes, which makes 612 in all.
    ASSERT_EQ(image.size(), 612);
    EXPECT_EQ(Le(image, 0), uint32_t(RM_EXTERNAL_TRIGGER));
    EXPECT_EQ(Le(image, 72), 0u);
    EXPECT_EQ(Le(image, 76), 1u);
    EXPECT_EQ(Le(image, 88), 2u);
    // Input 1 gets the same edge as input 0, as the model keeps a single one for both.
    EXPECT_EQ(Le(image, 92), 2u);
    EXPECT_EQ(Le(image, 120), 1200u);
    EXPECT_EQ(Le(image, 140), 249u);
    EXPECT_EQ(Le(image, 156), 2500000u);
    EXPECT_EQ(Le(image, 40), 1u);
    EXPECT_EQ(Le(image, 44), 0xFFFFFFFFu);
    EXPECT_EQ(LeFloat(image, 56), 0.75f);
    EXPECT_EQ(LeFloat(image, 8), 30.0f);
    EXPECT_EQ(Le(image, 24), 1u);
    EXPECT_EQ(LeFloat(image, 200), 120.0f);
    EXPECT_EQ(LeFloat(image, 204), 55.0f);
    EXPECT_EQ(Le(image, 220), 0xA5A5A5A5u);
    // Beyond the single values, device and controller must agree on every byte of the parameter
    // block.
    EXPECT_EQ(image.left(240), ctrl->DeviceImage().Slice(0, 240));
    // The status block was not written.
    EXPECT_EQ(LeFloat(image, 512), 24.0f);
}

TEST_P(BinarySim, SaveTriggerActiveAndSoftwareTrigger)
{
    ASSERT_TRUE(Run(TR_SAVE_PARAMS));
    EXPECT_EQ(Cmd("received").value("saves").toInt(), 1);

    SetU32(104, 0);
    SetU32(108, 1);
    ASSERT_TRUE(Run(TR_READ_TRIGGER_ACTIVE));
    EXPECT_EQ(ctrl->GetTriggerActive(0), TM_DISABLED);
    EXPECT_EQ(ctrl->GetTriggerActive(1), TM_ENABLED);

    ctrl->SetTriggerActive(0, TM_ENABLED);
    ctrl->SetTriggerActive(1, TM_DISABLED);
    ctrl->GetTriggerOnTime(0)->SetValue(0.25); // must not travel with it
    // Gives the on time a value of its own on the device. If the write covered more than the
    // trigger-active words, 999 would be replaced.
    SetU32(136, 999);
    // Forgets the commands so far, so that the size check below counts this one write.
    kxtest::ClearReceived(sim);
    ASSERT_TRUE(Run(TR_WRITE_TRIGGER_ACTIVE));
    const QJsonArray received = Received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].toObject().value("address").toInt(), 104);
    EXPECT_EQ(received[0].toObject().value("length").toInt(), 16);
    const QByteArray image = Image();
    EXPECT_EQ(Le(image, 104), 1u);
    EXPECT_EQ(Le(image, 108), 0u);
    EXPECT_EQ(Le(image, 136), 999u);

    kxtest::ClearReceived(sim);
    ASSERT_TRUE(ctrl->SendSoftwareTrigger(1));
    QJsonArray triggers;
    // SendSoftwareTrigger can return before the device has handled the message, so the test asks
    // up to 100 times with 20 ms between, about 2 s, and stops at the first entry.
    for (int i = 0; i < 100 && triggers.isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        triggers = Cmd("received").value("triggers").toArray();
    }
    ASSERT_EQ(triggers.size(), 1);
    // One flag per input slot, with the second one set for trigger 1.
    EXPECT_EQ(triggers[0].toArray(), QJsonArray({0, 1, 0, 0}));
    // The device's answer to the trigger does not disturb the next read.
    SetU32(0, RM_SOFTWARE_TRIGGER);
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_EQ(ctrl->GetRunningMode(), RM_SOFTWARE_TRIGGER);
}

// The device image takes the trigger-active states of a write only when the
// device acknowledges it; what is sent is the same either way: the asked-for
// states and the unused words of the block as the image holds them. The
// status read after the write gives what the device holds.
TEST_P(BinarySim, TriggerActiveWriteReachesTheImageOnlyWhenAcknowledged)
{
    for (const kxtest::WriteEndingRow& row : kxtest::kWriteEndings) {
        SCOPED_TRACE(row.name);
        // Removes the fault of the row before, which would otherwise make the device ignore this
        // row's preparation too.
        kxtest::Fault(sim, "none");
        // Confirmed: input 0 inactive, input 1 active; the two unused words
        // hold values of their own.
        for (const auto& word : {std::make_pair(104, 0), std::make_pair(108, 1),
                                 std::make_pair(112, 5), std::make_pair(116, 6)})
            SetU32(word.first, word.second);
        // Brings image and device to the same known states, so that a later difference can be put
        // down to the write.
        ASSERT_TRUE(Run(TR_READ_TRIGGER_ACTIVE));
        kxtest::ExpectStates(ctrl, false);
        const bool taken = row.ending == kxtest::WriteEnding::DeviceTakes;
        // The device drops writes to address 104, so no acknowledgement comes and its memory keeps
        // the old states.
        if (!taken)
            kxtest::Fault(sim, "ignore_writes", {{"addresses", QJsonArray{104}}});
        kxtest::ClearReceived(sim);
        // A fatal assertion inside a helper leaves just the helper; this wrapper ends the test as
        // well.
        ASSERT_NO_FATAL_FAILURE(kxtest::WriteFlippedStates(ctrl, row.ending));
        const QJsonArray sent = Received();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].toObject().value("address").toInt(), 104);
        // Four words: 1 and 0 are the flipped states, 5 and 6 the unused words, sent back as they
        // were read and not as zeros.
        EXPECT_EQ(sent[0].toObject().value("data").toString(), "01000000000000000500000006000000");

        // Checked before the status read below, which would refresh the states and hide a wrong
        // image.
        EXPECT_EQ(ctrl->DeviceImage().U32(104), taken ? 1u : 0u);
        EXPECT_EQ(ctrl->DeviceImage().U32(108), taken ? 0u : 1u);
        ASSERT_TRUE(Run(TR_READ_STATUS));
        kxtest::ExpectStates(ctrl, taken);
        const QByteArray image = Image();
        EXPECT_EQ(Le(image, 104), taken ? 1u : 0u);
        EXPECT_EQ(Le(image, 108), taken ? 0u : 1u);
    }
}

TEST_P(BinarySim, MisbehavingDevice)
{
    // Each row sets one fault and says whether the transaction should still succeed. Split or slow
    // answers are only a matter of timing and must work; damaged, missing or wrong answers must
    // end in failure.
    struct Case
    {
        const char* what;
        QJsonObject fault;
        Transaction transaction;
        bool succeeds;
    } cases[] = {
        {"silent", {{"mode", "silent"}}, TR_READ_ALL, false},
        {"wrong CRC", {{"mode", "bad_crc"}}, TR_READ_ALL, false},
        {"wrong length field", {{"mode", "wrong_length"}, {"delta", 4}}, TR_READ_ALL, false},
        {"parameter answer lost",
         {{"mode", "ignore_reads"}, {"addresses", QJsonArray({0})}},
         TR_READ_ALL,
         false},
        {"write acknowledged with 0", {{"mode", "ack"}, {"value", 0}}, TR_WRITE_PARAMS, false},
        {"save acknowledged with 2", {{"mode", "ack"}, {"value", 2}}, TR_SAVE_PARAMS, false},
        {"answers split in two", {{"mode", "split"}}, TR_READ_ALL, true},
        {"slow answers", {{"mode", "late"}, {"delay", 0.3}}, TR_READ_ALL, true},
    };
    for (const Case& c : cases) {
        // Starts each row from a known mode in both device and model, which also proves that the
        // row before left the link working.
        SetU32(0, RM_CONTINUOUS);
        ASSERT_TRUE(Run(TR_READ_ALL)) << c.what;
        ASSERT_EQ(ctrl->GetRunningMode(), RM_CONTINUOUS) << c.what;
        // The device changes; a failed read must leave the model as it was.
        SetU32(0, RM_EXTERNAL_SWITCH);
        Cmd("fault", c.fault);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(Run(c.transaction), c.succeeds) << c.what;
        // A failure has to come in time too: the 2 s budget plus 1.5 s of slack for a slow
        // machine.
        EXPECT_LT(timer.elapsed(), qint64(kBudget * 1000) + 1500) << c.what;
        // Limited to reads, because a failed write or save says nothing about what a read would
        // have put into the model.
        if (!c.succeeds && c.transaction == TR_READ_ALL) {
            EXPECT_EQ(ctrl->GetRunningMode(), RM_CONTINUOUS) << c.what;
        }
        // All rows that succeed are reads, so the model must now show the changed mode.
        if (c.succeeds) {
            EXPECT_EQ(ctrl->GetRunningMode(), RM_EXTERNAL_SWITCH) << c.what;
        }
        kxtest::Heal(sim);
        ctrl->SetRunningMode(RM_CONTINUOUS);
    }
    // Afterwards the device is served normally again.
    SetU32(0, RM_OFF);
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_EQ(ctrl->GetRunningMode(), RM_OFF);
}

TEST_P(BinarySim, DroppedLink)
{
    if (GetParam() != Link::Tcp)
        GTEST_SKIP() << "a pseudo-terminal has no link to drop";
    kxtest::Fault(sim, "drop");
    EXPECT_FALSE(Run(TR_READ_ALL));
    // The disconnect is reported as an event that may come after Run has returned, so the test
    // waits for it, and it must name this very controller.
    EXPECT_TRUE(events.WaitFor(
        [&](const kxtest::CEventLog::Event& e) {
            return e.code == KXLIB_EVENT_DISCONNECT && e.controller == ctrl;
        },
        3.0));
    EXPECT_FALSE(ctrl->IsConnected());
}

// The network settings change over the serial line: only the exact
// acknowledgement counts. (Over the network it goes out as a broadcast, which
// belongs in a private network namespace.)
TEST_P(BinarySim, AddressChangeAcknowledgedOnlyByTheExactAnswer)
{
    if (GetParam() != Link::Pty)
        GTEST_SKIP() << "the network form is a broadcast";
    ctrl->Disconnect(); // a connected controller is not reconfigured
    // The order is address, mask, addressing mode, name, gateway and two name servers, as the
    // checks at the end show. The lower-case mode and the name of 40 characters are deliberate
    // edge cases.
    const std::vector<std::string> params = {
        "10.1.2.3", "255.255.0.0", "dhcp",    std::string(40, 'n'),
        "10.1.0.1", "10.1.0.2",    "10.1.0.3"};
    // Two values out of seven are refused before anything is sent; the empty list shows that the
    // device saw no request.
    EXPECT_FALSE(ctrl->ChangeConnectionParams({"10.1.2.3", "255.255.0.0"}));
    EXPECT_TRUE(Received().isEmpty());

    // The expected answer is the code 0xA7 and the word 1, so each reply here is wrong in one
    // respect: the value, the code or the length.
    struct Wrong
    {
        const char* what;
        const char* reply;
    } wrong[] = {{"value 0", "a700000000"},
                 {"value 2", "a702000000"},
                 {"other code", "c101000000"},
                 {"extra byte", "a70100000000"}};
    for (const Wrong& w : wrong) {
        kxtest::Fault(sim, "network_reply", {{"reply", w.reply}});
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(ctrl->ChangeConnectionParams(params)) << w.what;
        // A wrong reply must not keep the caller waiting without end.
        EXPECT_LT(timer.elapsed(), 5000) << w.what;
    }
    kxtest::Heal(sim);
    // Drops the requests from the failed attempts, so the first entry below belongs to the good
    // one.
    kxtest::ClearReceived(sim);
    EXPECT_TRUE(ctrl->ChangeConnectionParams(params));
    const QJsonArray received = Received();
    ASSERT_FALSE(received.isEmpty());
    const QJsonObject request = received[0].toObject();
    // The serial number 001A2B3C4D5E followed by two zero bytes, which makes eight bytes.
    EXPECT_EQ(request.value("identity").toString(), "001A2B3C4D5E0000");
    EXPECT_EQ(request.value("length").toInt(), 56);
    const QJsonObject net = kxtest::State(sim).value("network").toObject();
    EXPECT_EQ(net.value("ip").toString(), "10.1.2.3");
    EXPECT_EQ(net.value("mask").toString(), "255.255.0.0");
    EXPECT_EQ(net.value("dhcp").toInt(), 0); // only "DHCP" exactly means DHCP
    // The name of 40 characters is cut to 31 and not refused.
    EXPECT_EQ(net.value("name").toString(), QString(31, 'n'));
    EXPECT_EQ(net.value("gateway").toString(), "10.1.0.1");
    EXPECT_EQ(net.value("dns1").toString(), "10.1.0.2");
    EXPECT_EQ(net.value("dns2").toString(), "10.1.0.3");
}

INSTANTIATE_TEST_SUITE_P(Links, BinarySim, ::testing::Values(Link::Tcp, Link::Pty),
                         [](const ::testing::TestParamInfo<Link>& info) {
                             // Gives readable test names such as Links/BinarySim.DroppedLink/Pty
                             // in place of a plain index.
                             return info.param == Link::Tcp ? std::string("Tcp")
                                                            : std::string("Pty");
                         });

// The discovery answer of the simulator, fetched over loopback UDP and
// decoded by the family's parser.
TEST(BinarySimDiscovery, AnswerDecodes)
{
    kxtest::CSimulatorProcess sim;
    const QString address = kxtest::UniqueLoopbackAddress(32);
    ASSERT_TRUE(sim.Start(kxtest::kBinarySimulator, {"--address", address, "--model", "DRAV4"}));
    QUdpSocket socket;
    // Port 0 lets the system choose a free one; the simulator answers to whichever port the
    // request came from.
    ASSERT_TRUE(socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // The message is the single byte 0x20 with its CRC 0x2462, low byte first. None of these bytes
    // equals a marker, so the frame needs no escapes.
    socket.writeDatagram(QByteArray::fromHex("0120622404"), QHostAddress(address), 30311);
    ASSERT_TRUE(socket.waitForReadyRead(3000));
    // Sized from the waiting datagram, so the answer is read whole in one call.
    QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
    socket.readDatagram(datagram.data(), datagram.size());
    // Unstuff by hand.
    QByteArray message;
    for (int i = 1; i < datagram.size() - 1; ++i)
        message.append(datagram[i] == '\x10' ? datagram[++i] : datagram[i]);
    // Removes the two CRC bytes, which this test does not compare.
    message.chop(2);
    // The answer code is the request code with the top bit set, 0x20 to 0xA0, just as a read goes
    // from 0x40 to 0xC0.
    ASSERT_EQ(uint8_t(message.at(0)), 0xA0);
    // Skips the code and the four length bytes; the length must then match what is left.
    const QByteArray payload = message.mid(5);
    EXPECT_EQ(Le(message, 1), uint32_t(payload.size()));
    const DISCOVERY_PARAMS r = CKxControllerDRAVxBase::ParseDiscovery(payload, 1, 4, 4);
    EXPECT_EQ(r.model, "DRAV4");
    EXPECT_EQ(r.serialNumber, 0x001A2B3C4D5EULL);
    EXPECT_EQ(r.ipAddress, QHostAddress(address).toIPv4Address());
    EXPECT_EQ(r.fsblVersion, "0.9.0.2");
    EXPECT_EQ(r.channelCount, 2u);
}

} // namespace
