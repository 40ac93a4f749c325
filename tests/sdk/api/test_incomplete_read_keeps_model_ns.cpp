// A read that does not complete leaves nothing behind. A connected controller
// is read in full; then a read-all is cut short: by the check a search makes
// of every connected controller, by the host aborting it (at once, or with
// its answer on the way), or by the device falling silent. After that every
// other read kind, and a software trigger with its status read, must leave
// the model holding what the unchanged device holds: the next read starts
// from the last completed exchange, never from a read-all's power-on
// defaults. Text-family controllers over TCP and over a serial line, and a
// binary-family one over TCP. This program runs in private network and mount
// namespaces: the searches send discovery datagrams and list a /dev whose only
// port is the simulated serial device.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/sysmacros.h>

#include <string>
#include <vector>

#include "api/IKxPhysOutput.h"
#include "api/IKxTiming.h"
#include "api/IRangeValue.h"
#include "families/binary/KxControllerDRAVx.h"
#include "model/KxControllerBase.h"
#include "sdk/discovery/DiscoverySims.h"
#include "support/ControllerFixture.h"
#include "support/LightheadPages.h"
#include "support/NetNamespace.h"
#include "support/SimulatorCommand.h"
#include "support/Timing.h"

using namespace kxlib;
using namespace kxtest;

namespace {

const char* const kAddress = "127.0.0.1";
const char* const kPort = "/dev/ttyUSB0";
const char* const kMac = "00A0B1C2D3E4";
const double kBudget = 1.5;
// The binary family's parameter block, from address 0: the memory a
// parameter write covers.
const int kBinaryParamBytes = 240;

enum Link
{
    TextTcp,    // PELKX on TCP
    TextSerial, // DRAVX on a serial line
    BinaryTcp   // DRAV2 on TCP
};

enum Interruption
{
    Search,              // the search's check of connected controllers
    HostAbortsAtOnce,    // AbortTransaction right after the read began
    HostAbortsMidAnswer, // AbortTransaction with part of the answer taken in
    DeviceFallsSilent    // the answer stops half way; the wait fails
};

struct ReadKind
{
    const char* name;
    Transaction transaction;
    bool softwareTriggerFirst;
};

const ReadKind kReadKinds[] = {
    {"status", TR_READ_STATUS, false},
    {"trigger-active", TR_READ_TRIGGER_ACTIVE, false},
    {"parameters", TR_READ_PARAMS, false},
    {"lighthead", TR_READ_LIGHTHEAD, false},
    {"software trigger, then status", TR_READ_STATUS, true},
};

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

// Every value of the model a read can bring, one line each; event counts
// left out, since a software trigger changes them on the device.
std::vector<std::string> ModelValues(const IKxController* c)
{
    std::vector<std::string> out;
    const IKxTiming* timing = c->GetTiming();
    const IKxPhysOutput* outputs = c->GetPhysOutput();
    out.push_back("mode " + std::to_string(c->GetRunningMode()));
    out.push_back("edge " + std::to_string(timing->GetTriggerEdge()));
    for (int t = 0; t < timing->GetTriggerInputCount(); ++t)
        out.push_back("trigger " + std::to_string(t) + " mode "
                      + std::to_string(timing->GetTriggerMode(t)) + " active "
                      + std::to_string(timing->GetTriggerActive(t)) + " delay "
                      + Number(timing->GetTriggerDelayTime(t)->GetValue()) + " on "
                      + Number(timing->GetTriggerOnTime(t)->GetValue()) + " off "
                      + Number(timing->GetTriggerOffTime(t)->GetValue()));
    for (int i = 0; i < outputs->GetCurrentOutputsCount(); ++i)
        out.push_back("current " + std::to_string(i) + " "
                      + Number(outputs->GetCurrentOutputParams(i)->GetValue()));
    for (int i = 0; i < outputs->GetVoltageOutputsCount(); ++i)
        out.push_back("voltage " + std::to_string(i) + " "
                      + Number(outputs->GetVoltageOutputParams(i)->GetValue()) + " autosense "
                      + std::to_string(outputs->GetVoltageOutputAutosense(i)));
    out.push_back("fault " + std::to_string(c->GetFaultCode()));
    out.push_back("temperature " + Number(c->GetTemperature()));
    out.push_back("input voltage " + Number(c->GetInputVoltage()));
    out.push_back("signatures " + std::to_string(c->GetSignatureCount()));
    out.push_back("lightheads " + std::to_string(c->GetLightheadCount()));
    return out;
}

struct Case
{
    Link link;
    Interruption interruption;
};

std::string LinkName(Link link)
{
    static const char* const links[] = {"TextTcp", "TextSerial", "BinaryTcp"};
    return links[link];
}

std::string Name(const Case& c)
{
    static const char* const interruptions[] = {"Search", "HostAbortsAtOnce", "HostAbortsMidAnswer",
                                                "DeviceFallsSilent"};
    return LinkName(c.link) + "_" + interruptions[c.interruption];
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << Name(c);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return Name(info.param);
}

// A device with values far from the power-on defaults, a controller for it,
// connected and read in full.
class DeviceRead : public CSearchNsTest
{
protected:
    virtual Link DeviceLink() const = 0;

    void SetUp() override
    {
        const std::string why = CNetNamespace::CheckPrivate();
        ASSERT_TRUE(why.empty()) << "needs a private network namespace: " << why;
        CSearchNsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDevice());
        dev.AddCharDevice("null", makedev(1, 3));
        QString error;
        ASSERT_TRUE(dev.Mount(&error)) << error.toStdString();
        ASSERT_NO_FATAL_FAILURE(StartApi(kBudget));
        ASSERT_NO_FATAL_FAILURE(AddController());
        ASSERT_TRUE(ctrl->Connect());
        ASSERT_TRUE(Read(TR_READ_ALL));
    }

    bool IsText() const { return DeviceLink() != BinaryTcp; }
    CSimulatorProcess& Sim() { return *sims.front(); }

    void StartDevice()
    {
        CSimulatorProcess& sim = NewSim();
        switch (DeviceLink()) {
        case TextTcp:
        case TextSerial: {
            TextIdentity id;
            id.mac = kMac;
            const bool serial = DeviceLink() == TextSerial;
            id.model = serial ? "DRAVX" : "PELKX";
            ASSERT_TRUE(serial ? StartTextSim(sim, id, QString(), QString(), true)
                               : StartTextSim(sim, id, kAddress, kAddress));
            if (serial)
                dev.AddBind(QString(kPort).mid(5), sim.ReadyInfo().value("pty").toString());
            // Software Trigger; trigger 1 enabled and active, trigger 2
            // neither; a lighthead attached.
            const QJsonArray triggers{
                QJsonObject{{"delay", 21}, {"on", 151}, {"off", 2501}, {"enable", 1}, {"flags", 3}},
                QJsonObject{{"delay", 33}, {"on", 44}, {"off", 5000}, {"enable", 0}, {"flags", 0}}};
            const QJsonArray channels{
                QJsonObject{{"ma", 700}, {"trg", 0}}, QJsonObject{{"ma", 700}, {"trg", 0}},
                QJsonObject{{"ma", 350}, {"trg", 1}}, QJsonObject{{"ma", 0}, {"trg", 255}}};
            ASSERT_TRUE(SetState(
                sim, {{"mode", 3},
                      {"edge", 1},
                      {"triggers", triggers},
                      {"channels", channels},
                      {"supplies", QJsonArray{QJsonObject{{"volts", 48}, {"autosense", 0}}}},
                      {"status", QJsonObject{{"temperature", 40.5}, {"input_voltage", 23.5}}},
                      {"signature_id", "2301020304050607"},
                      {"pages", LightheadPages("Vendor A", "Head 1")}}));
            break;
        }
        case BinaryTcp: {
            ASSERT_TRUE(sim.Start(kBinarySimulator, {"--address", kAddress, "--no-pty"}));
            // Software Trigger, trigger 2 disabled, distinct times, currents
            // and voltage, a temperature.
            QJsonArray memory;
            const auto u32 = [&](int address, qint64 value) {
                memory.append(QJsonObject{{"address", address}, {"u32", value}});
            };
            const auto f32 = [&](int address, double value) {
                memory.append(QJsonObject{{"address", address}, {"f32", value}});
            };
            u32(0, RM_SOFTWARE_TRIGGER);
            f32(8, 48.0);
            f32(56, 0.7);
            f32(60, 0.35);
            u32(76, 0);
            u32(120, 21);
            u32(136, 151);
            u32(152, 2501);
            f32(528, 40.5);
            ASSERT_TRUE(SetState(sim, {{"memory", memory}}));
            break;
        }
        }
    }

    void AddController()
    {
        ControllerSetup setup;
        setup.mac = kMac;
        switch (DeviceLink()) {
        case TextTcp:
            ctrl = AddTcpTextController(api, kAddress, setup);
            break;
        case TextSerial:
            setup.model = "DRAVX";
            ctrl = AddSerialTextController(api, kPort, setup);
            break;
        case BinaryTcp:
            ctrl = AddTcpBinaryController(api, kAddress, BinarySimRecord());
            break;
        }
        ASSERT_NE(ctrl, nullptr);
    }

    bool Read(Transaction transaction)
    {
        return ctrl->BeginTransaction(transaction) && ctrl->WaitForTransaction();
    }

    // The parameters the device holds (what a write sets), as its simulator
    // reports them: text, the parameter part of its state; binary, its
    // parameter block.
    std::string DeviceParams()
    {
        const QJsonObject params = DeviceParamsObject();
        return QJsonDocument(params).toJson(QJsonDocument::Compact).toStdString();
    }

    QJsonObject DeviceParamsObject()
    {
        const QJsonObject state = State(Sim());
        QJsonObject params;
        if (!IsText()) {
            params["parameters"] = state.value("image").toString().left(2 * kBinaryParamBytes);
            return params;
        }
        for (const char* key : {"mode", "edge", "supplies"})
            params[key] = state.value(key);
        QJsonArray triggers, channels;
        for (const QJsonValue& t : state.value("triggers").toArray()) {
            const QJsonObject o = t.toObject();
            triggers.append(QJsonObject{{"delay", o["delay"]},
                                        {"on", o["on"]},
                                        {"off", o["off"]},
                                        {"enable", o["enable"]}});
        }
        for (const QJsonValue& c : state.value("channels").toArray()) {
            const QJsonObject o = c.toObject();
            channels.append(QJsonObject{{"ma", o["ma"]}, {"trg", o["trg"]}});
        }
        params["triggers"] = triggers;
        params["channels"] = channels;
        return params;
    }

    // Writes the model's parameters to the device and waits until the device
    // has taken every line the write sent (a late device works through its
    // requests one after the other). Whether the write succeeded is left
    // open: either way the device must hold what it held.
    void WriteModel()
    {
        if (IsText()) {
            ASSERT_TRUE(ClearReceived(Sim()));
        }
        if (!ctrl->BeginTransaction(TR_WRITE_PARAMS))
            return;
        ctrl->WaitForTransaction();
        if (!IsText())
            return;
        QElapsedTimer timer;
        timer.start();
        while (!Received(Sim()).contains(QJsonValue(QStringLiteral("SP")))) {
            ASSERT_LT(Seconds(timer), 5.0) << "the device did not receive the write";
            CKxLibAPI::sleep(0.02);
        }
    }

    // The device then holds what a write of the model puts on it (the
    // lighthead's limits lower the currents), read back in full; still far
    // from the power-on defaults.
    void SettleDevice()
    {
        ASSERT_NO_FATAL_FAILURE(WriteModel());
        ASSERT_TRUE(Read(TR_READ_ALL));
        ASSERT_EQ(ctrl->GetRunningMode(), RM_SOFTWARE_TRIGGER);
        ASSERT_DOUBLE_EQ(ctrl->GetTiming()->GetTriggerOnTime(0)->GetValue(), 151e-6);
        ASSERT_GT(ctrl->GetPhysOutput()->GetCurrentOutputParams(0)->GetValue(), 0.05);
    }

    CKxControllerBase* ctrl = nullptr;
};

class IncompleteRead : public DeviceRead, public ::testing::WithParamInterface<Case>
{
protected:
    Link DeviceLink() const override { return GetParam().link; }

    // Waits until the device has received a read request (text: "RA"; binary:
    // a memory read), then long enough for the worker to take in what came.
    void WaitForReadRequest()
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            bool seen = false;
            for (const QJsonValue& v : Received(Sim()))
                seen =
                    seen
                    || (IsText() ? v.toString() == QLatin1String("RA")
                                 : v.toObject().value("cmd").toString() == QLatin1String("read"));
            if (seen)
                break;
            ASSERT_LT(Seconds(timer), 3.0) << "the device received no read request";
            CKxLibAPI::sleep(0.02);
        }
        CKxLibAPI::sleep(0.3);
    }

    void Interrupt()
    {
        ClearReceived(Sim());
        switch (GetParam().interruption) {
        case Search:
            ASSERT_TRUE(GetParam().link == TextSerial
                            ? api->FindControllers(CT_SERIAL, "*")
                            : api->FindControllersOnIp("*", Ip(kAddress), Ip(kAddress)));
            ASSERT_EQ(Found(api), std::vector<CKxControllerBase*>{ctrl});
            ASSERT_TRUE(ctrl->IsConnected());
            break;
        case HostAbortsAtOnce:
            ASSERT_TRUE(ctrl->BeginTransaction(TR_READ_ALL));
            ctrl->AbortTransaction();
            break;
        case HostAbortsMidAnswer:
            // Text: half of the answer, then nothing. Binary: the parameter
            // block, but no status block.
            ASSERT_TRUE(IsText() ? Fault(Sim(), "cut")
                                 : Fault(Sim(), "ignore_reads", {{"addresses", QJsonArray{512}}}));
            ASSERT_TRUE(ctrl->BeginTransaction(TR_READ_ALL));
            ASSERT_NO_FATAL_FAILURE(WaitForReadRequest());
            ctrl->AbortTransaction();
            ASSERT_TRUE(Heal(Sim()));
            break;
        case DeviceFallsSilent:
            ASSERT_TRUE(IsText() ? Fault(Sim(), "cut") : Fault(Sim(), "silent"));
            ASSERT_TRUE(ctrl->BeginTransaction(TR_READ_ALL));
            EXPECT_FALSE(ctrl->WaitForTransaction());
            ASSERT_TRUE(Heal(Sim()));
            break;
        }
        ASSERT_EQ(ctrl->GetTransaction(), TR_NONE);
    }
};

TEST_P(IncompleteRead, LeavesTheNextReadWithTheDeviceValues)
{
    const std::vector<std::string> device = ModelValues(ctrl);
    // The device's own values, not the power-on defaults.
    ASSERT_EQ(ctrl->GetRunningMode(), RM_SOFTWARE_TRIGGER);
    ASSERT_DOUBLE_EQ(ctrl->GetTiming()->GetTriggerOnTime(0)->GetValue(), 151e-6);
    ASSERT_NEAR(ctrl->GetPhysOutput()->GetCurrentOutputParams(0)->GetValue(), 0.7, 1e-6);
    if (IsText()) {
        ASSERT_EQ(ctrl->GetLightheadCount(), 1);
    }

    const int available = ctrl->GetAvailableTransactionTypes();
    ASSERT_TRUE(available & TR_READ_STATUS);
    ASSERT_TRUE(available & TR_READ_PARAMS);
    for (const ReadKind& kind : kReadKinds) {
        if (!(available & kind.transaction))
            continue;
        SCOPED_TRACE(kind.name);
        ASSERT_NO_FATAL_FAILURE(Interrupt());
        if (kind.softwareTriggerFirst) {
            ASSERT_TRUE(ctrl->SendSoftwareTrigger(0));
        }
        ASSERT_TRUE(Read(kind.transaction));
        EXPECT_EQ(ModelValues(ctrl), device);
        // A read-all puts the model right again for the next kind, should
        // this one have failed.
        ASSERT_TRUE(Read(TR_READ_ALL));
    }
}

std::vector<Case> AllCases()
{
    std::vector<Case> cases;
    for (Link link : {TextTcp, TextSerial, BinaryTcp})
        for (Interruption i : {Search, HostAbortsAtOnce, HostAbortsMidAnswer, DeviceFallsSilent})
            cases.push_back({link, i});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Links, IncompleteRead, ::testing::ValuesIn(AllCases()), CaseName);

// The device answers late, as over a busy link. A read begun and aborted at
// once still gets its answer, end line included, while the read-all that
// follows waits for its own. That read-all either fails or brings the
// device's values; never the power-on defaults it starts from. A write of
// the model then leaves the device as it was.
class StaleAnswer : public DeviceRead, public ::testing::WithParamInterface<Link>
{
protected:
    Link DeviceLink() const override { return GetParam(); }
};

TEST_P(StaleAnswer, ReadAllAfterAnAbortedReadKeepsTheDeviceValues)
{
    ASSERT_NO_FATAL_FAILURE(SettleDevice());
    const std::vector<std::string> device = ModelValues(ctrl);
    const std::string params = DeviceParams();
    ASSERT_TRUE(ctrl->GetAvailableTransactionTypes() & TR_READ_TRIGGER_ACTIVE);
    ASSERT_TRUE(Fault(Sim(), "late", {{"delay", 0.15}}));

    const ReadKind aborted[] = {
        {"status", TR_READ_STATUS, false},
        {"trigger-active", TR_READ_TRIGGER_ACTIVE, false},
        {"lighthead", TR_READ_LIGHTHEAD, false},
    };
    const int kRounds = 3;
    for (const ReadKind& kind : aborted) {
        for (int round = 1; round <= kRounds; ++round) {
            SCOPED_TRACE(std::string(kind.name) + ", round " + std::to_string(round));
            ASSERT_TRUE(ctrl->BeginTransaction(kind.transaction));
            ctrl->AbortTransaction();
            const bool read = Read(TR_READ_ALL);
            EXPECT_EQ(ModelValues(ctrl), device)
                << (read ? "the read-all succeeded" : "the read-all failed");
            ASSERT_NO_FATAL_FAILURE(WriteModel());
            EXPECT_EQ(DeviceParams(), params);
        }
    }

    // Healthy again: nothing is lost, the next read-all succeeds.
    ASSERT_TRUE(Heal(Sim()));
    EXPECT_TRUE(Read(TR_READ_ALL));
    EXPECT_EQ(ModelValues(ctrl), device);
}

// The trigger-active read and the trigger-active write end with the same
// line, "N!". A read aborted at once still gets its answer; a write begun
// right after it, on a device that never takes the write, must not take
// that answer's "N!" for the device's confirmation.
TEST_P(StaleAnswer, TriggerActiveWriteIsNotConfirmedByAnAbortedReadsEnd)
{
    ASSERT_NO_FATAL_FAILURE(SettleDevice());
    ASSERT_TRUE(ctrl->GetAvailableTransactionTypes() & TR_WRITE_TRIGGER_ACTIVE);
    IKxTiming* timing = ctrl->GetTiming();
    const _TriggerMode confirmed = timing->GetTriggerActive(0);
    const QJsonValue deviceTriggers = State(Sim()).value("triggers");
    ASSERT_TRUE(Fault(Sim(), "ignore_lines", {{"tags", QJsonArray{"N"}}, {"delay", 0.15}}));

    const int kRounds = 3;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(ctrl->BeginTransaction(TR_READ_TRIGGER_ACTIVE));
        ctrl->AbortTransaction();
        timing->SetTriggerActive(0, confirmed == TM_ENABLED ? TM_DISABLED : TM_ENABLED);
        ASSERT_TRUE(ctrl->BeginTransaction(TR_WRITE_TRIGGER_ACTIVE));
        EXPECT_FALSE(ctrl->WaitForTransaction()) << "a write the device ignored was confirmed";
        EXPECT_EQ(State(Sim()).value("triggers"), deviceTriggers);
        timing->SetTriggerActive(0, confirmed);
    }

    ASSERT_TRUE(Heal(Sim()));
    EXPECT_TRUE(Read(TR_READ_TRIGGER_ACTIVE));
    EXPECT_EQ(timing->GetTriggerActive(0), confirmed);
}

std::string StaleCaseName(const ::testing::TestParamInfo<Link>& info)
{
    return LinkName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Links, StaleAnswer, ::testing::Values(TextTcp, TextSerial), StaleCaseName);

// One line of the read-all's answer with one byte changed, as line noise
// does: its tag, a field separator or a digit. The read fails, the model
// keeps the device's values and a write of it leaves the device as it was.
// Controls: the same read without a fault succeeds; a binary-family device
// whose frames all fail their check fails the read the same way.
struct GarbleCase
{
    Link link;
    const char* name;
    const char* line; // NULL: no garbled line
    int at;
};

std::string GarbleName(const GarbleCase& c)
{
    return LinkName(c.link) + "_" + c.name;
}

void PrintTo(const GarbleCase& c, std::ostream* os)
{
    *os << GarbleName(c);
}

class GarbledLine : public DeviceRead, public ::testing::WithParamInterface<GarbleCase>
{
protected:
    Link DeviceLink() const override { return GetParam().link; }
};

TEST_P(GarbledLine, FailsTheReadAndKeepsTheDeviceValues)
{
    const GarbleCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(SettleDevice());
    const std::vector<std::string> device = ModelValues(ctrl);
    const std::string params = DeviceParams();

    bool faulted = true;
    if (!IsText()) {
        ASSERT_TRUE(Fault(Sim(), "bad_crc"));
    } else if (c.line) {
        ASSERT_TRUE(Fault(Sim(), "garble", {{"line", c.line}, {"at", c.at}, {"byte", "x"}}));
    } else {
        faulted = false;
    }

    EXPECT_EQ(Read(TR_READ_ALL), !faulted);
    EXPECT_EQ(ModelValues(ctrl), device);
    ASSERT_TRUE(Heal(Sim()));
    ASSERT_NO_FATAL_FAILURE(WriteModel());
    EXPECT_EQ(DeviceParams(), params);
    EXPECT_TRUE(Read(TR_READ_ALL));
    EXPECT_EQ(ModelValues(ctrl), device);
}

std::vector<GarbleCase> GarbleCases()
{
    std::vector<GarbleCase> cases;
    for (Link link : {TextTcp, TextSerial}) {
        // "PM#0#3", "PT#0#21#151#2501", "PC#1#700": offset 1 is the tag's
        // second letter, 4 the second separator, 5 the first digit after it.
        const GarbleCase rows[] = {
            {link, "RunModeTag", "PM", 1},
            {link, "RunModeSeparator", "PM", 4},
            {link, "RunModeDigit", "PM", 5},
            {link, "TriggerTimesTag", "PT#0", 1},
            {link, "TriggerTimesSeparator", "PT#0", 4},
            {link, "TriggerTimesDigit", "PT#0", 5},
            {link, "CurrentTag", "PC#1", 1},
            {link, "CurrentSeparator", "PC#1", 4},
            {link, "CurrentDigit", "PC#1", 5},
            {link, "NoFault", nullptr, 0},
        };
        cases.insert(cases.end(), std::begin(rows), std::end(rows));
    }
    cases.push_back({BinaryTcp, "BadChecksum", nullptr, 0});
    return cases;
}

std::string GarbleCaseName(const ::testing::TestParamInfo<GarbleCase>& info)
{
    return GarbleName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Links, GarbledLine, ::testing::ValuesIn(GarbleCases()), GarbleCaseName);

} // namespace
