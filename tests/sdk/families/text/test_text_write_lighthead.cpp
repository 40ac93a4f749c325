// A parameter write to a text-family controller with a lighthead attached:
// the lighthead comes from the device's EEPROM pages (PELKX) or from a
// signature file (DRAVX), its LED circuit limits currents and times, and the
// device receives exactly the model the host holds after the current clamp
// and the LED check. The same holds for values loaded from a parameter file.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <string>

#include "api/IKxLighthead.h"
#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "model/KxControllerBase.h"
#include "support/ControllerFixture.h"
#include "support/LightheadPages.h"
#include "support/SimulatorCommand.h"
#include "support/SimulatorProcess.h"

using namespace kxlib;

namespace {

// One LED circuit on channels 0 and 1: 2 LEDs in series, 3 strings, Uf 3.0 V,
// Rf 0.5 ohm, 1.0 A DC and 5.0 A pulse per string, 3.0 W, tau 10 ms, at most
// 1 ms on. The whole circuit: pulse range [0, 15] A, DC range [0, 3] A,
// on-time range [0, 0.001] s, off-time range [0, 0.03] s. The same circuit
// as kxtest::kOneCircuitDefinitionFile holds.
QJsonArray CircuitPages()
{
    QByteArray page(32, '\0');
    auto be16 = [&page](int at, int value) {
        page[at] = char((value >> 8) & 0xFF);
        page[at + 1] = char(value & 0xFF);
    };
    page[0] = 2;
    page[1] = 2;
    page[2] = 3;
    be16(3, 1000); // DC current, mA
    be16(5, 5000); // pulse current, mA
    be16(7, 3000); // DC power, mW
    be16(9, 1000); // thermal time constant, 10 us
    be16(11, 100); // maximum on-time, 10 us
    be16(14, 300); // Uf, 10 mV
    be16(16, 50);  // Rf, 10 mohm
    page.replace(23, 4, "LEDA");
    return kxtest::LightheadPages("Vendor E", "Head E", page);
}

struct Model
{
    const char* name;
    bool lightheadFromFile;
};

class TextWriteLighthead : public ::testing::TestWithParam<Model>
{
protected:
    void SetUp() override
    {
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);
        api->SetOperationTimeout(2.0);
        ASSERT_TRUE(dir.isValid());

        const QString address = kxtest::UniqueLoopbackAddress(21);
        kxtest::ControllerSetup setup;
        setup.model = GetParam().name;
        setup.continuousMaxCurrent = 5.0; // above the circuit's DC range
        setup.pulseMaxCurrent = 8.0;
        ASSERT_TRUE(sim.Start(kxtest::kTextSimulator,
                              {"--address", address, "--model", GetParam().name, "--triggers", "2",
                               "--channels", "4", "--supplies", "1"}));
        ctrl = kxtest::AddTcpTextController(api, address, setup);
        ASSERT_NE(ctrl, nullptr);
        ASSERT_TRUE(ctrl->Connect());
        AttachLighthead();
    }

    void TearDown() override
    {
        if (api)
            kxlib::ExitKxLibAPI();
        sim.Stop();
    }

    void AttachLighthead()
    {
        if (GetParam().lightheadFromFile) {
            const QString path = dir.filePath("head.kxlib_did");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(kxtest::kOneCircuitDefinitionFile);
            file.close();
            ASSERT_TRUE(ctrl->LoadLightheadDefFromFile(path.toStdString()));
        } else {
            kxtest::SetState(sim,
                             {{"signature_id", "2301020304050607"}, {"pages", CircuitPages()}});
            ASSERT_TRUE(Run(TR_READ_ALL));
        }
        ASSERT_EQ(ctrl->GetLightheadCount(), 1);
        const IKxLightheadCircuit* circuit = ctrl->GetLighthead(0)->GetCircuit(0);
        ASSERT_NE(circuit, nullptr);
        ASSERT_EQ(circuit->GetJoinedChannels(), (std::vector<int>{0, 1}));
        ASSERT_NEAR(circuit->GetPulseCurrentRange()->GetMax(), 15.0, 1e-9);
        ASSERT_NEAR(circuit->GetDCCurrentRange()->GetMax(), 3.0, 1e-9);
    }

    bool Run(Transaction t) { return ctrl->BeginTransaction(t) && ctrl->WaitForTransaction(); }

    QJsonObject Cmd(const QString& name, const QJsonObject& args = {})
    {
        return kxtest::CommandOk(sim, name, args);
    }

    // The device holds every value of the model, in its own units; the
    // running mode and the trigger edge as the wire codes the caller expects.
    void ExpectDeviceHoldsTheModel(int wireMode, int wireEdge)
    {
        const QJsonObject s = kxtest::State(sim);
        EXPECT_EQ(s.value("mode").toInt(), wireMode);
        EXPECT_EQ(s.value("edge").toInt(), wireEdge);
        const QJsonArray triggers = s.value("triggers").toArray();
        ASSERT_EQ(triggers.size(), ctrl->GetTriggerInputCount());
        for (int t = 0; t < triggers.size(); ++t) {
            SCOPED_TRACE("trigger " + std::to_string(t));
            const QJsonObject d = triggers[t].toObject();
            EXPECT_NEAR(d.value("delay").toDouble(), ctrl->GetTriggerDelayTime(t)->GetValue() * 1e6,
                        0.5);
            EXPECT_NEAR(d.value("on").toDouble(), ctrl->GetTriggerOnTime(t)->GetValue() * 1e6, 0.5);
            EXPECT_NEAR(d.value("off").toDouble(), ctrl->GetTriggerOffTime(t)->GetValue() * 1e6,
                        0.5);
            EXPECT_EQ(d.value("enable").toInt(), ctrl->GetTriggerMode(t) == TM_ENABLED ? 1 : 0);
        }
        const QJsonArray channels = s.value("channels").toArray();
        ASSERT_EQ(channels.size(), ctrl->GetCurrentOutputsCount());
        for (int i = 0; i < channels.size(); ++i) {
            SCOPED_TRACE("channel " + std::to_string(i));
            const QJsonObject d = channels[i].toObject();
            EXPECT_NEAR(d.value("ma").toDouble(), ctrl->GetCurrentOutputParams(i)->GetValue() * 1e3,
                        0.5);
            const int trg = ctrl->GetTriggerIndex(i);
            EXPECT_EQ(d.value("trg").toInt(),
                      trg >= 0 && trg < ctrl->GetTriggerInputCount() ? trg : 255);
        }
        const QJsonObject supply = s.value("supplies").toArray()[0].toObject();
        EXPECT_EQ(supply.value("volts").toInt(), int(ctrl->GetVoltageOutputParams(0)->GetValue()));
        EXPECT_EQ(supply.value("autosense").toInt(), ctrl->GetVoltageOutputAutosense(0) ? 1 : 0);
    }

    kxlib::CKxLibAPI* api = nullptr;
    kxtest::CSimulatorProcess sim;
    QTemporaryDir dir;
    CKxControllerBase* ctrl = nullptr;
};

TEST_P(TextWriteLighthead, TheDeviceReceivesTheModelAfterClampAndLedCheck)
{
    const struct Case
    {
        const char* name;
        _RunMode mode;
        int wireMode;              // the mode's code on the wire
        double current0, current1; // the circuit's channels
        double onTime;             // of trigger 1, which channel 0 names
        double delay, off;         // of trigger 1
        // After the check:
        double eachCurrent;
        int joinedTrigger;
        double offAfter; // < 0: unchanged
    } cases[] = {
        // Pulses: the sum 15 A is within the pulse range and needs an
        // off-time of about 11.4 ms, less the delay.
        {"pulse", RM_EXTERNAL_TRIGGER, 1, 8.0, 7.0, 0.0008, 2e-6, 0.0002, 7.5, 1, 0.011401 - 2e-6},
        {"smaller pulse", RM_SOFTWARE_TRIGGER, 3, 5.0, 4.0, 0.0008, 2e-6, 0.0002, 4.5, 1, 0.00345},
        {"off-time already long", RM_EXTERNAL_TRIGGER, 1, 5.0, 4.0, 0.0008, 2e-6, 0.02, 4.5, 1, -1},
        // On longer than the circuit allows pulses: treated as continuous.
        {"long on-time", RM_EXTERNAL_TRIGGER, 1, 8.0, 7.0, 0.005, 2e-6, 0.0002, 1.5, 1, -1},
        // Continuous: the device clamp gives 5.0 A each, the DC range 3.0 A
        // for the whole circuit.
        {"continuous", RM_CONTINUOUS, 2, 8.0, 7.0, 0.0008, 2e-6, 0.0002, 1.5, 1, -1},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        ctrl->SetRunningMode(tc.mode);
        ctrl->SetTriggerEdge(TE_NEGATIVE);
        ctrl->SetTriggerIndex(0, 1);
        ctrl->SetTriggerIndex(1, 0);
        ctrl->GetCurrentOutputParams(0)->SetValue(tc.current0);
        ctrl->GetCurrentOutputParams(1)->SetValue(tc.current1);
        // Outside every circuit: no current at all with a lighthead attached.
        ctrl->GetCurrentOutputParams(2)->SetValue(3.0);
        ctrl->GetCurrentOutputParams(3)->SetValue(0.25);
        ctrl->SetTriggerIndex(3, 0);
        ctrl->GetTriggerOnTime(1)->SetValue(tc.onTime);
        ctrl->GetTriggerDelayTime(1)->SetValue(tc.delay);
        ctrl->GetTriggerOffTime(1)->SetValue(tc.off);
        ctrl->GetTriggerOnTime(0)->SetValue(0.0003);
        ctrl->GetTriggerOffTime(0)->SetValue(0.004);
        ctrl->SetTriggerMode(0, TM_DISABLED);
        ctrl->GetVoltageOutputParams(0)->SetValue(36.0);
        ctrl->SetVoltageOutputAutosense(0, true);
        ASSERT_TRUE(Run(TR_WRITE_PARAMS));

        EXPECT_NEAR(ctrl->GetCurrentOutputParams(0)->GetValue(), tc.eachCurrent, 1e-6);
        EXPECT_NEAR(ctrl->GetCurrentOutputParams(1)->GetValue(), tc.eachCurrent, 1e-6);
        EXPECT_EQ(ctrl->GetTriggerIndex(0), tc.joinedTrigger);
        EXPECT_EQ(ctrl->GetTriggerIndex(1), tc.joinedTrigger);
        EXPECT_EQ(ctrl->GetCurrentOutputParams(2)->GetValue(), 0.0);
        EXPECT_EQ(ctrl->GetCurrentOutputParams(3)->GetValue(), 0.0);
        EXPECT_EQ(ctrl->GetTriggerOnTime(1)->GetValue(), tc.onTime) << "on-time is not changed";
        if (tc.offAfter < 0)
            EXPECT_EQ(ctrl->GetTriggerOffTime(1)->GetValue(), tc.off);
        else
            EXPECT_NEAR(ctrl->GetTriggerOffTime(1)->GetValue(), tc.offAfter, 2e-5);
        // Trigger 0 drives no circuit channel here and keeps its times.
        EXPECT_EQ(ctrl->GetTriggerOffTime(0)->GetValue(), 0.004);
        ExpectDeviceHoldsTheModel(tc.wireMode, 1); // negative edge
    }
    EXPECT_EQ(ctrl->GetLightheadCount(), 1) << "a write keeps the lighthead";
}

TEST_P(TextWriteLighthead, ValuesLoadedFromAFileAreCheckedBeforeTheyAreSent)
{
    // Values beyond the device and the lighthead: a current beyond every
    // range, a channel outside the circuit, a voltage beyond the supply, no
    // off-time at all.
    const char body[] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_params>\n"
        "<kxlib_params version=\"1.0\"><running_mode>external_trigger</running_mode>"
        "<timing><trigger_edge>positive_edge</trigger_edge>"
        "<trigger_input><trigger_index>0</trigger_index><trigger_mode>enabled</trigger_mode>"
        "<delay_time>0.001</delay_time><on_time>0.0002</on_time><off_time>0.5</off_time>"
        "</trigger_input>"
        "<trigger_input><trigger_index>1</trigger_index><trigger_mode>enabled</trigger_mode>"
        "<delay_time>0</delay_time><on_time>0.0008</on_time><off_time>0</off_time>"
        "</trigger_input></timing>"
        "<phys_output>"
        "<current_output><channel_index>0</channel_index><current>1e308</current>"
        "<trigger_index>1</trigger_index></current_output>"
        "<current_output><channel_index>1</channel_index><current>7</current>"
        "<trigger_index>0</trigger_index></current_output>"
        "<current_output><channel_index>2</channel_index><current>3</current>"
        "<trigger_index>1</trigger_index></current_output>"
        "<current_output><channel_index>3</channel_index><current>nan</current>"
        "<trigger_index>-1</trigger_index></current_output>"
        "<voltage_output><supply_index>0</supply_index><voltage>500</voltage>"
        "<autosense>false</autosense></voltage_output></phys_output>"
        "<ctrl_settings><max_input_power>90</max_input_power><max_temp>60</max_temp>"
        "</ctrl_settings></kxlib_params>\n";
    const QString path = dir.filePath("beyond.kxlib_par");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
    file.close();

    ASSERT_TRUE(ctrl->LoadParamsFromFile(path.toStdString()));
    // Loading limits by the ranges of the values only.
    EXPECT_EQ(ctrl->GetCurrentOutputParams(0)->GetValue(), 8.0);
    EXPECT_EQ(ctrl->GetCurrentOutputParams(2)->GetValue(), 3.0);
    EXPECT_EQ(ctrl->GetVoltageOutputParams(0)->GetValue(), 200.0);
    ASSERT_EQ(ctrl->GetLightheadCount(), 1) << "loading parameters keeps the lighthead";

    ASSERT_TRUE(Run(TR_WRITE_PARAMS));
    const QJsonObject s = kxtest::State(sim);
    const QJsonArray channels = s.value("channels").toArray();
    ASSERT_EQ(channels.size(), 4);
    EXPECT_EQ(channels[0].toObject().value("ma").toInt(), 7500);
    EXPECT_EQ(channels[1].toObject().value("ma").toInt(), 7500);
    EXPECT_EQ(channels[0].toObject().value("trg").toInt(), 1);
    EXPECT_EQ(channels[1].toObject().value("trg").toInt(), 1);
    EXPECT_EQ(channels[2].toObject().value("ma").toInt(), 0);
    EXPECT_EQ(channels[3].toObject().value("ma").toInt(), 0);
    EXPECT_EQ(channels[3].toObject().value("trg").toInt(), 255);
    const QJsonArray triggers = s.value("triggers").toArray();
    EXPECT_EQ(triggers[1].toObject().value("on").toInt(), 800);
    EXPECT_NEAR(triggers[1].toObject().value("off").toInt(), 11399, 20);
    EXPECT_EQ(triggers[0].toObject().value("off").toInt(), 500000);
    EXPECT_EQ(s.value("supplies").toArray()[0].toObject().value("volts").toInt(), 200);
    EXPECT_EQ(s.value("mode").toInt(), 1);
    EXPECT_EQ(s.value("edge").toInt(), 0);
    ExpectDeviceHoldsTheModel(1, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, TextWriteLighthead,
                         ::testing::Values(Model{"PELKX", false}, Model{"DRAVX", true}),
                         [](const ::testing::TestParamInfo<Model>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
