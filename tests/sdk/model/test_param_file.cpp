/*
 * Checks that a controller's parameters survive the trip to XML and back. SetUpGoldenModel fills a
 * controller with fixed values, and WriteToBytes and ReadFromBytes run the writer and reader over
 * memory buffers, while some tests go through the controller's own save and load on a temporary
 * directory. Document wraps a hand-written body in a root element, so that partial, odd or broken
 * input can be fed to the reader. ReadGolden supplies the reference bytes, so a change to the
 * format or to the golden model needs a matching change to the data file. An accepted document
 * replaces old modes, times and outputs by defaults where it is silent; a rejected one must change
 * nothing.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "ModelTestController.h"
#include "model/KxParamFileReader.h"
#include "model/KxParamFileWriter.h"

using kxlib::CParamsXMLReader;
using kxlib::CParamsXMLWriter;
using kxtest::CModelTestController;

namespace {

// KXTEST_SOURCE_DIR has to expand to a string literal, because the path is formed by joining
// adjacent literals at compile time.
const char* const kGoldenPath = KXTEST_SOURCE_DIR "/sdk/model/data/params_golden.kxlib_par";

// The fixed model of the golden file: 2 trigger inputs, 4 channels, 1 supply,
// a first-stage boot loader, and values that exercise the number format.
void SetUpGoldenModel(CModelTestController& c)
{
    // The counts are 4 channels, 1 supply and 2 trigger inputs, in that argument order. They come
    // first because the indexed calls below address channels 0 to 3, supply 0 and inputs 0 and 1.
    kxtest::SetUpStandardModel(c, 4, 1, 2);
    // Without a boot loader version the writer leaves out do_delay_time and do_on_time, and the
    // out-times set below would be missing from the file.
    c.SetFsbl("1.0.0.3");
    c.SetRunningMode(RM_EXTERNAL_TRIGGER);
    c.SetTriggerEdge(TE_NEGATIVE);
    c.SetTriggerMode(0, TM_ENABLED);
    c.SetTriggerMode(1, TM_DISABLED);
    c.GetTriggerDelayTime(0)->SetValue(1.5e-05);
    c.GetTriggerOnTime(0)->SetValue(0.0008);
    // Nine digits on purpose: the file keeps six, so this value is written as 0.123457 and reads
    // back about 2.1e-07 larger.
    c.GetTriggerOffTime(0)->SetValue(0.123456789);
    c.GetTriggerDelayOutTime(0)->SetValue(0.25);
    c.GetTriggerOnOutTime(0)->SetValue(0.001);
    c.GetTriggerDelayTime(1)->SetValue(0.0);
    c.GetTriggerOnTime(1)->SetValue(0.5);
    c.GetTriggerOffTime(1)->SetValue(2.0);
    c.GetTriggerDelayOutTime(1)->SetValue(1e-06);
    c.GetTriggerOnOutTime(1)->SetValue(0.0);
    const double currents[] = {7.5, 0.0, 1e-05, 19.99};
    // The value 7 lies beyond the two trigger inputs and -1 below them. Both are kept as they are,
    // since a channel's trigger index is not checked against the input count.
    const int triggers[] = {1, 0, -1, 7};
    for (int i = 0; i < 4; ++i) {
        c.GetCurrentOutputParams(i)->SetValue(currents[i]);
        c.SetTriggerIndex(i, triggers[i]);
    }
    c.GetVoltageOutputParams(0)->SetValue(24.0);
    c.SetVoltageOutputAutosense(0, false);
    // The limits stand above the settings that follow, 150.5 below 200 and 65 below 80, so a
    // reader that clamps to them gives the settings back unchanged.
    c.SetInputPowerLimit(200.0);
    c.SetTempLimit(80.0);
    c.SetMaxInputPower(150.5);
    c.SetMaxTemp(65.0);
}

// Returns what was written even when the writer reports failure. The failure is recorded with
// EXPECT because the ASSERT macros need a function returning void.
QByteArray WriteToBytes(const CModelTestController& c)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CParamsXMLWriter writer(&c);
    EXPECT_TRUE(writer.Write(buffer));
    return bytes;
}

// Works on a copy because QBuffer takes a pointer to a non-const byte array. The result is
// returned and not asserted, so that tests of rejected input can share this function; the error
// text is copied out on success as well.
bool ReadFromBytes(CModelTestController& c, const QByteArray& bytes, QString* error = nullptr)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    CParamsXMLReader reader(&c);
    const bool ok = reader.Read(buffer);
    if (error != nullptr)
        *error = reader.ErrorString();
    return ok;
}

// A document with the given content inside the root element.
QByteArray Document(const char* body, const char* root = "<kxlib_params version=\"1.0\">",
                    const char* end = "</kxlib_params>")
{
    // The body goes in without escaping, so broken markup reaches the reader as given. A caller
    // that renames the root has to pass a matching end tag too, while one that changes just the
    // attributes can keep the default end.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_params>\n")
           + root + body + end + "\n";
}

// If the file cannot be opened this records a failure and goes on with empty bytes, so a
// comparison in the caller fails as well.
QByteArray ReadGolden()
{
    QFile file(QString::fromLatin1(kGoldenPath));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << kGoldenPath;
    return file.readAll();
}

} // namespace

// --- Writing ---------------------------------------------------------------

TEST(ParamFileWrite, MatchesTheGoldenFileByteForByte)
{
    // Goes through SaveParamsToFile and a real file, which also covers the path handling that
    // WriteToBytes bypasses.
    CModelTestController c;
    SetUpGoldenModel(c);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("params.kxlib_par").toStdString();
    ASSERT_TRUE(c.SaveParamsToFile(path));
    QFile file(QString::fromStdString(path));
    // Opened without QIODevice::Text, so line endings are not translated and a CRLF in the output
    // counts as a difference.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QString::fromUtf8(ReadGolden()));
}

TEST(ParamFileWrite, OutTimesOnlyWithABootLoaderVersionAndOneElementPerRecord)
{
    CModelTestController c;
    kxtest::SetUpStandardModel(c, 4, 1, 2);
    const QByteArray plain = WriteToBytes(c);
    EXPECT_EQ(plain.count("<trigger_input>"), 2);
    EXPECT_EQ(plain.count("<current_output>"), 4);
    EXPECT_EQ(plain.count("<voltage_output>"), 1);
    // Searching for the bare names catches a start tag, an end tag or an empty element alike.
    EXPECT_FALSE(plain.contains("do_delay_time"));
    EXPECT_FALSE(plain.contains("do_on_time"));

    // A version of all zeros still counts as a boot loader version: what matters is that one was
    // set, not its number. The two elements then appear once for each of the two trigger inputs.
    c.SetFsbl("0.0.0.0");
    const QByteArray withFsbl = WriteToBytes(c);
    EXPECT_EQ(withFsbl.count("<do_delay_time>"), 2);
    EXPECT_EQ(withFsbl.count("<do_on_time>"), 2);
}

TEST(ParamFileWrite, ModeWordsAndEdgeWords)
{
    struct Case
    {
        _RunMode mode;
        const char* word;
        _RunMode readBack;
    };
    // The last two rows have no word of their own. They are written as "off", so they come back as
    // RM_OFF and not as the mode that was set.
    const Case cases[] = {
        {RM_OFF, "off", RM_OFF},
        {RM_EXTERNAL_TRIGGER, "external_trigger", RM_EXTERNAL_TRIGGER},
        {RM_CONTINUOUS, "continuous", RM_CONTINUOUS},
        {RM_SOFTWARE_TRIGGER, "software_trigger", RM_SOFTWARE_TRIGGER},
        {RM_EXTERNAL_SWITCH, "external_switch", RM_EXTERNAL_SWITCH},
        {RM_INTERNAL_TRIGGER, "internal_trigger", RM_INTERNAL_TRIGGER},
        {RM_TRIGGER, "off", RM_OFF},
        {static_cast<_RunMode>(3), "off", RM_OFF}, // a set of two modes
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.word);
        CModelTestController c;
        kxtest::SetUpStandardModel(c);
        c.SetRunningMode(tc.mode);
        const QByteArray bytes = WriteToBytes(c);
        EXPECT_TRUE(bytes.contains(QByteArray("<running_mode>") + tc.word + "</running_mode>"));
        // Moves the controller away from the written mode, so that a reader which ignored the
        // element would be noticed: in the first row the mode has to go from continuous back to
        // RM_OFF.
        c.SetRunningMode(RM_CONTINUOUS);
        ASSERT_TRUE(ReadFromBytes(c, bytes));
        EXPECT_EQ(c.GetRunningMode(), tc.readBack);
    }

    // An edge never set by a family is written as the negative edge.
    CModelTestController none;
    // Sets the counts without SetUpStandardModel, so nothing here has chosen an edge before the
    // write.
    none.SetTrgChVolCounts(1, 1, 1);
    EXPECT_TRUE(WriteToBytes(none).contains("<trigger_edge>negative_edge</trigger_edge>"));
}

TEST(ParamFileWrite, NumbersHaveSixSignificantDigitsInTheShorterNotation)
{
    // The controller settings are stored unchecked, so any double reaches
    // the file as it is.
    struct Case
    {
        double value;
        const char* text;
    };
    // The rows sit on both sides of the switch in notation. Exponent -4 stays plain (0.0001) and
    // -5 does not (1e-05); 123456 fits in six digits, while 1234567 has exponent 6 and rounds to
    // 1.23457e+06. Trailing zeros are dropped and negative zero keeps its sign.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {7.5, "7.5"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {0.123456789, "0.123457"},
        {123456.0, "123456"},
        {1234567.0, "1.23457e+06"},
        {-2.5e-07, "-2.5e-07"},
        {1e+100, "1e+100"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.text);
        CModelTestController c;
        kxtest::SetUpStandardModel(c);
        c.SetMaxInputPower(tc.value);
        // The surrounding tags make the match exact; a bare "0" would be found in nearly any
        // document.
        EXPECT_TRUE(WriteToBytes(c).contains(QByteArray("<max_input_power>") + tc.text
                                             + "</max_input_power>"));
    }
}

// --- Reading ---------------------------------------------------------------

TEST(ParamFileRead, RoundTripOnAFreshControllerRestoresEveryValue)
{
    CModelTestController source;
    SetUpGoldenModel(source);
    source.SetVoltageOutputAutosense(0, true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("round.kxlib_par").toStdString();
    ASSERT_TRUE(source.SaveParamsToFile(path));

    CModelTestController target;
    kxtest::SetUpStandardModel(target, 4, 1, 2);
    // The target needs a boot loader version as well, since a reader on a controller without one
    // skips the out-times.
    target.SetFsbl("1.0.0.3");
    // Reading clamps the two settings to the limits of the receiving controller. With the same
    // limits as the source, 150.5 and 65 pass through untouched.
    target.SetInputPowerLimit(200.0);
    target.SetTempLimit(80.0);
    ASSERT_TRUE(target.LoadParamsFromFile(path));

    EXPECT_EQ(target.GetRunningMode(), RM_EXTERNAL_TRIGGER);
    EXPECT_EQ(target.GetTriggerEdge(), TE_NEGATIVE);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target.GetTriggerMode(i), source.GetTriggerMode(i));
        // Six significant digits: equal to within the written precision.
        EXPECT_NEAR(target.GetTriggerDelayTime(i)->GetValue(),
                    source.GetTriggerDelayTime(i)->GetValue(), 1e-9);
        EXPECT_NEAR(target.GetTriggerOnTime(i)->GetValue(), source.GetTriggerOnTime(i)->GetValue(),
                    1e-9);
        // The wider tolerance is for input 0, where rounding 0.123456789 to 0.123457 moves the
        // value by about 2.1e-07, more than the 1e-9 used above.
        EXPECT_NEAR(target.GetTriggerOffTime(i)->GetValue(),
                    source.GetTriggerOffTime(i)->GetValue(), 1e-6);
        // Exact comparison works here because 0.25, 0.001, 1e-06 and 0 need no more than six
        // digits, so their text converts back to the same double.
        EXPECT_EQ(target.GetTriggerDelayOutTime(i)->GetValue(),
                  source.GetTriggerDelayOutTime(i)->GetValue());
        EXPECT_EQ(target.GetTriggerOnOutTime(i)->GetValue(),
                  source.GetTriggerOnOutTime(i)->GetValue());
    }
    EXPECT_EQ(target.GetTriggerOffTime(0)->GetValue(), 0.123457);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(target.GetCurrentOutputParams(i)->GetValue(),
                  source.GetCurrentOutputParams(i)->GetValue());
        EXPECT_EQ(target.GetTriggerIndex(i), source.GetTriggerIndex(i));
    }
    EXPECT_EQ(target.GetCurrentOutputParams(2)->GetValue(), 1e-05);
    EXPECT_EQ(target.GetVoltageOutputParams(0)->GetValue(), 24.0);
    EXPECT_TRUE(target.GetVoltageOutputAutosense(0));
    EXPECT_EQ(target.GetMaxInputPower(), 150.5);
    EXPECT_EQ(target.GetMaxTemp(), 65.0);

    // Saving the loaded controller gives the same document again.
    EXPECT_EQ(WriteToBytes(target), WriteToBytes(source));
}

TEST(ParamFileRead, OutTimesAreIgnoredWithoutABootLoaderVersion)
{
    CModelTestController c;
    kxtest::SetUpStandardModel(c, 1, 1, 1);
    // A value different from the 0.25 in the document and set before the read. It has to survive
    // the whole read, so neither the file nor the reset may touch it.
    c.GetTriggerDelayOutTime(0)->SetValue(0.75);
    ASSERT_TRUE(ReadFromBytes(c, Document("<timing><trigger_input><trigger_index>0</trigger_index>"
                                          "<do_delay_time>0.25</do_delay_time>"
                                          "<do_on_time>0.3</do_on_time>"
                                          "</trigger_input></timing>")));
    EXPECT_EQ(c.GetTriggerDelayOutTime(0)->GetValue(), 0.75);
    EXPECT_EQ(c.GetTriggerOnOutTime(0)->GetValue(), 0.0);
}

TEST(ParamFileRead, MissingPartsKeepTheDefaultsOfTheReset)
{
    CModelTestController c;
    // Starts from the golden values and not from a fresh controller, so that a default seen
    // afterwards must come from the load: the mode goes from external trigger to off and the edge
    // from negative to positive.
    SetUpGoldenModel(c);
    // Only input 1, a channel without trigger_index, settings without max_temp.
    ASSERT_TRUE(ReadFromBytes(
        c, Document("<timing><trigger_input><trigger_index>1</trigger_index>"
                    "<trigger_mode>enabled</trigger_mode><on_time>0.01</on_time>"
                    "</trigger_input></timing>"
                    "<phys_output><current_output><channel_index>0</channel_index>"
                    "<current>3</current></current_output></phys_output>"
                    "<ctrl_settings><max_input_power>100</max_input_power></ctrl_settings>")));
    EXPECT_EQ(c.GetRunningMode(), RM_OFF);
    EXPECT_EQ(c.GetTriggerEdge(), TE_POSITIVE);
    EXPECT_EQ(c.GetTriggerMode(0), TM_DISABLED);
    // Input 0 has no record in the document, so its on-time falls from 0.0008 to the bottom of its
    // range.
    EXPECT_EQ(c.GetTriggerOnTime(0)->GetValue(), 1e-06) << "range minimum";
    EXPECT_EQ(c.GetTriggerMode(1), TM_ENABLED);
    EXPECT_EQ(c.GetTriggerOnTime(1)->GetValue(), 0.01);
    // Input 1 does have a record but no off_time in it. The time is taken as 0 and raised to the
    // range minimum, so the old 2.0 does not remain.
    EXPECT_EQ(c.GetTriggerOffTime(1)->GetValue(), 1e-05) << "a missing time reads as 0, clamped";
    EXPECT_EQ(c.GetCurrentOutputParams(0)->GetValue(), 3.0);
    EXPECT_EQ(c.GetTriggerIndex(0), 0) << "missing trigger_index";
    EXPECT_EQ(c.GetTriggerIndex(3), 0) << "channel not in the file: reset";
    EXPECT_EQ(c.GetCurrentOutputParams(3)->GetValue(), 0.0);
    EXPECT_TRUE(c.GetVoltageOutputAutosense(0));
    // Once ctrl_settings is present, both settings are taken from it and an absent one counts as
    // 0, so the earlier 65 degrees are lost. Leaving out the whole element, as below, keeps both.
    EXPECT_EQ(c.GetMaxInputPower(), 100.0);
    EXPECT_EQ(c.GetMaxTemp(), 0.0) << "missing max_temp";

    // Without ctrl_settings the settings stay as they were.
    CModelTestController kept;
    SetUpGoldenModel(kept);
    ASSERT_TRUE(ReadFromBytes(kept, Document("")));
    EXPECT_EQ(kept.GetMaxInputPower(), 150.5);
    EXPECT_EQ(kept.GetMaxTemp(), 65.0);
    // A root element with no content is still an accepted document, and it resets the mode
    // although the two settings stay.
    EXPECT_EQ(kept.GetRunningMode(), RM_OFF);
}

TEST(ParamFileRead, UnknownElementsAreSkippedWithTheirSubtree)
{
    CModelTestController c;
    kxtest::SetUpStandardModel(c);
    // Known names are placed inside unknown elements, where they must have no effect, and known
    // elements follow unknown siblings, which fails if a skip stops too early or runs too far. The
    // final Running_Mode differs in case alone; if it were matched, it would come last and replace
    // software_trigger.
    ASSERT_TRUE(ReadFromBytes(
        c, Document("<vendor_data><running_mode>continuous</running_mode>"
                    "<timing><trigger_edge>negative_edge</trigger_edge></timing></vendor_data>"
                    "<running_mode>software_trigger</running_mode>"
                    "<timing><comment>x<b>y</b></comment>"
                    "<trigger_input><trigger_index>0</trigger_index><colour>red</colour>"
                    "<on_time>0.2</on_time></trigger_input></timing>"
                    "<phys_output><fan_output><current>5</current></fan_output>"
                    "<current_output><channel_index>1</channel_index><note/>"
                    "<current>4</current></current_output></phys_output>"
                    "<ctrl_settings><max_fan>3</max_fan><max_temp>50</max_temp></ctrl_settings>"
                    "<Running_Mode>continuous</Running_Mode>")));
    EXPECT_EQ(c.GetRunningMode(), RM_SOFTWARE_TRIGGER);
    EXPECT_EQ(c.GetTriggerEdge(), TE_POSITIVE) << "edge inside an unknown element was applied";
    EXPECT_EQ(c.GetTriggerOnTime(0)->GetValue(), 0.2);
    EXPECT_EQ(c.GetCurrentOutputParams(1)->GetValue(), 4.0);
    // The 5 inside fan_output must not end up on channel 0.
    EXPECT_EQ(c.GetCurrentOutputParams(0)->GetValue(), 0.0);
    EXPECT_EQ(c.GetMaxTemp(), 50.0);
}

TEST(ParamFileRead, IndexesOutsideTheCountsAreIgnored)
{
    // Besides plain misses, the list has the first values beyond a 32-bit int on either side and
    // one too long for 64 bits, so that a conversion which wraps or cuts off digits cannot turn
    // them into a usable index.
    const char* const badIndexes[] = {"5",          "2",           "-1",
                                      "2147483648", "-2147483649", "99999999999999999999999999"};
    for (const char* bad : badIndexes) {
        SCOPED_TRACE(bad);
        CModelTestController c;
        kxtest::SetUpStandardModel(c, 4, 1, 2);
        // The entry "2" stands for the first index past the end. That is 2 for the inputs, but 4
        // for the channels and 1 for the supplies, hence the replacements. The other entries are
        // out of range for all three and are used as they stand.
        const QByteArray body =
            QByteArray("<timing><trigger_input><trigger_index>") + bad
            + "</trigger_index><trigger_mode>enabled</trigger_mode><on_time>0.3</on_time>"
              "</trigger_input></timing><phys_output><current_output><channel_index>"
            + (QByteArray(bad) == "2" ? QByteArray("4") : QByteArray(bad))
            + "</channel_index><current>9</current></current_output>"
              "<voltage_output><supply_index>"
            + (QByteArray(bad) == "2" ? QByteArray("1") : QByteArray(bad))
            + "</supply_index><voltage>30</voltage><autosense>false</autosense>"
              "</voltage_output></phys_output>";
        // A record with a bad index is dropped without failing the read. Had one been applied, an
        // on-time of 0.3, a current of 9, a voltage of 30 or autosense off would show up below.
        ASSERT_TRUE(ReadFromBytes(c, Document(body.constData())));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(c.GetTriggerMode(i), TM_DISABLED) << i;
            EXPECT_EQ(c.GetTriggerOnTime(i)->GetValue(), 1e-06) << i;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.GetCurrentOutputParams(i)->GetValue(), 0.0) << i;
        EXPECT_EQ(c.GetVoltageOutputParams(0)->GetValue(), 5.0);
        EXPECT_TRUE(c.GetVoltageOutputAutosense(0));
    }
}

TEST(ParamFileRead, ChannelTriggerIndexIsStoredAsGivenWithinAnInt)
{
    // Two kinds of bad text give different results: "abc" is no number and becomes 0, while a
    // number too large for an int becomes -1. 4294967296 is 2 to the 32nd, which would turn into
    // the valid index 0 if its upper bits were cut off.
    const struct
    {
        const char* text;
        int stored;
    } cases[] = {{"7", 7},   {"-1", -1},         {"1", 1},
                 {"abc", 0}, {"4294967296", -1}, {"-99999999999999999999999", -1}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        CModelTestController c;
        kxtest::SetUpStandardModel(c, 4, 1, 2);
        const QByteArray body = QByteArray("<phys_output><current_output>"
                                           "<channel_index>2</channel_index><trigger_index>")
                                + tc.text + "</trigger_index></current_output></phys_output>";
        ASSERT_TRUE(ReadFromBytes(c, Document(body.constData())));
        EXPECT_EQ(c.GetTriggerIndex(2), tc.stored);
    }
}

TEST(ParamFileRead, NonNumbersAndAbsurdValuesStayInsideTheRanges)
{
    // Current range [0, 20], voltage [5, 48], on-time [1e-06, 0.5];
    // power limit 200 W, temperature limit 80 degrees.
    const struct
    {
        const char* text;
        double current;
        double voltage;
        double onTime;
        double power;
    } cases[] = {
        {"nan", 0.0, 5.0, 1e-06, 0.0},     {"NaN", 0.0, 5.0, 1e-06, 0.0},
        {"inf", 0.0, 5.0, 1e-06, 0.0},     {"-inf", 0.0, 5.0, 1e-06, 0.0},
        {"1e400", 0.0, 5.0, 1e-06, 0.0},   {"1e308", 20.0, 48.0, 0.5, 200.0},
        {"-1e308", 0.0, 5.0, 1e-06, 0.0},  {"abc", 0.0, 5.0, 1e-06, 0.0},
        {"0,5", 0.0, 5.0, 1e-06, 0.0},     {"", 0.0, 5.0, 1e-06, 0.0},
        {" 12.5 ", 12.5, 12.5, 0.5, 12.5},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        CModelTestController c;
        kxtest::SetUpStandardModel(c, 1, 1, 1);
        c.SetInputPowerLimit(200.0);
        c.SetTempLimit(80.0);
        const QByteArray v(tc.text);
        const QByteArray body =
            "<timing><trigger_input><trigger_index>0</trigger_index><on_time>" + v
            + "</on_time><delay_time>" + v + "</delay_time><off_time>" + v
            + "</off_time></trigger_input></timing>"
              "<phys_output><current_output><channel_index>0</channel_index><current>"
            + v
            + "</current></current_output><voltage_output><supply_index>0</supply_index>"
              "<voltage>"
            + v
            + "</voltage></voltage_output></phys_output>"
              "<ctrl_settings><max_input_power>"
            + v + "</max_input_power><max_temp>" + v + "</max_temp></ctrl_settings>";
        ASSERT_TRUE(ReadFromBytes(c, Document(body.constData())));
        EXPECT_EQ(c.GetCurrentOutputParams(0)->GetValue(), tc.current);
        EXPECT_EQ(c.GetVoltageOutputParams(0)->GetValue(), tc.voltage);
        EXPECT_EQ(c.GetTriggerOnTime(0)->GetValue(), tc.onTime);
        EXPECT_EQ(c.GetMaxInputPower(), tc.power);
        // NaN compares false with both ends of a range, so a clamp built on comparisons alone
        // could let it through.
        EXPECT_TRUE(std::isfinite(c.GetTriggerDelayTime(0)->GetValue()));
        EXPECT_TRUE(std::isfinite(c.GetTriggerOffTime(0)->GetValue()));
        EXPECT_GE(c.GetMaxTemp(), 0.0);
        EXPECT_LE(c.GetMaxTemp(), 80.0);
    }

    // A controller that reports no limit keeps any finite, non-negative setting.
    CModelTestController nolimit;
    kxtest::SetUpStandardModel(nolimit);
    ASSERT_TRUE(ReadFromBytes(nolimit, Document("<ctrl_settings><max_input_power>450"
                                                "</max_input_power><max_temp>-40</max_temp>"
                                                "</ctrl_settings>")));
    EXPECT_EQ(nolimit.GetMaxInputPower(), 450.0);
    // The lower bound of 0 holds even when no limit is known.
    EXPECT_EQ(nolimit.GetMaxTemp(), 0.0);
}

// --- Files that are not accepted leave the model as it was -----------------

TEST(ParamFileRead, RejectedDocumentsLeaveTheModelUntouched)
{
    const QByteArray golden = ReadGolden();
    // The tag is 16 characters long, so the cut falls 24 bytes behind it, within the first channel
    // record.
    const int cut = golden.indexOf("<current_output>") + 40;
    // The broken inputs fail at different depths. A second root follows a complete, valid
    // document, so the reader has to reach the end of the input before it changes the model. Rows
    // marked versionError are well-formed XML with the wrong root or version.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool versionError;
    } cases[] = {
        {"version 1.1",
         Document("<running_mode>off</running_mode>", "<kxlib_params version=\"1.1\">"), true},
        {"no version", Document("<running_mode>off</running_mode>", "<kxlib_params>"), true},
        {"other root",
         Document("<running_mode>off</running_mode>", "<kxlib_did version=\"1.0\">",
                  "</kxlib_did>"),
         true},
        {"root name case", Document("", "<KXLIB_PARAMS version=\"1.0\">", "</KXLIB_PARAMS>"), true},
        {"truncated inside phys_output", golden.left(cut), false},
        {"truncated after the root start", golden.left(golden.indexOf("<running_mode>")), false},
        {"malformed", Document("<running_mode>off</running_mod>"), false},
        {"value holding elements", Document("<running_mode><b>off</b></running_mode>"), false},
        {"second root", Document("") + "<kxlib_params version=\"1.0\"/>", false},
        {"empty", QByteArray(), false},
        {"not xml", QByteArray("running_mode=off\n"), false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        CModelTestController c;
        SetUpGoldenModel(c);
        // Input 0 is disabled and input 1 is left enabled, so a stray reset of the active states
        // would be seen whichever value it sets.
        c.SetTriggerActive(0, TM_DISABLED);
        const QByteArray before = WriteToBytes(c);
        QString error;
        EXPECT_FALSE(ReadFromBytes(c, tc.bytes, &error));
        // A wrong root or version has one fixed message; for broken XML it is enough that there is
        // some text.
        if (tc.versionError)
            EXPECT_EQ(error.toStdString(), "The file is not an KxLibParams version 1.0 file.");
        else
            EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(WriteToBytes(c), before);
        EXPECT_EQ(c.GetTriggerActive(0), TM_DISABLED);
        EXPECT_EQ(c.GetTriggerActive(1), TM_ENABLED);
    }
}

TEST(ParamFileRead, FilesThatCannotBeOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CModelTestController c;
    SetUpGoldenModel(c);
    const QByteArray before = WriteToBytes(c);
    EXPECT_FALSE(c.LoadParamsFromFile(dir.filePath("missing.kxlib_par").toStdString()));
    EXPECT_FALSE(c.LoadParamsFromFile(dir.path().toStdString())) << "a directory";
    EXPECT_EQ(WriteToBytes(c), before);

    // Saving does not create missing parent directories.
    EXPECT_FALSE(c.SaveParamsToFile(dir.filePath("no/such/dir/p.kxlib_par").toStdString()));

    // Saving over an existing file replaces it.
    const QString path = dir.filePath("old.kxlib_par");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Filler that would trail behind the new document if saving did not truncate the file.
    old.write(QByteArray(10000, 'x'));
    // Closing flushes the buffered bytes to disk, so the save below really meets an existing file
    // with content.
    old.close();
    ASSERT_TRUE(c.SaveParamsToFile(path.toStdString()));
    QFile replaced(path);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_EQ(replaced.readAll(), ReadGolden());
}

// --- Locale ----------------------------------------------------------------

// Numbers are C-locale text whatever locale the host process runs in.
class ParamFileLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldQtLocale = QLocale();
        // With a null locale setlocale just queries. The string it returns may be overwritten by
        // later calls, so the next line copies it before the locale is switched.
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_oldCLocale = old != nullptr ? old : "C";
        // The system locale may not be installed; the Qt default always is.
        m_cLocaleSwitched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr
                            || std::setlocale(LC_ALL, "de_DE") != nullptr;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    // Both locales are process-wide, and googletest calls TearDown even after a failed ASSERT in
    // the test body, so later tests do not inherit the German settings.
    void TearDown() override
    {
        QLocale::setDefault(m_oldQtLocale);
        std::setlocale(LC_ALL, m_oldCLocale.c_str());
    }

    QLocale m_oldQtLocale;
    std::string m_oldCLocale;
    // Tells the test whether the C library half of the switch took effect; the Qt half does not
    // depend on it.
    bool m_cLocaleSwitched = false;
};

TEST_F(ParamFileLocale, WritesAndReadsPointDecimals)
{
    // The fixture must really put a comma-decimal locale in place.
    ASSERT_EQ(QLocale().toString(0.5), QString("0,5"));
    // On a host without a German C locale this check is left out and the test covers the Qt
    // default alone.
    if (m_cLocaleSwitched) {
        char text[16];
        std::snprintf(text, sizeof(text), "%g", 0.5);
        ASSERT_STREQ(text, "0,5");
    }

    CModelTestController c;
    SetUpGoldenModel(c);
    // A number formatted with the locale would appear as "7,5" and differ from the golden bytes.
    EXPECT_EQ(WriteToBytes(c), ReadGolden());

    CModelTestController target;
    kxtest::SetUpStandardModel(target, 4, 1, 2);
    target.SetFsbl("1.0.0.3");
    target.SetInputPowerLimit(200.0);
    target.SetTempLimit(80.0);
    ASSERT_TRUE(ReadFromBytes(target, ReadGolden()));
    // A parser that followed the comma locale would stop at the point and return 7 here, and 1 for
    // the delay time of 1.5e-05.
    EXPECT_EQ(target.GetCurrentOutputParams(0)->GetValue(), 7.5);
    EXPECT_EQ(target.GetTriggerDelayTime(0)->GetValue(), 1.5e-05);
    EXPECT_EQ(target.GetMaxInputPower(), 150.5);
}
