#include <gtest/gtest.h>

#include <cmath>

#include "families/serial/KXxDumpParser.h"
#include "families/serial/KxControllerKXxBase.h"
#include "support/FakeConnection.h"

using namespace kxlib;

namespace {

// Exposes the write sequence and conversions of the family for inspection.
template <class Model>
class CProbe : public Model
{
public:
    explicit CProbe(IConnection* connection) : Model(nullptr, connection) { this->Init(); }
    bool Write() { return this->WriteAllValues(); }
    void ToRaw(KXxRawData& image) { this->RawFromPhysParams(image); }
};

double SentAndBack(CKxControllerKXxBase& c, double amps, double& stepOut, double& rangeOut)
{
    c.ChPhysToRaw(amps / 0.001, stepOut, rangeOut);
    stepOut = std::floor(stepOut + 0.5);
    double mA = 0.0;
    c.ChRawToPhys(stepOut, rangeOut, mA);
    return std::floor(mA + 0.5) * 0.001;
}

} // namespace

TEST(KXxCalibration, WorkedCurrents)
{
    CKxControllerKX1 kx1(nullptr, nullptr);
    CKxControllerKX6 kx6(nullptr, nullptr);
    struct Case
    {
        CKxControllerKXxBase* model;
        double amps;
        double step, range, back;
    } cases[] = {
        {&kx1, 0.1, 28, 0, 0.101}, {&kx1, 1.0, 17, 1, 1.003}, {&kx6, 1.0, 31, 1, 0.988},
        {&kx1, 0.0, 0, 0, 0.0},    {&kx6, 0.0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        double step = -1, range = -1;
        double back = SentAndBack(*c.model, c.amps, step, range);
        EXPECT_EQ(step, c.step) << c.model->GetControllerModel() << " " << c.amps;
        EXPECT_EQ(range, c.range) << c.model->GetControllerModel() << " " << c.amps;
        EXPECT_NEAR(back, c.back, 1e-9) << c.model->GetControllerModel() << " " << c.amps;
    }
}

TEST(KXxModels, CountsRangesAndConstants)
{
    CKxControllerKX1 kx1(nullptr, nullptr);
    CKxControllerKX6 kx6(nullptr, nullptr);
    kx1.Init();
    kx6.Init();
    EXPECT_EQ(kx1.GetCurrentOutputsCount(), 1);
    EXPECT_EQ(kx6.GetCurrentOutputsCount(), 6);
    EXPECT_EQ(kx6.GetVoltageOutputsCount(), 1);
    EXPECT_EQ(kx6.GetTriggerInputCount(), 1);
    EXPECT_NEAR(kx1.GetCurrentOutputParams(0)->GetMax(), 16.0, 1e-9);
    EXPECT_NEAR(kx6.GetCurrentOutputParams(5)->GetMax(), 8.0, 1e-9);
    EXPECT_EQ(kx1.GetTriggerEdge(), TE_POSITIVE);
    EXPECT_EQ(kx1.GetTriggerMode(0), TM_ENABLED);
    EXPECT_NEAR(kx1.GetTriggerDelayTime(0)->GetMin(), 2e-6, 1e-12);
    EXPECT_NEAR(kx1.GetTriggerOffTime(0)->GetMax(), 0.065, 1e-12);
    EXPECT_EQ(kx1.GetVoltageOutputParams(0)->GetValue(), 24.0);
    EXPECT_EQ(kx1.GetAvailableRunningModes(), 15);
    EXPECT_EQ(kx1.GetAvailableTransactionTypes(), 19);
    EXPECT_EQ(kx1.GetControllerVendor(), "Tolvane");
    EXPECT_EQ(kx6.GetDescriptionFileName(), "tolvane/KX6.htm");
    EXPECT_FALSE(kx1.IsTriggerActiveAvailable());
}

TEST(KXxCheckParams, CurrentLimitFollowsRunningMode)
{
    CKxControllerKX1 kx1(nullptr, nullptr);
    kx1.Init();
    struct Case
    {
        _RunMode mode;
        double set, expected;
    } cases[] = {
        {RM_CONTINUOUS, 2.0, 0.739},
        {RM_EXTERNAL_TRIGGER, 2.0, 2.0},
        {RM_SOFTWARE_TRIGGER, 20.0, 16.0},
    };
    for (const Case& c : cases) {
        kx1.SetRunningMode(c.mode);
        kx1.GetCurrentOutputParams(0)->SetValue(c.set);
        kx1.CheckParams();
        EXPECT_NEAR(kx1.GetCurrentOutputParams(0)->GetValue(), c.expected, 1e-9) << c.mode;
    }
}

TEST(KXxWrite, LineSequenceAndUnits)
{
    kxtest::CFakeConnection* link = new kxtest::CFakeConnection;
    CProbe<CKxControllerKX6> kx6(link);
    kx6.SetRunningMode(RM_CONTINUOUS);
    kx6.GetTiming()->SetTriggerEdge(TE_NEGATIVE);
    kx6.GetTriggerDelayTime(0)->SetValue(0.065);
    kx6.GetTriggerOnTime(0)->SetValue(0.000249);
    kx6.GetVoltageOutputParams(0)->SetValue(10.0); // clamped to 24 V by its range
    KXxRawData image;
    kx6.ToRaw(image);
    EXPECT_EQ(image.delayUs, 65000u);
    EXPECT_EQ(image.supplyStep, 74);
    // The device image is what gets written.
    const_cast<KXxRawData&>(kx6.DeviceImage()) = image;
    ASSERT_TRUE(kx6.Write());
    QList<QByteArray> expected = {
        "D#65000\r", QByteArray("N#") + QByteArray::number(image.onUs) + "\r", "F#10\r", "S#0\r"};
    for (int i = 0; i < 6; ++i)
        expected << QByteArray("C#") + QByteArray::number(i) + "#0\r";
    expected << "U#74\r"
             << "R#1\r"
             << "M#2\r";
    EXPECT_EQ(link->Writes(), expected);
}

TEST(KXxDump, LinesFillTheImage)
{
    KXxRawData image;
    image.channelSteps.assign(2, 0);
    struct Case
    {
        const char* line;
        CKXxDumpParser::LineKind kind;
    } cases[] = {
        {"C#1#300\r", CKXxDumpParser::LINE_VALUE}, // stored as a byte
        {"C#2#5\r", CKXxDumpParser::LINE_IGNORED}, // no such output
        {"C#-1#5\r", CKXxDumpParser::LINE_IGNORED},
        {"D# 120 \r", CKXxDumpParser::LINE_VALUE},
        {"DX#5\r", CKXxDumpParser::LINE_IGNORED},
        {"N#abc\r", CKXxDumpParser::LINE_VALUE}, // no number reads as 0
        {"IVI#12.5\r", CKXxDumpParser::LINE_VALUE},
        {"IC#7\r", CKXxDumpParser::LINE_IGNORED},
        {"M#3\r", CKXxDumpParser::LINE_VALUE},
        {"R#256\r", CKXxDumpParser::LINE_VALUE}, // 256 mod 256 is 0: positive edge
        {"U#74\r", CKXxDumpParser::LINE_VALUE},
        {"V#  2.0   beta \r", CKXxDumpParser::LINE_VALUE},
        {"Y#KX9\r", CKXxDumpParser::LINE_IGNORED},
        {"Y# KX6 \r", CKXxDumpParser::LINE_END_OF_DUMP},
        {"Q#1\r", CKXxDumpParser::LINE_IGNORED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKXxDumpParser::ApplyLine(c.line, image), c.kind) << c.line;
    EXPECT_EQ(image.channelSteps[1], 300 & 0xFF);
    EXPECT_EQ(image.delayUs, 120u);
    EXPECT_EQ(image.onUs, 0u);
    EXPECT_FLOAT_EQ(float(image.inputVoltageRaw), 12.5f);
    EXPECT_EQ(image.runMode, RM_SOFTWARE_TRIGGER);
    EXPECT_EQ(image.triggerEdge, TE_POSITIVE);
    EXPECT_EQ(image.supplyStep, 74);
    EXPECT_EQ(image.versionText, "2.0 beta");
}

TEST(KXxDump, ModeCodes)
{
    EXPECT_EQ(CKXxDumpParser::RunModeFromCode(7), RM_OFF);
    EXPECT_EQ(CKXxDumpParser::RunModeFromCode(258), RM_CONTINUOUS);
    EXPECT_EQ(CKXxDumpParser::ModeCode(RM_CONTINUOUS), 2u);
    EXPECT_EQ(CKXxDumpParser::ModeCode(RM_INTERNAL_TRIGGER), 0u);
}
