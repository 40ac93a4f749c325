/*
 * Exercises the controller's parameter check and its lighthead handling on a controller that has
 * no device behind it. Lightheads reach the controller in two ways: built in memory from circuit
 * records and added directly, or written to a temporary file and loaded. The check tests set the
 * mode, currents, triggers and timing, call CheckParams, and read the same parameters back,
 * because the check writes its corrections in place. The file tests look at what a load creates,
 * what it replaces, and what a refused load leaves untouched.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "model/KxControllerBase.h"
#include "model/KxLightheadBase.h"
#include "model/LightheadLEDCircuit.h"
#include "signature/DIDLightheadXMLWriter.h"
#include "signature/EepromSignature.h"

#include "WorkedCircuit.h"

using namespace kxlib;
using kxtest::WorkedCircuit;

namespace {

// A controller without a device: 6 current outputs of [0, 10] A and 2
// trigger inputs (on-time [0, 0.01] s, off-time [0, 0.1] s, delay
// [0, 0.01] s).
class CTestController : public CKxControllerBase
{
public:
    CTestController() : CKxControllerBase(nullptr, nullptr)
    {
        // The counts come before Init and the ranges after it, because the loops below can only
        // set ranges on channel and trigger entries that already exist.
        SetTrgChVolCounts(6, 0, 2);
        Init();
        for (LoadChannels& ch : m_loadChannels)
            ch.currentParams.SetRange(0.0, 10.0);
        for (TriggerInput& in : m_triggerInputs) {
            in.onTime.SetRange(0.0, 0.01);
            in.offTime.SetRange(0.0, 0.1);
            in.delayTime.SetRange(0.0, 0.01);
        }
    }

    std::string GetControllerVendor() const override { return "test"; }
    int GetAvailableRunningModes() const override { return 0x7F; }
    bool ComSendSoftwareTrigger(int, QElapsedTimer*, double) override { return false; }

    void SetAutoDetectable(bool on) { m_lightheadAutoDetectable = on; }
    // The tests pass in objects made with new and never delete them; from here on they are left to
    // the controller's list.
    void AddLighthead(IKxLighthead* lighthead) { m_lightheads.push_back(lighthead); }
    void AddSignature(CEepromSignature* signature) { m_signatures.push_back(signature); }
};

// Builds a lighthead straight from circuit records, so the check can be tested without any file.
// The caller gets a plain pointer and passes it on to AddLighthead.
CDIDLighthead* MakeLighthead(const std::vector<CLightheadLEDData>& circuits)
{
    CDIDLightheadFormat record;
    record.vendor = "V";
    record.circuits = circuits;
    CDIDLighthead* head = new CDIDLighthead();
    head->ExtractLightheadData(0, record);
    return head;
}

// Value k goes to output k, starting at 0. The list must not be longer than the number of outputs,
// as the returned parameter pointer is used unchecked.
void SetCurrents(CTestController& c, const std::vector<double>& currents)
{
    for (size_t k = 0; k < currents.size(); ++k)
        c.GetCurrentOutputParams(static_cast<int>(k))->SetValue(currents[k]);
}

double Current(const CTestController& c, int channel)
{
    return c.GetCurrentOutputParams(channel)->GetValue();
}

} // namespace

// One row of inputs and the state expected after CheckParams. A single expected trigger and a
// single expected current serve both channels, because the circuit joins 4 and 5: they must end
// with the same trigger and with equal shares of the circuit current.
struct CheckCase
{
    const char* name;
    _RunMode mode;
    // The circuit's first channel decides: 1 and 0 end as 1 on both channels, and 0 and 1 end as 0
    // on both.
    int trg4, trg5;
    double cur4, cur5;
    double on, off, delay; // of trigger 1
    int expectTrg;
    double expectCurrent; // each of channels 4 and 5
    double expectOn, expectOff;
};

TEST(ControllerCheckParams, WorkedExamples)
{
    // The expected off-times are rounded to a few digits, such as 0.0114, so they are compared
    // within half a unit of the fourth decimal. Currents and on-times are exact and get much
    // tighter limits.
    const double kTol = 5e-5;
    // The two currents are summed, limited and split evenly. In pulse mode 8.0 + 7.0 = 15.0 A
    // gives 7.5 A each, and 10.0 + 10.0 = 20.0 A is cut to 15.0 A with the same result. In the
    // continuous and switch modes, or when the on-time of 0.005 s exceeds the circuit's 0.001 s,
    // the limit is 3.0 A, so each channel gets 1.5 A and the off-time stays as set. A delay
    // shortens the off-time needed: 0.0114 - 0.002 = 0.0094 s.
    const CheckCase cases[] = {
        {"external trigger, off-time stretched", RM_EXTERNAL_TRIGGER, 1, 0, 8.0, 7.0, 0.0008, 0.0,
         0.0, 1, 7.5, 0.0008, 0.0114},
        {"smaller currents", RM_EXTERNAL_TRIGGER, 1, 0, 5.0, 4.0, 0.0008, 0.0, 0.0, 1, 4.5, 0.0008,
         0.00345},
        {"delay counts as rest", RM_EXTERNAL_TRIGGER, 1, 0, 8.0, 7.0, 0.0008, 0.001, 0.002, 1, 7.5,
         0.0008, 0.0094},
        {"off-time long enough is kept", RM_EXTERNAL_TRIGGER, 1, 0, 8.0, 7.0, 0.0008, 0.05, 0.0, 1,
         7.5, 0.0008, 0.05},
        {"software trigger", RM_SOFTWARE_TRIGGER, 1, 0, 8.0, 7.0, 0.0008, 0.0, 0.0, 1, 7.5, 0.0008,
         0.0114},
        {"internal trigger", RM_INTERNAL_TRIGGER, 1, 0, 8.0, 7.0, 0.0008, 0.0, 0.0, 1, 7.5, 0.0008,
         0.0114},
        {"pulse summed above the pulse range", RM_EXTERNAL_TRIGGER, 1, 0, 10.0, 10.0, 0.0008, 0.0,
         0.0, 1, 7.5, 0.0008, 0.0114},
        {"on-time too long counts as continuous", RM_EXTERNAL_TRIGGER, 1, 0, 8.0, 7.0, 0.005, 0.0,
         0.0, 1, 1.5, 0.005, 0.0},
        {"continuous", RM_CONTINUOUS, 1, 0, 8.0, 7.0, 0.0008, 0.0, 0.0, 1, 1.5, 0.0008, 0.0},
        {"external switch", RM_EXTERNAL_SWITCH, 0, 1, 8.0, 7.0, 0.0008, 0.0, 0.0, 0, 1.5, 0.0008,
         0.0},
        {"trigger mode", RM_TRIGGER, 1, 1, 1.0, 0.5, 0.0008, 0.0, 0.0, 1, 0.75, 0.0008, 0.0},
        // Without a valid trigger input no pulse timing bounds the current:
        // the circuit is held to its continuous current.
        {"pulse mode, trigger 7 does not exist", RM_EXTERNAL_TRIGGER, 7, 0, 8.0, 7.0, 0.0008, 0.0,
         0.0, -1, 1.5, 0.0008, 0.0},
        {"pulse mode, negative trigger", RM_SOFTWARE_TRIGGER, -3, 0, 8.0, 7.0, 0.0008, 0.0, 0.0, -3,
         1.5, 0.0008, 0.0},
    };
    for (const CheckCase& k : cases) {
        // CheckParams overwrites its inputs, so each row needs a fresh controller; otherwise one
        // row's corrected values would become the next row's set points.
        CTestController c;
        c.AddLighthead(MakeLighthead({WorkedCircuit()}));
        c.SetRunningMode(k.mode);
        // Channels 0 to 3 belong to no circuit. They start at 2.0 A so that the zeros expected at
        // the end prove the check switched them off.
        SetCurrents(c, {2.0, 2.0, 2.0, 2.0, k.cur4, k.cur5});
        c.SetTriggerIndex(4, k.trg4);
        c.SetTriggerIndex(5, k.trg5);
        c.GetTriggerOnTime(1)->SetValue(k.on);
        c.GetTriggerOffTime(1)->SetValue(k.off);
        c.GetTriggerDelayTime(1)->SetValue(k.delay);
        // Trigger 0 gets a short on-time with no rest at all. If the check picked the wrong
        // trigger, it would have reason to stretch this off-time, and the comparison below would
        // show it.
        c.GetTriggerOnTime(0)->SetValue(0.0001);
        c.GetTriggerOffTime(0)->SetValue(0.0);

        c.CheckParams();

        EXPECT_EQ(k.expectTrg, c.GetTriggerIndex(4)) << k.name;
        EXPECT_EQ(k.expectTrg, c.GetTriggerIndex(5)) << k.name;
        EXPECT_NEAR(k.expectCurrent, Current(c, 4), 1e-9) << k.name;
        EXPECT_NEAR(k.expectCurrent, Current(c, 5), 1e-9) << k.name;
        EXPECT_NEAR(k.expectOn, c.GetTriggerOnTime(1)->GetValue(), 1e-12) << k.name;
        EXPECT_NEAR(k.expectOff, c.GetTriggerOffTime(1)->GetValue(), kTol) << k.name;
        EXPECT_DOUBLE_EQ(k.delay, c.GetTriggerDelayTime(1)->GetValue()) << k.name;
        // The trigger not used by the circuit is left alone.
        EXPECT_DOUBLE_EQ(0.0001, c.GetTriggerOnTime(0)->GetValue()) << k.name;
        EXPECT_DOUBLE_EQ(0.0, c.GetTriggerOffTime(0)->GetValue()) << k.name;
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_DOUBLE_EQ(0.0, Current(c, ch)) << k.name << " channel " << ch;
    }
}

TEST(ControllerCheckParams, StretchedOffTimeIsTheCircuitsMinimum)
{
    CTestController c;
    c.AddLighthead(MakeLighthead({WorkedCircuit()}));
    c.SetRunningMode(RM_EXTERNAL_TRIGGER);
    SetCurrents(c, {0, 0, 0, 0, 8.0, 7.0});
    // Only channel 4 is given a trigger here, since the first joined channel chooses for the
    // circuit.
    c.SetTriggerIndex(4, 1);
    c.GetTriggerOnTime(1)->SetValue(0.0008);
    c.GetTriggerDelayTime(1)->SetValue(0.002);
    c.CheckParams();
    const IKxLightheadCircuit* circuit = c.GetLighthead(0)->GetCircuit(0);
    // The rest the circuit needs is off-time plus delay, so the delay is taken off the minimum for
    // the summed 15.0 A. The tiny tolerance ties the check to CalcMinOffTime itself, not to a
    // rounded figure.
    EXPECT_NEAR(circuit->CalcMinOffTime(15.0, 0.0008) - 0.002, c.GetTriggerOffTime(1)->GetValue(),
                1e-15);
}

TEST(ControllerCheckParams, NothingChangesWhenOffOrWithoutLighthead)
{
    // Two separate reasons to do nothing: a lighthead is present but the mode is RM_OFF, or the
    // mode is active but there is no lighthead to take limits from.
    for (bool withLighthead : {true, false}) {
        CTestController c;
        if (withLighthead)
            c.AddLighthead(MakeLighthead({WorkedCircuit()}));
        c.SetRunningMode(withLighthead ? RM_OFF : RM_CONTINUOUS);
        SetCurrents(c, {1.0, 2.0, 3.0, 4.0, 8.0, 7.0});
        c.SetTriggerIndex(4, 1);
        // Differs from channel 4 on purpose. A check that ran would bring both joined channels to
        // trigger 1, so a 0 afterwards shows that it left them alone.
        c.SetTriggerIndex(5, 0);
        c.GetTriggerOnTime(1)->SetValue(0.0008);
        c.CheckParams();
        const double expected[] = {1.0, 2.0, 3.0, 4.0, 8.0, 7.0};
        for (int ch = 0; ch < 6; ++ch)
            EXPECT_DOUBLE_EQ(expected[ch], Current(c, ch)) << withLighthead << " channel " << ch;
        EXPECT_EQ(0, c.GetTriggerIndex(5));
        EXPECT_DOUBLE_EQ(0.0, c.GetTriggerOffTime(1)->GetValue());
    }
}

// Circuits that a file or image could not describe hold their channels at
// zero in every mode; a NaN set point never enters the check.
TEST(ControllerCheckParams, UnusableCircuitsAndNaNCurrentsEndAtZero)
{
    CLightheadLEDData dead = WorkedCircuit();
    // With no LEDs in series the record describes no circuit. It still claims channels 4 and 5,
    // but with limits of zero.
    dead.serial_count = 0;
    // One pulsed and one continuous mode, because the current limit comes from a different range
    // in each; both ranges must be zero here.
    for (_RunMode mode : {RM_EXTERNAL_TRIGGER, RM_CONTINUOUS}) {
        CTestController c;
        c.AddLighthead(MakeLighthead({dead}));
        c.SetRunningMode(mode);
        SetCurrents(c, {0, 0, 0, 0, 8.0, 7.0});
        c.SetTriggerIndex(4, 1);
        c.GetTriggerOnTime(1)->SetValue(0.0);
        c.CheckParams();
        EXPECT_DOUBLE_EQ(0.0, Current(c, 4)) << mode;
        EXPECT_DOUBLE_EQ(0.0, Current(c, 5)) << mode;
    }

    // Channel 5 keeps its 0.0, so the circuit's 8.0 A is shared as usual.
    CTestController c;
    c.AddLighthead(MakeLighthead({WorkedCircuit()}));
    c.SetRunningMode(RM_EXTERNAL_TRIGGER);
    SetCurrents(c, {0, 0, 0, 0, 8.0, 0.0});
    // The NaN must be refused by SetValue itself. If it were stored, the sum over the joined
    // channels would turn NaN and spoil channel 4 as well.
    c.GetCurrentOutputParams(5)->SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(0.0, Current(c, 5));
    c.SetTriggerIndex(4, 1);
    c.GetTriggerOnTime(1)->SetValue(0.0008);
    c.CheckParams();
    // 8.0 + 0.0 = 8.0 A lies below the 15.0 A pulse limit, so it is only split: 4.0 A on each
    // channel.
    EXPECT_DOUBLE_EQ(4.0, Current(c, 4));
    EXPECT_DOUBLE_EQ(4.0, Current(c, 5));
}

TEST(ControllerCheckParams, CircuitPartlyOutsideTheOutputs)
{
    // Channels 5 and 6 on a controller with 6 outputs: only channel 5 exists.
    CTestController c;
    c.AddLighthead(MakeLighthead({WorkedCircuit(5)}));
    c.SetRunningMode(RM_CONTINUOUS);
    // Channel 4 is in no circuit and loses its 9.0 A. Channel 5 keeps 2.0 A, which is below the
    // 3.0 A limit; the share is counted over channels that exist, as dividing by both joined
    // channels would leave 1.0 A.
    SetCurrents(c, {0, 0, 0, 0, 9.0, 2.0});
    c.CheckParams();
    EXPECT_DOUBLE_EQ(0.0, Current(c, 4));
    EXPECT_DOUBLE_EQ(2.0, Current(c, 5));
}

TEST(ControllerCircuitIndex, FindsFirstCircuitOfChannel)
{
    CTestController c;
    c.AddLighthead(MakeLighthead({WorkedCircuit()}));
    // Channel 5 is now claimed twice, by lighthead 0 and by circuit 1 of lighthead 1. The search
    // goes through lightheads and circuits in order, so the first claim wins. Channel 6 is also
    // named by that last circuit, but it is not found because the controller's outputs end at 5.
    c.AddLighthead(MakeLighthead({WorkedCircuit(0), WorkedCircuit(5)}));
    const struct
    {
        int channel;
        bool found;
        int lighthead, circuit;
    } cases[] = {
        {4, true, 0, 0},    {5, true, 0, 0},    {0, true, 1, 0},     {1, true, 1, 0},
        {3, false, -1, -1}, {6, false, -1, -1}, {-1, false, -1, -1}, {2, false, -1, -1},
    };
    for (const auto& k : cases) {
        // Start values that no case expects, so the test fails if a search that finds nothing
        // leaves the outputs unwritten instead of setting them to -1.
        int head = 99;
        int circuit = 99;
        EXPECT_EQ(k.found, c.GetCircuitIndex(k.channel, head, circuit)) << k.channel;
        EXPECT_EQ(k.lighthead, head) << k.channel;
        EXPECT_EQ(k.circuit, circuit) << k.channel;
    }
}

TEST(ControllerLists, SignatureAndLightheadGetters)
{
    CTestController c;
    EXPECT_EQ(0, c.GetSignatureCount());
    // Index 0 is already out of range on an empty list and must give null.
    EXPECT_EQ(nullptr, c.GetSignature(0));
    EXPECT_EQ(nullptr, c.GetLighthead(0));

    CEepromSignature* a = new CEepromSignature();
    a->Create(EF_80_PAGES);
    // Unlike the first signature, this one is added without a call to Create, so the list is also
    // tested with an entry that has no format set.
    CEepromSignature* b = new CEepromSignature();
    c.AddSignature(a);
    c.AddSignature(b);
    c.AddLighthead(MakeLighthead({WorkedCircuit()}));
    c.AddLighthead(nullptr); // skipped when cleared
    EXPECT_EQ(2, c.GetSignatureCount());
    EXPECT_EQ(b, c.GetSignature(1));
    EXPECT_EQ(nullptr, c.GetSignature(2));
    EXPECT_EQ(nullptr, c.GetSignature(-1));
    // A null entry still counts and takes up an index.
    EXPECT_EQ(2, c.GetLightheadCount());
    // Selects the const overload of GetLighthead, which has to apply the same bounds.
    const CTestController& cc = c;
    EXPECT_NE(nullptr, cc.GetLighthead(0));
    EXPECT_EQ(nullptr, cc.GetLighthead(2));

    c.ClearSignatures();
    c.ClearLightheads();
    EXPECT_EQ(0, c.GetSignatureCount());
    EXPECT_EQ(0, c.GetLightheadCount());
}

// Writes lighthead files into a temporary directory that goes away with the fixture. Write
// produces well-formed files from a record, and WriteRaw stores exact bytes for documents the
// writer would not produce.
class ControllerLightheadFile : public ::testing::Test
{
protected:
    std::string Write(const char* name, const CDIDLightheadFormat& record)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // EXPECT is used because gtest's ASSERT macros work only in functions that return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        CDIDLightheadXMLWriter writer(&record);
        EXPECT_TRUE(writer.Write(file));
        // The local QFile is closed as the function returns, so the content is flushed before the
        // caller opens the path.
        return path.toStdString();
    }

    std::string WriteRaw(const char* name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path.toStdString();
    }

    // Zero circuits is a valid request and gives a record with only its identifying texts.
    static CDIDLightheadFormat Record(const char* vendor, int circuits)
    {
        CDIDLightheadFormat r;
        r.vendor = vendor;
        r.model = "M";
        r.serial_number = "S";
        for (int k = 0; k < circuits; ++k)
            r.circuits.push_back(WorkedCircuit());
        return r;
    }

    QTemporaryDir m_dir;
};

TEST_F(ControllerLightheadFile, LoadCreatesAndReplacesLighthead)
{
    CTestController c;
    const std::string first = Write("first.kxlib_did", Record("First", 2));
    ASSERT_TRUE(c.LoadLightheadDefFromFile(first));
    ASSERT_EQ(1, c.GetLightheadCount());
    EXPECT_EQ(0, c.GetSignatureCount());
    // This pointer is kept across the second load, where it shows whether the lighthead is
    // refilled or swapped for a new object.
    const IKxLighthead* head = c.GetLighthead(0);
    EXPECT_EQ("First", head->GetVendor());
    EXPECT_EQ("M", head->GetModel());
    EXPECT_EQ("S", head->GetSerialNumber());
    EXPECT_EQ("", head->GetSignatureIdString());
    EXPECT_EQ(0, head->GetSignatureIndex());
    EXPECT_FALSE(head->IsTemperatureSupported());
    EXPECT_DOUBLE_EQ(0.0, head->GetTemperature());
    ASSERT_EQ(2, head->GetCircuitCount());
    // First channels come from the file's joined counts: 0-1 and 2-3.
    EXPECT_EQ((std::vector<int>{2, 3}), head->GetCircuit(1)->GetJoinedChannels());
    EXPECT_EQ(nullptr, head->GetCircuit(-1));
    EXPECT_EQ(nullptr, head->GetCircuit(2));
    EXPECT_EQ(nullptr, c.GetLighthead(1));

    // A record that never had circuits is accepted, unlike a file whose circuits were all dropped,
    // which RefusedFilesChangeNothing expects to fail.
    const std::string second = Write("second.kxlib_did", Record("Second", 0));
    ASSERT_TRUE(c.LoadLightheadDefFromFile(second));
    EXPECT_EQ(1, c.GetLightheadCount());
    // Same address, new content: loading refills the existing lighthead, so a pointer the host
    // already holds stays usable. Its circuits do not, as there are none left after this load.
    EXPECT_EQ(head, c.GetLighthead(0));
    EXPECT_EQ("Second", c.GetLighthead(0)->GetVendor());
    EXPECT_EQ(0, c.GetLighthead(0)->GetCircuitCount());
}

TEST_F(ControllerLightheadFile, RefusedFilesChangeNothing)
{
    CTestController c;
    ASSERT_TRUE(c.LoadLightheadDefFromFile(Write("good.kxlib_did", Record("Good", 1))));

    // The order matters, because entries 1 (other format version) and 5 (all circuits dropped) are
    // used again by index at the end. The others are a missing file, a document cut off mid-tag, a
    // directory and an empty path.
    const std::string refused[] = {
        m_dir.filePath("missing.kxlib_did").toStdString(),
        WriteRaw(
            "v2.kxlib_did",
            "<?xml version=\"1.0\"?><kxlib_did version=\"2.0\"><vendor>X</vendor></kxlib_did>"),
        WriteRaw("broken.kxlib_did",
                 "<?xml version=\"1.0\"?><kxlib_did version=\"1.0\"><vendor>X</vend"),
        m_dir.path().toStdString(),
        "",
        // Every circuit dropped for its index: no usable lighthead.
        WriteRaw("dropped.kxlib_did",
                 "<?xml version=\"1.0\"?><kxlib_did version=\"1.0\"><vendor>X</vendor>"
                 "<circuit><circuit_index>1000000000</circuit_index>"
                 "<joined_channel_count>2</joined_channel_count></circuit>"
                 "<circuit><circuit_index>-1</circuit_index></circuit></kxlib_did>"),
    };
    // The refused files go one after another into the same controller, so the first lighthead has
    // to survive each of them, even where parsing had already read a vendor before it failed.
    for (const std::string& path : refused) {
        EXPECT_FALSE(c.LoadLightheadDefFromFile(path)) << path;
        ASSERT_EQ(1, c.GetLightheadCount()) << path;
        EXPECT_EQ("Good", c.GetLighthead(0)->GetVendor()) << path;
        EXPECT_EQ(1, c.GetLighthead(0)->GetCircuitCount()) << path;
    }

    // Without an earlier lighthead, a refused load must not leave a half-filled one behind.
    CTestController fresh;
    EXPECT_FALSE(fresh.LoadLightheadDefFromFile(refused[1]));
    EXPECT_EQ(0, fresh.GetLightheadCount());
    EXPECT_FALSE(fresh.LoadLightheadDefFromFile(refused[5]));
    EXPECT_EQ(0, fresh.GetLightheadCount());
}

TEST_F(ControllerLightheadFile, AutoDetectingFamilyRefusesFile)
{
    CTestController c;
    c.SetAutoDetectable(true);
    // The same kind of record loads in the other tests, so the auto-detect flag alone causes the
    // refusal.
    EXPECT_FALSE(c.LoadLightheadDefFromFile(Write("good.kxlib_did", Record("Good", 1))));
    EXPECT_EQ(0, c.GetLightheadCount());
}

// A hostile file loads as a safe lighthead: bounded circuits, no huge
// channel lists, and outputs that such a circuit claims are held at zero.
TEST_F(ControllerLightheadFile, HostileFileLoadsAsSafeLighthead)
{
    // Every circuit made from this template has NaN as its largest pulse current; the placeholders
    // vary the index, the counts and the resistance.
    const QByteArray circuit = "<circuit><circuit_index>%1</circuit_index>"
                               "<joined_channel_count>%2</joined_channel_count>"
                               "<serial_count>%3</serial_count><parallel_count>%4</parallel_count>"
                               "<led_uf>3</led_uf><led_rf>%5</led_rf>"
                               "<led_max_dc_current>1</led_max_dc_current>"
                               "<led_max_pulse_current>NaN</led_max_pulse_current>"
                               "<led_max_dc_power>3</led_max_dc_power>"
                               "<led_rc_thermal>0.01</led_rc_thermal>"
                               "<led_max_on_time>0.001</led_max_on_time></circuit>";
    // The values are passed as text so that they can hold what the record's number fields cannot,
    // such as 99999999999 or x.
    auto make = [&](const char* index, const char* joined, const char* serial, const char* parallel,
                    const char* rf) {
        return QString::fromLatin1(circuit).arg(index, joined, serial, parallel, rf).toLatin1();
    };
    const QByteArray doc =
        "<?xml version=\"1.0\"?><kxlib_did version=\"1.0\"><vendor>H</vendor>"
        + make("0", "2", "0", "3", "0.5")         // channels 0-1, no LEDs in series
        + make("1", "2", "2", "3", "0")           // channels 2-3, zero resistance
        + make("2", "-7", "2", "3", "0.5")        // negative joined count
        + make("3", "99999999999", "2", "3", "x") // huge joined count, Rf not a number
        + make("2147483647", "1", "1", "1", "1")  // huge index
        + "</kxlib_did>";
    CTestController c;
    ASSERT_TRUE(c.LoadLightheadDefFromFile(WriteRaw("hostile.kxlib_did", doc)));
    const IKxLighthead* head = c.GetLighthead(0);
    ASSERT_NE(nullptr, head);
    // Five circuits are written and four remain: the one with index 2147483647 is dropped, so the
    // index cannot force a huge circuit list.
    ASSERT_EQ(4, head->GetCircuitCount());
    for (int k = 0; k < 4; ++k) {
        const IKxLightheadCircuit* circuit = head->GetCircuit(k);
        EXPECT_LE(circuit->GetJoinedChannels().size(), 2u) << k;
        EXPECT_DOUBLE_EQ(0.0, circuit->GetPulseCurrentRange()->GetMax()) << k;
        EXPECT_FALSE(std::isnan(circuit->CalcMaxOnTime(5.0, 0.01))) << k;
    }

    for (_RunMode mode : {RM_EXTERNAL_TRIGGER, RM_CONTINUOUS}) {
        c.SetRunningMode(mode);
        SetCurrents(c, {5.0, 5.0, 5.0, 5.0, 5.0, 5.0});
        c.SetTriggerIndex(0, 1);
        c.SetTriggerIndex(2, 1);
        // Half of the 0.001 s the circuits allow, so in the external trigger mode an overlong
        // on-time is not what decides the result.
        c.GetTriggerOnTime(1)->SetValue(0.0005);
        c.CheckParams();
        // Channels 0-1 (no series LEDs) end at zero; 2-3 have zero Rf so no
        // pulse current, but their DC range still applies; 4-5 are in no
        // circuit.
        EXPECT_DOUBLE_EQ(0.0, Current(c, 0)) << mode;
        EXPECT_DOUBLE_EQ(0.0, Current(c, 1)) << mode;
        // 5.0 + 5.0 = 10.0 A is limited to 1 A times 3 parallel LEDs, 3.0 A, and split into 1.5 A
        // each. The pulse range is zero, so the pulsed mode leaves nothing.
        EXPECT_DOUBLE_EQ(mode == RM_CONTINUOUS ? 1.5 : 0.0, Current(c, 2)) << mode;
        EXPECT_DOUBLE_EQ(0.0, Current(c, 4)) << mode;
        EXPECT_DOUBLE_EQ(0.0, Current(c, 5)) << mode;
    }
}
