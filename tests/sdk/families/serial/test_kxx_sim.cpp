// Serial-family controllers (KX1, KX6) against the simulated device on a
// pseudo-terminal: calibrated reads, writes, the software trigger, the
// programming bracket around every exchange, and dumps that never end.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include "api/IKxPhysOutput.h"
#include "api/IKxTiming.h"
#include "api/IRangeValue.h"
#include "api/KxLibAPI.h"
#include "api/LibraryEntry.h"
#include "families/serial/KxControllerKXxBase.h"
#include "support/ControllerFixture.h"
#include "support/SimulatorCommand.h"
#include "support/SimulatorProcess.h"
#include "support/Timing.h"

using namespace kxlib;
using kxtest::Seconds;

namespace {

class KxSim : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        model = GetParam();
        kxlib::InitKxLibAPI();
        api = kxlib::s_api;
        ASSERT_NE(api, nullptr);
        api->SetOperationTimeout(kBudget);
        ASSERT_TRUE(sim.Start(kxtest::kSerialSimulator, {"--model", model}));
        const QString pty = sim.ReadyInfo().value("pty").toString();
        ASSERT_FALSE(pty.isEmpty());

        ctrl = kxtest::AddSerialKxController(api, pty, model);
        ASSERT_NE(ctrl, nullptr);
        ASSERT_TRUE(ctrl->Connect());
    }

    void TearDown() override
    {
        kxlib::ExitKxLibAPI();
        sim.Stop();
    }

    void Set(const QJsonObject& state) { kxtest::SetState(sim, state); }
    void Fault(const QString& mode) { kxtest::Fault(sim, mode); }
    QStringList Received()
    {
        QStringList lines;
        for (const QJsonValue& v : kxtest::Received(sim))
            lines << v.toString();
        return lines;
    }
    QJsonObject State() { return kxtest::State(sim); }
    bool Run(Transaction t) { return ctrl->BeginTransaction(t) && ctrl->WaitForTransaction(); }
    int Channels() const { return model == QLatin1String("KX6") ? 6 : 1; }
    double Current(int i) const
    {
        return ctrl->GetPhysOutput()->GetCurrentOutputParams(i)->GetValue();
    }
    // The model's values that a dump sets and a write sends, as one text.
    std::string ModelValues() const
    {
        const IKxTiming* timing = ctrl->GetTiming();
        QStringList v;
        v << QString::number(ctrl->GetRunningMode()) << QString::number(timing->GetTriggerEdge())
          << QString::number(timing->GetTriggerDelayTime(0)->GetValue(), 'g', 10)
          << QString::number(timing->GetTriggerOnTime(0)->GetValue(), 'g', 10)
          << QString::number(timing->GetTriggerOffTime(0)->GetValue(), 'g', 10)
          << QString::number(ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->GetValue())
          << QString::fromStdString(ctrl->GetFirmwareVersion());
        for (int i = 0; i < Channels(); ++i)
            v << QString::number(Current(i));
        return v.join(' ').toStdString();
    }

    static constexpr double kBudget = 2.0;
    QString model;
    CKxLibAPI* api = nullptr;
    kxtest::CSimulatorProcess sim;
    CKxControllerBase* ctrl = nullptr;
};

TEST_P(KxSim, ReadAllConvertsTheDumpWithTheModelCalibration)
{
    // Raw steps and range bits, and the currents they stand for: the low
    // range at step 28 and the high range at 17 (KX1) or 31 (KX6).
    const bool kx6 = model == QLatin1String("KX6");
    QJsonArray steps;
    for (int i = 0; i < Channels(); ++i)
        steps.append(i == 0 ? 28 : (kx6 ? 31 : 17));
    Set({{"values", QJsonObject{{"D", 65000},
                                {"N", 120},
                                {"F", 400},
                                {"S", kx6 ? 0x3E : 0},
                                {"U", 74},
                                {"R", 1},
                                {"M", 3},
                                {"E", 5}}},
         {"channel_steps", steps},
         {"readings", QJsonObject{{"IVI", "490.0"}, {"IVO", "300.0"}, {"T", "31.5"}}},
         {"version", "2.05"}});
    kxtest::ClearReceived(sim);

    ASSERT_TRUE(Run(TR_READ_ALL));

    EXPECT_NEAR(Current(0), kx6 ? 0.052 : 0.101, 1e-9); // KX6 low range: 1.95 * 28 - 3 = 51.6 mA
    for (int i = 1; i < Channels(); ++i)
        EXPECT_NEAR(Current(i), 0.988, 1e-9) << i;
    EXPECT_NEAR(ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->GetValue(), 24.0, 1e-9);
    EXPECT_NEAR(ctrl->GetPhysOutput()->GetVoltageOutputMeasure(0), 300.0 * 0.2289 - 44.716, 1e-6);
    EXPECT_NEAR(ctrl->GetTiming()->GetTriggerDelayTime(0)->GetValue(), 0.065, 1e-9);
    EXPECT_NEAR(ctrl->GetTiming()->GetTriggerOnTime(0)->GetValue(), 0.000120, 1e-9);
    EXPECT_NEAR(ctrl->GetTiming()->GetTriggerOffTime(0)->GetValue(), 0.000400, 1e-9);
    EXPECT_EQ(ctrl->GetTiming()->GetTriggerEdge(), TE_NEGATIVE);
    EXPECT_EQ(ctrl->GetRunningMode(), RM_SOFTWARE_TRIGGER);
    EXPECT_EQ(ctrl->GetFaultCode(), 5);
    EXPECT_NEAR(ctrl->GetTemperature(), 31.5, 1e-6);
    EXPECT_NEAR(ctrl->GetInputVoltage(), 490.0 * 0.0489, 1e-6);
    EXPECT_EQ(ctrl->GetFirmwareVersion(), "2.05");

    // The bracket is opened for the dump and closed after it.
    EXPECT_EQ(Received().join(' ').toStdString(), "* GA PC");
    EXPECT_FALSE(State().value("programming").toBool());
}

TEST_P(KxSim, HighRangeCurrentsOfTheWorkedCases)
{
    // KX1 step 17 high range reads as 1.003 A, KX6 step 31 high range as 0.988 A.
    const bool kx6 = model == QLatin1String("KX6");
    QJsonArray steps;
    for (int i = 0; i < Channels(); ++i)
        steps.append(kx6 ? 31 : 17);
    Set({{"values", QJsonObject{{"S", kx6 ? 0x3F : 1}, {"M", 7}}}, {"channel_steps", steps}});
    ASSERT_TRUE(Run(TR_READ_PARAMS));
    for (int i = 0; i < Channels(); ++i)
        EXPECT_NEAR(Current(i), kx6 ? 0.988 : 1.003, 1e-9) << i;
    // An unknown mode code reads as off.
    EXPECT_EQ(ctrl->GetRunningMode(), RM_OFF);
}

TEST_P(KxSim, WriteSendsCalibratedStepsInsideTheBracket)
{
    const bool kx6 = model == QLatin1String("KX6");
    ctrl->SetRunningMode(RM_CONTINUOUS);
    ctrl->GetTiming()->SetTriggerEdge(TE_NEGATIVE);
    ctrl->GetTiming()->GetTriggerDelayTime(0)->SetValue(0.065);
    ctrl->GetTiming()->GetTriggerOnTime(0)->SetValue(0.000250);
    ctrl->GetTiming()->GetTriggerOffTime(0)->SetValue(0.001);
    ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->SetValue(24.0);
    // Continuous mode limits the KX1 to 0.739 A and the KX6 to 0.385 A: stay
    // below that (0.1 A low range) and, for KX1, leave the high range for the
    // pulse-mode write below.
    ctrl->GetPhysOutput()->GetCurrentOutputParams(0)->SetValue(0.1);
    for (int i = 1; i < Channels(); ++i)
        ctrl->GetPhysOutput()->GetCurrentOutputParams(i)->SetValue(0.0);
    kxtest::ClearReceived(sim);

    ASSERT_TRUE(Run(TR_WRITE_PARAMS));

    // 0.1 A in the low range: step 28 (KX1) or 53 (KX6).
    QStringList expected = {"*", "D#65000", "N#250", "F#1000", "S#0", kx6 ? "C#0#53" : "C#0#28"};
    for (int i = 1; i < Channels(); ++i)
        expected << QStringLiteral("C#%1#0").arg(i);
    expected << "U#74"
             << "R#1"
             << "M#2"
             << "*"
             << "PC";
    EXPECT_EQ(Received().join(' ').toStdString(), expected.join(' ').toStdString());
    const QJsonObject state = State();
    EXPECT_FALSE(state.value("programming").toBool());
    EXPECT_EQ(state.value("values").toObject().value("U").toInt(), 74);
    EXPECT_EQ(state.value("channel_steps").toArray().at(0).toInt(), kx6 ? 53 : 28);

    // Pulse mode: 1.0 A goes out in the high range.
    ctrl->SetRunningMode(RM_EXTERNAL_TRIGGER);
    ctrl->GetPhysOutput()->GetCurrentOutputParams(0)->SetValue(1.0);
    kxtest::ClearReceived(sim);
    ASSERT_TRUE(Run(TR_WRITE_PARAMS));
    const QStringList lines = Received();
    EXPECT_TRUE(lines.contains("S#1")) << lines.join(' ').toStdString();
    EXPECT_TRUE(lines.contains(kx6 ? "C#0#31" : "C#0#17")) << lines.join(' ').toStdString();
    EXPECT_TRUE(lines.contains("M#1")) << lines.join(' ').toStdString();
    EXPECT_EQ(lines.last(), "PC");
    EXPECT_FALSE(State().value("programming").toBool());

    // What was written reads back as the values set.
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_NEAR(Current(0), kx6 ? 0.988 : 1.003, 1e-9);
    EXPECT_EQ(ctrl->GetRunningMode(), RM_EXTERNAL_TRIGGER);
    EXPECT_NEAR(ctrl->GetTiming()->GetTriggerDelayTime(0)->GetValue(), 0.065, 1e-9);
}

TEST_P(KxSim, TimesReachTheDeviceAsTheMicrosecondsSet)
{
    // Whole microseconds given in seconds divide to just below the count for
    // many values (123, 493, 999 us); half a microsecond above a count (as the
    // host program writes times back) still sends that count.
    struct Case
    {
        double delay, on, off;
        int d, n, f;
    } cases[] = {
        {0.000123, 0.000493, 0.000999, 123, 493, 999},
        {0.0000025, 0.0004935, 0.0010175, 2, 493, 1017},
        {0.065, 0.065, 0.065, 65000, 65000, 65000},
    };
    for (const Case& c : cases) {
        ctrl->GetTiming()->GetTriggerDelayTime(0)->SetValue(c.delay);
        ctrl->GetTiming()->GetTriggerOnTime(0)->SetValue(c.on);
        ctrl->GetTiming()->GetTriggerOffTime(0)->SetValue(c.off);
        ASSERT_TRUE(Run(TR_WRITE_PARAMS));
        const QJsonObject values = State().value("values").toObject();
        EXPECT_EQ(values.value("D").toInt(), c.d) << c.delay;
        EXPECT_EQ(values.value("N").toInt(), c.n) << c.on;
        EXPECT_EQ(values.value("F").toInt(), c.f) << c.off;
    }
}

TEST_P(KxSim, ContinuousModeLimitsTheCurrentBeforeWriting)
{
    ctrl->SetRunningMode(RM_CONTINUOUS);
    ctrl->GetPhysOutput()->GetCurrentOutputParams(0)->SetValue(2.0);
    ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->SetValue(10.0);
    ASSERT_TRUE(Run(TR_WRITE_PARAMS));
    const bool kx6 = model == QLatin1String("KX6");
    EXPECT_NEAR(Current(0), kx6 ? 0.385 : 0.739, 1e-9);
    EXPECT_NEAR(ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->GetValue(), 24.0, 1e-9);
    // Step 13 in the high range is the most the device gets in continuous mode.
    const QJsonObject state = State();
    EXPECT_EQ(state.value("channel_steps").toArray().at(0).toInt(), 13);
    EXPECT_EQ(state.value("values").toObject().value("S").toInt() & 1, 1);
}

TEST_P(KxSim, SoftwareTriggerGoesOutsideTheBracket)
{
    kxtest::ClearReceived(sim);
    ASSERT_TRUE(ctrl->SendSoftwareTrigger(0));
    // The line is written without waiting for an answer; let it arrive.
    QElapsedTimer timer;
    timer.start();
    while (State().value("triggers").toInt() < 1 && Seconds(timer) < 2.0)
        CKxLibAPI::sleep(0.02);
    EXPECT_EQ(State().value("triggers").toInt(), 1);
    EXPECT_EQ(Received().join(' ').toStdString(), "B");
    EXPECT_FALSE(State().value("programming").toBool());
}

TEST_P(KxSim, DumpWithoutEndTimesOutAndConvertsNothing)
{
    Set({{"values", QJsonObject{{"U", 100}, {"M", 2}}}});
    ASSERT_TRUE(Run(TR_READ_ALL));
    ASSERT_NEAR(ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->GetValue(), 50.0, 1e-9);

    // The device now lists its values but never its "Y#" line.
    Set({{"values", QJsonObject{{"U", 150}, {"M", 3}}}});
    Fault("no_end");
    kxtest::ClearReceived(sim);
    api->SetOperationTimeout(1.0);
    QElapsedTimer timer;
    timer.start();
    const bool ok = Run(TR_READ_ALL);
    const double seconds = Seconds(timer);
    EXPECT_FALSE(ok);
    EXPECT_LT(seconds, 1.6);
    EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
    EXPECT_NEAR(ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->GetValue(), 50.0, 1e-9);
    EXPECT_EQ(ctrl->GetRunningMode(), RM_CONTINUOUS);
    EXPECT_FALSE(Received().contains("PC"));

    // A dump that ends but whose close is never answered fails as well.
    Fault("no_close");
    EXPECT_FALSE(Run(TR_READ_ALL));
    EXPECT_NEAR(ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->GetValue(), 50.0, 1e-9);

    // Once the device behaves, the next read completes with its values.
    kxtest::Heal(sim);
    api->SetOperationTimeout(kBudget);
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_NEAR(ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->GetValue(), 100.0, 1e-9);
    EXPECT_FALSE(State().value("programming").toBool());
}

TEST_P(KxSim, SilentDeviceRefusesTheTransactionWithinBudget)
{
    Fault("silent");
    api->SetOperationTimeout(0.5);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(ctrl->BeginTransaction(TR_READ_ALL));
    EXPECT_FALSE(ctrl->BeginTransaction(TR_WRITE_PARAMS));
    EXPECT_LT(Seconds(timer), 1.6);
    EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
    // The opening request went out on every try of each budget.
    EXPECT_GE(Received().count("*"), 6);
}

TEST_P(KxSim, GarbageInTheDumpFailsTheReadAndKeepsTheModel)
{
    Set({{"values", QJsonObject{{"D", 500}}}});
    ASSERT_TRUE(Run(TR_READ_ALL));
    ASSERT_NEAR(ctrl->GetTiming()->GetTriggerDelayTime(0)->GetValue(), 0.0005, 1e-9);

    // "ZZ#garbage" is a tag the library does not read; "C#99#5" names no
    // output and "D#notanumber" holds no number: the dump cannot be taken.
    Set({{"values", QJsonObject{{"D", 900}}}});
    Fault("garbage");
    EXPECT_FALSE(Run(TR_READ_ALL));
    EXPECT_NEAR(ctrl->GetTiming()->GetTriggerDelayTime(0)->GetValue(), 0.0005, 1e-9);
    // The bracket was closed all the same.
    EXPECT_FALSE(State().value("programming").toBool());

    kxtest::Heal(sim);
    ASSERT_TRUE(Run(TR_READ_ALL));
    EXPECT_NEAR(ctrl->GetTiming()->GetTriggerDelayTime(0)->GetValue(), 0.0009, 1e-9);
}

TEST_P(KxSim, GarbledDumpLineFailsTheReadAndKeepsTheDevicesValues)
{
    // Values far from the power-on defaults, each of which a write sends back
    // unchanged: channel 0 in the low range, the others in the high range.
    const bool kx6 = model == QLatin1String("KX6");
    QJsonArray steps;
    for (int i = 0; i < Channels(); ++i)
        steps.append(i == 0 ? 28 : 31);
    const QJsonObject values{{"D", 20000}, {"N", 700}, {"F", 3000}, {"S", kx6 ? 0x3E : 0},
                             {"U", 150},   {"R", 1},   {"M", 3},    {"E", 0}};
    Set({{"values", values}, {"channel_steps", steps}});
    ASSERT_TRUE(Run(TR_READ_ALL));
    const std::string model0 = ModelValues();
    ASSERT_EQ(ctrl->GetRunningMode(), RM_SOFTWARE_TRIGGER);
    ASSERT_NEAR(ctrl->GetTiming()->GetTriggerDelayTime(0)->GetValue(), 0.02, 1e-9);
    ASSERT_NEAR(ctrl->GetPhysOutput()->GetVoltageOutputParams(0)->GetValue(), 100.0, 1e-9);
    ASSERT_NEAR(Current(0), kx6 ? 0.052 : 0.101, 1e-9);
    const QJsonObject device0 = State();

    const struct
    {
        const char* line;
        int at;
        bool readable; // the line still has a known tag: the bracket is closed
    } cases[] = {
        {"M#", 0, false},   // "x#3": a tag the library does not read, so no mode line
        {"M#", 1, true},    // "Mx3"
        {"M#", 2, true},    // "M#x"
        {"D#", 0, false},   // "x#20000"
        {"D#", 1, true},    // "Dx20000"
        {"D#", 3, true},    // "D#2x000"
        {"C#0#", 0, false}, // "x#0#28"
        {"C#0#", 1, false}, // "Cx0#28": a tag the library does not read
        {"C#0#", 2, true},  // "C#x#28"
        {"C#0#", 4, true},  // "C#0#x8"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " at " + std::to_string(c.at));
        kxtest::Fault(sim, "garble", {{"line", c.line}, {"at", c.at}, {"byte", "x"}});
        api->SetOperationTimeout(1.0);
        EXPECT_FALSE(Run(TR_READ_ALL));
        EXPECT_EQ(ctrl->GetTransaction(), TR_NONE);
        EXPECT_EQ(ModelValues(), model0);
        if (c.readable) {
            EXPECT_FALSE(State().value("programming").toBool());
        }

        // A write of the model puts the device's own values back.
        api->SetOperationTimeout(kBudget);
        EXPECT_TRUE(Run(TR_WRITE_PARAMS));
        const QJsonObject device = State();
        EXPECT_EQ(device.value("values"), device0.value("values"));
        EXPECT_EQ(device.value("channel_steps"), device0.value("channel_steps"));

        kxtest::Heal(sim);
        EXPECT_TRUE(Run(TR_READ_ALL));
        EXPECT_EQ(ModelValues(), model0);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, KxSim, ::testing::Values("KX1", "KX6"));

} // namespace
