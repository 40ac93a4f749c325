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

std::string Name(const Case& c)
{
    static const char* const links[] = {"TextTcp", "TextSerial", "BinaryTcp"};
    static const char* const interruptions[] = {"Search", "HostAbortsAtOnce", "HostAbortsMidAnswer",
                                                "DeviceFallsSilent"};
    return std::string(links[c.link]) + "_" + interruptions[c.interruption];
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << Name(c);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return Name(info.param);
}

class IncompleteRead : public CSearchNsTest, public ::testing::WithParamInterface<Case>
{
protected:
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

    bool IsText() const { return GetParam().link != BinaryTcp; }
    CSimulatorProcess& Sim() { return *sims.front(); }

    void StartDevice()
    {
        CSimulatorProcess& sim = NewSim();
        switch (GetParam().link) {
        case TextTcp:
        case TextSerial: {
            TextIdentity id;
            id.mac = kMac;
            const bool serial = GetParam().link == TextSerial;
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
        switch (GetParam().link) {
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

    CKxControllerBase* ctrl = nullptr;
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

} // namespace
