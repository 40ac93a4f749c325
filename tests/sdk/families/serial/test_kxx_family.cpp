/*
 * Checks the KX1 and KX6 controllers and their dump parser without a device. Currents are
 * converted to device steps and back, and a write is compared line by line with what reaches a
 * fake link. Dump lines go one at a time through ApplyLine into a KXxRawData, while
 * CKXxDumpProgress gathers the results and tells whether the dump is whole. The last test joins
 * these parts: a scripted link answers a read transaction, and the device image and the model's
 * values must then either both change or both stay as they were.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QStringList>

#include <cmath>
#include <string>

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
    // Init runs here, so a probe is ready for use once built. The "this->" is required because
    // Model is a template parameter, and names from such a base are not found without it.
    explicit CProbe(IConnection* connection) : Model(nullptr, connection) { this->Init(); }
    bool Write() { return this->WriteAllValues(); }
    void ToRaw(KXxRawData& image) { this->RawFromPhysParams(image); }
};

// Takes a current the way a write and a later read would: amps to mA, mA to a step rounded to a
// whole number, then back to mA rounded to a whole mA. The result shows the loss from whole steps:
// 1.0 A on the KX6 becomes step 31 in range 1 and returns as 0.988 A.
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
    // Zero current has to be step 0 and return as exactly 0. The straight line of the KX6 low
    // range, 1.95 * step - 3, would give -3 mA there, so zero cannot simply follow the line.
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
        // No case expects -1, so a conversion that leaves an output unset fails the comparison.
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
    // The largest current differs by model, 16 A for the KX1 and 8 A for the KX6; output 5 is the
    // last of the KX6, as indexes start at 0.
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
    // Two limits are at work. Continuous mode cuts 2.0 A to 0.739 A, external trigger mode leaves
    // 2.0 A alone, and 20 A in software trigger mode still stops at the 16 A maximum of the
    // output.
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
        // The cases share one controller, so each sets both mode and current before CheckParams;
        // otherwise the limited value of the case before would carry over.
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
    // Times are held in seconds and sent in microseconds: 0.065 s is 65000.
    EXPECT_EQ(image.delayUs, 65000u);
    // The supply step is the voltage plus 50: 10 V was raised to 24 V, which gives 74.
    EXPECT_EQ(image.supplyStep, 74);
    // The device image is what gets written.
    const_cast<KXxRawData&>(kx6.DeviceImage()) = image;
    // Write calls WriteAllValues directly and starts no transaction, so neither the opening "*"
    // nor the closing "PC" belongs to the expected lines.
    ASSERT_TRUE(kx6.Write());
    // The order counts, as the whole list is compared. The on time is taken from the converted
    // image; the off time and the currents were never set, so F#10 and the zeros in S and C are
    // the model's initial values.
    QList<QByteArray> expected = {
        "D#65000\r", QByteArray("N#") + QByteArray::number(image.onUs) + "\r", "F#10\r", "S#0\r"};
    for (int i = 0; i < 6; ++i)
        expected << QByteArray("C#") + QByteArray::number(i) + "#0\r";
    // R#1 stands for the negative edge and M#2 for continuous mode, both set above.
    expected << "U#74\r"
             << "R#1\r"
             << "M#2\r";
    EXPECT_EQ(link->Writes(), expected);
}

TEST(KXxDump, LinesFillTheImage)
{
    KXxRawData image;
    // The size of channelSteps decides which outputs exist: with two entries, C#1 is accepted and
    // C#2 is refused.
    image.channelSteps.assign(2, 0);
    struct Case
    {
        const char* line;
        CKXxDumpParser::LineKind kind;
    } cases[] = {
        {"C#1#300\r", CKXxDumpParser::LINE_VALUE},   // stored as a byte
        {"C#2#5\r", CKXxDumpParser::LINE_MALFORMED}, // no such output
        {"C#-1#5\r", CKXxDumpParser::LINE_MALFORMED},
        {"D# 120 \r", CKXxDumpParser::LINE_VALUE},
        {"DX#5\r", CKXxDumpParser::LINE_IGNORED},
        {"N#250\r", CKXxDumpParser::LINE_VALUE},
        {"N#abc\r", CKXxDumpParser::LINE_MALFORMED}, // no number: the value stays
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
    // All lines go into the same image in this order, so the checks below see what the last
    // accepted line of each tag left: N#250 must survive the N#abc after it.
    for (const Case& c : cases)
        EXPECT_EQ(CKXxDumpParser::ApplyLine(c.line, image), c.kind) << c.line;
    // Only the low byte is kept: 300 - 256 = 44.
    EXPECT_EQ(image.channelSteps[1], 300 & 0xFF);
    EXPECT_EQ(image.delayUs, 120u);
    EXPECT_EQ(image.onUs, 250u);
    EXPECT_FLOAT_EQ(float(image.inputVoltageRaw), 12.5f);
    EXPECT_EQ(image.runMode, RM_SOFTWARE_TRIGGER);
    EXPECT_EQ(image.triggerEdge, TE_POSITIVE);
    EXPECT_EQ(image.supplyStep, 74);
    // Blanks at the ends are dropped and a run of blanks inside becomes one.
    EXPECT_EQ(image.versionText, "2.0 beta");
}

TEST(KXxDump, ModeCodes)
{
    // Only the low byte of a code counts, so 258 is read as 2, continuous mode, while the unknown
    // code 7 reads as off. In the other direction, internal trigger mode gives code 0.
    EXPECT_EQ(CKXxDumpParser::RunModeFromCode(7), RM_OFF);
    EXPECT_EQ(CKXxDumpParser::RunModeFromCode(258), RM_CONTINUOUS);
    EXPECT_EQ(CKXxDumpParser::ModeCode(RM_CONTINUOUS), 2u);
    EXPECT_EQ(CKXxDumpParser::ModeCode(RM_INTERNAL_TRIGGER), 0u);
}

namespace {

// Every field of a raw image, as one text.
std::string Fields(const KXxRawData& d)
{
    // Tests compare this text before and after a line to prove that nothing changed, so a field
    // added to KXxRawData has to be added here or its changes go unseen. to_string prints six
    // decimals; smaller differences do not show.
    std::string text = std::to_string(d.runMode) + " " + std::to_string(d.triggerEdge) + " "
                       + std::to_string(d.delayUs) + " " + std::to_string(d.onUs) + " "
                       + std::to_string(d.offUs) + " " + std::to_string(d.supplyStep) + " "
                       + std::to_string(d.rangeBits) + " " + std::to_string(d.inputVoltageRaw) + " "
                       + std::to_string(d.supplyMeasureRaw) + " [" + d.versionText + "] "
                       + std::to_string(d.faultCode) + " " + std::to_string(d.temperature);
    for (uint8_t step : d.channelSteps)
        text += " " + std::to_string(step);
    return text;
}

// The value lines of a whole KX6 dump, with two lines of tags the library
// does not read among them.
QStringList WholeKx6Dump()
{
    // Lines carry no carriage return and the closing "Y#" line is absent; callers add both. S#62
    // is binary 111110: output 0 is in the low range and outputs 1 to 5 in the high one.
    return {"C#0#28", "C#1#31", "C#2#31",    "C#3#31",  "C#4#31", "C#5#31",  "D#20000",
            "E#4",    "F#3000", "IVI#490.0", "IVO#300", "IC#12",  "ID#3",    "M#3",
            "N#700",  "R#1",    "S#62",      "T#31.5",  "U#150",  "V# 2.05 "};
}

} // namespace

TEST(KXxDump, LinesThatCannotBeReadLeaveTheImageAsItWas)
{
    struct Case
    {
        const char* line;
        CKXxDumpParser::LineKind kind;
    } cases[] = {
        // A value that is no number of its kind.
        {"M#x\r", CKXxDumpParser::LINE_MALFORMED},
        {"M#\r", CKXxDumpParser::LINE_MALFORMED},
        {"M#-1\r", CKXxDumpParser::LINE_MALFORMED},
        {"M#+1\r", CKXxDumpParser::LINE_MALFORMED},
        {"D#2x000\r", CKXxDumpParser::LINE_MALFORMED},
        {"D#12 3\r", CKXxDumpParser::LINE_MALFORMED},
        {"D#4294967296\r", CKXxDumpParser::LINE_MALFORMED}, // one above 32 bits
        {"U#1.5\r", CKXxDumpParser::LINE_MALFORMED},
        {"T#nan\r", CKXxDumpParser::LINE_MALFORMED},
        {"IVO#-inf\r", CKXxDumpParser::LINE_MALFORMED},
        {"IVI#4x0.0\r", CKXxDumpParser::LINE_MALFORMED},
        // A garbled separator, and channel lines of the wrong shape.
        {"Mx3\r", CKXxDumpParser::LINE_MALFORMED},
        {"C#0\r", CKXxDumpParser::LINE_MALFORMED},
        {"C#0#5#6\r", CKXxDumpParser::LINE_MALFORMED},
        {"C#x#5\r", CKXxDumpParser::LINE_MALFORMED},
        {"C#6#5\r", CKXxDumpParser::LINE_MALFORMED}, // a KX6 has outputs 0 to 5
        {"C#0#x\r", CKXxDumpParser::LINE_MALFORMED},
        // A byte that is not printable ASCII, in any line.
        {"U#7\x01\r", CKXxDumpParser::LINE_MALFORMED},
        {"V#2.0\x7f\r", CKXxDumpParser::LINE_MALFORMED},
        {"D#\t120\r", CKXxDumpParser::LINE_MALFORMED},
        {"M#3\n5\r", CKXxDumpParser::LINE_MALFORMED},
        {"ZZ#\xff\r", CKXxDumpParser::LINE_MALFORMED},
        // Well-formed lines of tags the library does not read, and empty ones.
        {"IC#12\r", CKXxDumpParser::LINE_IGNORED},
        {"ID#3\r", CKXxDumpParser::LINE_IGNORED},
        {"ZZ#garbage\r", CKXxDumpParser::LINE_IGNORED},
        {"x#3\r", CKXxDumpParser::LINE_IGNORED},
        {"Y#KX9\r", CKXxDumpParser::LINE_IGNORED},
        {"\r", CKXxDumpParser::LINE_IGNORED},
        {"\n\r", CKXxDumpParser::LINE_IGNORED},
    };
    // Starting from a filled image matters: in an empty one, a bad line that reset a field to 0
    // could go unnoticed.
    KXxRawData filled;
    filled.channelSteps.assign(6, 0);
    for (const QString& line : WholeKx6Dump())
        ASSERT_NE(CKXxDumpParser::ApplyLine(line + "\r", filled), CKXxDumpParser::LINE_MALFORMED)
            << line.toStdString();
    const std::string before = Fields(filled);
    for (const Case& c : cases) {
        // Each case gets its own copy, so a change made by one line cannot affect the next.
        KXxRawData image = filled;
        // fromLatin1 maps each byte to one character, so "\xff" arrives as a single character
        // 0xFF. The implicit conversion would read it as UTF-8, where that byte is invalid.
        EXPECT_EQ(CKXxDumpParser::ApplyLine(QString::fromLatin1(c.line), image), c.kind) << c.line;
        EXPECT_EQ(Fields(image), before) << c.line;
    }

    // The line feed of a device that ends its lines with CR LF is no noise.
    KXxRawData image = filled;
    // A line feed is accepted only in front of the line; inside a value, as in "M#3\n5" above, it
    // makes the line malformed.
    EXPECT_EQ(CKXxDumpParser::ApplyLine("\nM#2\r", image), CKXxDumpParser::LINE_VALUE);
    EXPECT_EQ(image.runMode, RM_CONTINUOUS);
}

TEST(KXxDump, EveryValueLineIsNeededForAWholeDump)
{
    const QStringList dump = WholeKx6Dump();
    // Leaving out any one value line leaves the dump incomplete; leaving out
    // a line of a tag the library does not read (-1: none) does not.
    for (int skipped = -1; skipped < dump.size(); ++skipped) {
        // Picks out IC and ID, the two unread tags of this dump; IVI and IVO also start with "I"
        // but are needed.
        const bool unread =
            skipped >= 0 && dump.at(skipped).startsWith("I") && !dump.at(skipped).startsWith("IV");
        SCOPED_TRACE(skipped < 0 ? std::string("none") : dump.at(skipped).toStdString());
        KXxRawData image;
        image.channelSteps.assign(6, 0);
        CKXxDumpProgress progress;
        // The number of outputs tells the progress how many channel lines to wait for, so leaving
        // out just one of the six C lines also leaves the dump incomplete.
        progress.Restart(image.channelSteps.size());
        for (int i = 0; i < dump.size(); ++i) {
            if (i == skipped)
                continue;
            CKXxDumpParser::Applied applied;
            progress.Note(CKXxDumpParser::ApplyLine(dump.at(i) + "\r", image, &applied), applied);
        }
        EXPECT_EQ(progress.AllValues(), skipped < 0 || unread);
        // Missing and malformed are separate states: a dump with a line left out is incomplete but
        // not malformed.
        EXPECT_FALSE(progress.Malformed());

        // A line that cannot be read is remembered until collecting starts over.
        CKXxDumpParser::Applied applied;
        progress.Note(CKXxDumpParser::ApplyLine("M#x\r", image, &applied), applied);
        EXPECT_TRUE(progress.Malformed());
        progress.Restart(image.channelSteps.size());
        EXPECT_FALSE(progress.Malformed());
        EXPECT_FALSE(progress.AllValues());
    }
}

namespace {

// A KX6 on the other end of the line: it opens and closes its bracket and
// answers "GA" with the lines a test gives it.
class CScriptedKx : public kxtest::CFakeConnection
{
public:
    QByteArray dump;
    // Only these three requests are answered, and each must arrive whole in one call, since the
    // data is compared as a unit. "*" has no carriage return, unlike the other two. The base class
    // still records every write for Writes().
    qint64 Write(const QByteArray& data) override
    {
        if (data == "*")
            Feed("P#1\r");
        else if (data == "GA\r")
            Feed(dump);
        else if (data == "PC\r")
            Feed("P#0\r");
        return CFakeConnection::Write(data);
    }
};

QByteArray Lines(const QStringList& lines)
{
    return (lines.join('\r') + '\r').toLatin1();
}

} // namespace

TEST(KXxDumpRead, OnlyAWholeIntactDumpBecomesTheDeviceImage)
{
    QStringList whole = WholeKx6Dump();
    whole << "Y#KX6";
    QStringList missing = whole;
    // removeAll matches whole strings, so the blanks have to be the same as in WholeKx6Dump.
    missing.removeAll("V# 2.05 ");
    QStringList garbled = whole;
    garbled.replaceInStrings("M#3", "M#x");
    // The end of a dump asked for earlier and abandoned, before the one
    // asked for now.
    const QStringList tail = {"T#20.0", "U#90", "V# 9.99 ", "Y#KX6"};

    // A "Y#" line ends the exchange only once the values are there. The stale tail's "Y#KX6" comes
    // too early and is passed over, and with the version line missing the exchange never ends.
    // With M#x it ends and is closed, but nothing is converted.
    struct Case
    {
        const char* name;
        QByteArray answer;
        bool complete;  // the exchange ends (and its bracket is closed)
        bool converted; // the dump reaches the device image and the model
    } cases[] = {
        {"whole", Lines(whole), true, true},
        {"after a stale tail", Lines(tail) + Lines(whole), true, true},
        {"a value line missing", Lines(missing), false, false},
        {"a value garbled", Lines(garbled), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedKx* link = new CScriptedKx;
        CProbe<CKxControllerKX6> kx6(link);
        // The last completed exchange: a write of 40 V.
        kx6.GetVoltageOutputParams(0)->SetValue(40.0);
        QElapsedTimer start;
        start.start();
        ASSERT_TRUE(kx6.ComBeginTransaction(TR_WRITE_PARAMS, &start, 1.0));
        ASSERT_TRUE(kx6.ComWaitForTransaction(&start, 1.0));
        // This is the state a failed read must leave behind; 40 V gives supply step 40 + 50 = 90.
        const std::string image0 = Fields(kx6.DeviceImage());
        ASSERT_EQ(kx6.DeviceImage().supplyStep, 90);

        link->dump = c.answer;
        // The write above closed its own bracket, and its "PC" would otherwise be counted for the
        // read.
        link->ClearWrites();
        start.restart();
        ASSERT_TRUE(kx6.ComBeginTransaction(TR_READ_ALL, &start, 0.3));
        bool done = false;
        // Polling here, instead of waiting at once, keeps two outcomes apart: whether the exchange
        // ended, and whether its dump was converted. The loop stops after 300 ms, the same 0.3 s
        // given to the transaction.
        while (!done && start.elapsed() < 300)
            done = kx6.ComProcessTransaction(&start, 0.3);
        EXPECT_EQ(done, c.complete);
        EXPECT_EQ(link->Writes().contains("PC\r"), c.complete);
        if (done) {
            // For an exchange that has ended, the wait reports whether the dump was taken, so the
            // garbled case gives false here.
            EXPECT_EQ(kx6.ComWaitForTransaction(&start, 0.3), c.converted);
        } else {
            kx6.ComAbortTransaction();
        }
        if (c.converted) {
            EXPECT_EQ(kx6.DeviceImage().supplyStep, 150);
            EXPECT_EQ(kx6.DeviceImage().versionText, "2.05");
            EXPECT_EQ(kx6.GetRunningMode(), RM_SOFTWARE_TRIGGER);
            // U#150 is 150 - 50 = 100 V; the stale tail's U#90 would have given 40 V.
            EXPECT_NEAR(kx6.GetVoltageOutputParams(0)->GetValue(), 100.0, 1e-9);
        } else {
            EXPECT_EQ(Fields(kx6.DeviceImage()), image0);
            // The test sets no running mode, so RM_OFF shows that the dump's M line did not reach
            // the model.
            EXPECT_EQ(kx6.GetRunningMode(), RM_OFF);
            EXPECT_NEAR(kx6.GetVoltageOutputParams(0)->GetValue(), 40.0, 1e-9);
        }
    }
}
