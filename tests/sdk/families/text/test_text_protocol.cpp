// Reply parser and request formatter of the text protocol: bytes in, values out.
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "families/text/TextProtocol.h"

using namespace kxlib;
using namespace kxlib::textproto;

namespace {

// Builds an image with the given numbers of elements. The defaults fix which indexes the tests may
// use: triggers 0 and 1, channels 0 to 3 and supply 0, so "PC#3" finds a channel and "PC#4" does
// not.
RawControllerData Image(int triggers = 2, int channels = 4, int supplies = 1)
{
    RawControllerData raw;
    raw.triggers.resize(size_t(triggers));
    raw.channels.resize(size_t(channels));
    raw.supplies.resize(size_t(supplies));
    // Runs after the resizes so that the reset sees every element. Later tests rely on its values,
    // for example on an active flag of 1.
    ResetRawData(raw);
    return raw;
}

struct LineCase
{
    // Kept as raw bytes. The tests convert it with fromLatin1, which maps each byte to one
    // character, so control bytes and bytes above ASCII reach the parser unchanged.
    const char* line;
    ReplyKind kind;
    // Gets the image after the line was parsed. The std::function parameter type is what lets the
    // table use short generic lambdas with auto&.
    std::function<bool(const RawControllerData&)> check;
};

TEST(TextReplyParser, ReadLinesSetTheImage)
{
    // Currents arrive in milliamperes and times in microseconds, and both are stored in base
    // units: 126 becomes 0.126 and 10 becomes 10e-6. Voltages, temperature and power are stored
    // unscaled. A mode or edge above 255 acts like its low byte: 260 is 256 + 4 and gives mode 4,
    // the external switch, while edge 256 gives the positive edge. Mode 7, which has no meaning
    // here, reads as off.
    const LineCase cases[] = {
        {"PC#1#126\r", RK_APPLIED,
         [](auto& r) { return std::fabs(r.channels[1].currentValue - 0.126) < 1e-12; }},
        {"PE#1\r", RK_APPLIED, [](auto& r) { return r.triggerEdge == TE_NEGATIVE; }},
        {"PE#256\r", RK_APPLIED, [](auto& r) { return r.triggerEdge == TE_POSITIVE; }},
        {"PI#2#255\r", RK_APPLIED, [](auto& r) { return r.channels[2].trgInputIndex == 255; }},
        {"PM#0#7\r", RK_APPLIED, [](auto& r) { return r.runMode == RM_OFF; }},
        {"PM#3#2\r", RK_APPLIED, [](auto& r) { return r.runMode == RM_CONTINUOUS; }},
        {"PM#0#5\r", RK_APPLIED, [](auto& r) { return r.runMode == RM_INTERNAL_TRIGGER; }},
        {"PM#0#260\r", RK_APPLIED, [](auto& r) { return r.runMode == RM_EXTERNAL_SWITCH; }},
        {"PN#1#0\r", RK_APPLIED,
         [](auto& r) { return r.triggers[1].enable == 0 && r.triggers[1].active == 0; }},
        {"PO#0#48#1\r", RK_APPLIED,
         [](auto& r) {
             return r.supplies[0].voltageValue == 48.0 && r.supplies[0].autosenseValue == 1;
         }},
        {"PT#1#10#20#300\r", RK_APPLIED,
         [](auto& r) {
             // Scaled values are compared with a tolerance because the factor is not exact in
             // binary. Unscaled ones such as 48 or 29.75 are exact, so == is enough for them.
             return std::fabs(r.triggers[1].delayTime - 10e-6) < 1e-15
                    && std::fabs(r.triggers[1].onTime - 20e-6) < 1e-15
                    && std::fabs(r.triggers[1].offTime - 300e-6) < 1e-15;
         }},
        {"TC#0#12.5\r", RK_APPLIED,
         [](auto& r) { return std::fabs(r.channels[0].currentMeasure - 0.0125) < 1e-9; }},
        {"TE#17\r", RK_APPLIED, [](auto& r) { return r.faultCode == 17; }},
        {"TH#41.25\r", RK_APPLIED, [](auto& r) { return r.temperature == 41.25; }},
        {"TI#23.5\r", RK_APPLIED, [](auto& r) { return r.inputVoltage == 23.5; }},
        {"TL#99.5\r", RK_APPLIED, [](auto& r) { return r.maxInputPower == 99.5; }},
        {"TO#0#30.5#29.75\r", RK_APPLIED,
         [](auto& r) {
             return r.supplies[0].optimalVoltage == 30.5 && r.supplies[0].voltageMeasure == 29.75;
         }},
        {"TR#1#1234\r", RK_APPLIED, [](auto& r) { return r.triggers[1].eventCount == 1234; }},
        {"TV#3#12.25\r", RK_APPLIED, [](auto& r) { return r.channels[3].voltageMeasure == 12.25; }},
        {"LA#7\r", RK_APPLIED, [](auto& r) { return r.analogIdValid && r.analogId == 7; }},
        // Fields beyond the listed ones are accepted; a stray LF is dropped.
        {"PC#2#350#9\r", RK_APPLIED,
         [](auto& r) { return std::fabs(r.channels[2].currentValue - 0.35) < 1e-12; }},
        {"\nTE#-3\r", RK_APPLIED, [](auto& r) { return r.faultCode == -3; }},
    };
    for (const LineCase& c : cases) {
        // A new image for each case, so no line can pass on what an earlier one stored.
        RawControllerData raw = Image();
        // Starting values that differ from those in the table, so a fault code or temperature line
        // passes only if it really overwrites the field.
        raw.faultCode = 5;
        raw.temperature = 1.0;
        raw.channels[0].currentValue = 1.0;
        const ReplyResult r = ParseReplyLine(QString::fromLatin1(c.line), &raw);
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_TRUE(c.check(raw)) << c.line;
    }
}

TEST(TextReplyParser, TriggerActiveFlagsUseBitOne)
{
    // Only the bit worth 2 counts. 6 is binary 110 and active, while 4 (100) and 1 (001) are not,
    // so a plain non-zero test on the flags would be wrong.
    const struct
    {
        int flags;
        bool active;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {6, true}, {4, false}};
    for (const auto& c : cases) {
        RawControllerData raw = Image();
        ParseReplyLine(QString("NN#1#%1\r").arg(c.flags), &raw);
        EXPECT_EQ(raw.triggers[1].active != 0, c.active) << c.flags;
        // Trigger 0 keeps the 1 from the reset, which shows that the index in the line selects the
        // element.
        EXPECT_EQ(raw.triggers[0].active, 1) << "other trigger untouched";
    }
}

// Every field of two images, one line each, to show what a line changed.
std::vector<std::string> Fields(const RawControllerData& raw)
{
    // Plain strings let two images be compared with one EXPECT_EQ, and a failure prints the names
    // and values. A field added to the image must be added here too, or the tests that expect an
    // unchanged image will not notice it.
    std::vector<std::string> out;
    // std::to_string writes six decimals, so one microsecond is the smallest step that shows:
    // 21e-6 becomes "0.000021". Test values should differ by at least that much.
    const auto add = [&](const char* name, double value) {
        out.push_back(std::string(name) + " " + std::to_string(value));
    };
    add("runMode", raw.runMode);
    add("edge", raw.triggerEdge);
    for (const RawTriggerData& t : raw.triggers) {
        add("enable", t.enable);
        add("active", t.active);
        add("delay", t.delayTime);
        add("on", t.onTime);
        add("off", t.offTime);
        add("events", t.eventCount);
    }
    for (const RawChannelData& c : raw.channels) {
        add("trg", c.trgInputIndex);
        add("current", c.currentValue);
        add("currentMeasure", c.currentMeasure);
        add("voltageMeasure", c.voltageMeasure);
    }
    for (const RawSupplyData& v : raw.supplies) {
        add("autosense", v.autosenseValue);
        add("volts", v.voltageValue);
        add("optimal", v.optimalVoltage);
        add("measure", v.voltageMeasure);
    }
    add("fault", raw.faultCode);
    add("temperature", raw.temperature);
    add("inputVoltage", raw.inputVoltage);
    add("maxInputPower", raw.maxInputPower);
    add("analogIdValid", raw.analogIdValid);
    add("analogId", raw.analogId);
    add("family", raw.signature.GetFamily());
    add("pages", raw.signature.GetPagesCount());
    // The page count follows from the signature's family, so a signature that was dropped or
    // replaced by another family also changes the number of entries.
    for (int i = 0; i < raw.signature.GetPagesCount(); ++i)
        out.push_back("page " + QByteArray(*raw.signature.GetPageQ(i)).toHex().toStdString());
    return out;
}

// An image whose every value differs from the power-on defaults and from
// what the lines below would set, with a 4-page signature under way.
RawControllerData BusyImage()
{
    RawControllerData raw = Image();
    raw.runMode = RM_SOFTWARE_TRIGGER;
    raw.triggerEdge = TE_NEGATIVE;
    // The order is enable, active, delay, on time, off time, event count. Only element 0 of each
    // vector is filled; the others keep their reset values.
    raw.triggers[0] = {0, 0, 21e-6, 151e-6, 2501e-6, 5};
    raw.channels[0] = {1, 0.5, 0.25, 12.5};
    raw.supplies[0] = {1, 48.0, 47.5, 46.5};
    raw.faultCode = 9;
    raw.temperature = 40.5;
    raw.inputVoltage = 23.5;
    raw.maxInputPower = 99.0;
    raw.analogIdValid = true;
    raw.analogId = 4;
    // The first byte, 0x20, selects the family with four pages. No page is stored, so an end line
    // that checks the signature would drop it, and Fields would show that.
    raw.signature.SetId(QByteArray::fromHex("2011223344556677"));
    return raw;
}

TEST(TextReplyParser, MalformedLinesLeaveTheImageAlone)
{
    // A line is stored whole or not at all: "PT#0#1#2#3x" has two good times before the bad one,
    // yet neither may be kept. Limits come from the target type or size: 99999999999 does not fit
    // a 32-bit int, 1e39 is above the largest float (about 3.4e38), an id has 16 hex digits and a
    // page 64. The last case shows that control bytes are rejected before the tag is looked up,
    // since an unknown tag alone would only be ignored.
    const struct
    {
        const char* line;
        const char* why;
    } cases[] = {
        {"PC#4#100\r", "index beyond the channels"},
        {"PC#-1#100\r", "negative index"},
        {"PC#99999999999#1\r", "index that overflows"},
        {"PC#0#99999999999\r", "current that overflows"},
        {"PC#0#x\r", "current that is no number"},
        {"PC#0#1.5\r", "decimal in an integer field"},
        {"PC#0\r", "no current"},
        {"PT#0#1#2\r", "too few times"},
        {"PT#0#1#2#3x\r", "letter in a time"},
        {"PN#0\r", "no enable"},
        {"PI#0#\r", "empty trigger input"},
        {"PO#0#48\r", "no autosense"},
        {"PE#\r", "empty edge"},
        {"PM#0x3\r", "separator turned into a letter"},
        {"PM#0#x\r", "mode that is no number"},
        {"PM#a#3\r", "output index that is no number"},
        {"TE#abc\r", "fault code that is no number"},
        {"TH#\r", "empty temperature"},
        {"TH#nan\r", "temperature not a number"},
        {"TI#inf\r", "infinite input voltage"},
        {"TL#1e39\r", "power beyond single precision"},
        {"TC#0#12,5\r", "decimal comma"},
        {"TO#0#30.5\r", "only one voltage"},
        {"TR#2#5\r", "trigger beyond the count"},
        {"TV#x#1.5\r", "index that is no number"},
        {"NN#2#2\r", "trigger beyond the count"},
        {"NN#0\r", "no flags"},
        {"LA#x\r", "analog id that is no number"},
        {"LS#0123\r", "id of the wrong length"},
        {"LS#23000000000000zz\r", "id that is not hexadecimal"},
        {"LM#4#00\r", "page beyond the signature's family"},
        {"LM#0#00\r", "page of the wrong length"},
        {"XL#1#2#3\r", "log record with a missing value"},
        {"XL#1#2#3#x\r", "log record with a value that is no number"},
        {"PM#0#3\x01\r", "control byte"},
        {"TH#4\x7f\r", "DEL byte"},
        {"PC#0#1\xe9\r", "byte above ASCII"},
        {"\x01\x02\x7f\r", "nothing but noise"},
        {"ZZ#1\t2\r", "tab in a line of an unknown tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RawControllerData raw = BusyImage();
        const std::vector<std::string> before = Fields(raw);
        const ReplyResult r = ParseReplyLine(QString::fromLatin1(c.line), &raw);
        EXPECT_EQ(r.kind, RK_MALFORMED);
        EXPECT_EQ(Fields(raw), before);
    }
}

TEST(TextReplyParser, LinesTheLibraryDoesNotReadAreSkipped)
{
    // These lines are clean text, so they are ignored and not malformed. Tags are case-sensitive
    // and exactly two characters long: "Pm" is not "PM", and "PCX" is not "PC" with something
    // behind it.
    const char* lines[] = {
        "ZZ#1#2\r", // unknown tag
        "Pm#0#3\r", // known group, unknown item
        "VV#Tolvane#PELKX#1.0#1.3\r",
        "P#1\r",       // short tag
        "PCX#0#100\r", // long tag
        "Q!\r",        // end line of no answer
        "+\r",         // bracket acknowledgements
        "-\r",
        "\r",
        "",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        RawControllerData raw = BusyImage();
        const std::vector<std::string> before = Fields(raw);
        EXPECT_EQ(ParseReplyLine(QString::fromLatin1(line), &raw).kind, RK_IGNORED);
        EXPECT_EQ(Fields(raw), before);
    }
}

TEST(TextReplyParser, ResultNamesTheLineThatApplied)
{
    // An index of -1 means that the line names no element or that none was reported. On a
    // malformed line the index is no proof of a valid element: "PC#7" reports 7 although the image
    // has four channels, and "TO#0#1" reports -1 although its index is fine. Callers must look at
    // kind before they use index on a vector.
    const struct
    {
        const char* line;
        ReplyKind kind;
        char group;
        char item;
        int index;
    } cases[] = {
        {"PT#1#10#20#300\r", RK_APPLIED, 'P', 'T', 1},
        {"PN#0#1\r", RK_APPLIED, 'P', 'N', 0},
        {"PC#3#100\r", RK_APPLIED, 'P', 'C', 3},
        {"PO#0#48#1\r", RK_APPLIED, 'P', 'O', 0},
        {"PM#3#2\r", RK_APPLIED, 'P', 'M', -1}, // the output index names no element
        {"PE#1\r", RK_APPLIED, 'P', 'E', -1},
        {"TV#2#12.5\r", RK_APPLIED, 'T', 'V', 2},
        {"TH#41\r", RK_APPLIED, 'T', 'H', -1},
        {"NN#1#2\r", RK_APPLIED, 'N', 'N', 1},
        {"LS#2011223344556677\r", RK_APPLIED, 'L', 'S', -1},
        {"T!\r", RK_END, 'T', '!', -1},
        {"PC#7#100\r", RK_MALFORMED, 'P', 'C', 7},
        {"TO#0#1\r", RK_MALFORMED, 'T', 'O', -1},
        {"PM#0#3\x01\r", RK_MALFORMED, 0, 0, -1},
        {"Pm#0#3\r", RK_IGNORED, 'P', 'm', -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RawControllerData raw = Image();
        const ReplyResult r = ParseReplyLine(QString::fromLatin1(c.line), &raw);
        EXPECT_EQ(r.kind, c.kind);
        // Both characters are 0 when the line holds a control byte, because then not even the tag
        // is used. An ignored line still reports its tag.
        EXPECT_EQ(r.group, c.group);
        EXPECT_EQ(r.item, c.item);
        EXPECT_EQ(r.index, c.index);
    }
}

TEST(TextReplyParser, LinesOfGroupsNotTakenAreSkipped)
{
    ParseOptions options;
    // Each character names a group whose lines may change the image. Here that is the status group
    // alone.
    options.groups = "T";
    RawControllerData raw = BusyImage();
    const std::vector<std::string> before = Fields(raw);
    // The group is checked before the fields, so "PC#abc" is ignored here, though it would be
    // malformed if group P were taken.
    for (const char* line :
         {"PC#0#100\r", "PC#abc\r", "NN#0#0\r", "LS#0000000000000000\r", "PM#0#0\r"}) {
        SCOPED_TRACE(line);
        const ReplyResult r = ParseReplyLine(QString::fromLatin1(line), &raw, options);
        EXPECT_EQ(r.kind, RK_IGNORED);
        EXPECT_EQ(r.group, line[0]);
    }
    // An end line of another group is still reported, and leaves the
    // incomplete signature of a group not taken alone.
    EXPECT_EQ(ParseReplyLine("L!\r", &raw, options).kind, RK_END);
    EXPECT_EQ(ParseReplyLine("P!\r", &raw, options).kind, RK_END);
    // Log records are exempt from the group filter but still need all four numbers, so the shorter
    // one below is malformed.
    EXPECT_EQ(ParseReplyLine("XL#0#1#0#0\r", &raw, options).kind, RK_LOG);
    EXPECT_EQ(ParseReplyLine("XL#0#1\r", &raw, options).kind, RK_MALFORMED);
    EXPECT_EQ(ParseReplyLine("\x02PC#0#100\r", &raw, options).kind, RK_MALFORMED);
    // The same image went through all lines above without a reset, so this one comparison covers
    // them all.
    EXPECT_EQ(Fields(raw), before);
    // The group it takes is read as ever.
    EXPECT_EQ(ParseReplyLine("TH#12.5\r", &raw, options).kind, RK_APPLIED);
    EXPECT_EQ(raw.temperature, 12.5);
    EXPECT_EQ(ParseReplyLine("TH#x\r", &raw, options).kind, RK_MALFORMED);
}

TEST(TextReplyParser, EndLinesAndLogRecords)
{
    RawControllerData raw = Image();
    // These six groups have an end line. Any other letter before the "!" is ignored, as "Q!" shows
    // below.
    for (const char* end : {"A!\r", "N!\r", "P!\r", "T!\r", "S!\r", "L!\r"}) {
        const ReplyResult r = ParseReplyLine(QString::fromLatin1(end), &raw);
        EXPECT_EQ(r.kind, RK_END) << end;
        EXPECT_EQ(r.group, end[0]) << end;
    }
    EXPECT_EQ(ParseReplyLine("Q!\r", &raw).kind, RK_IGNORED);

    const ReplyResult log = ParseReplyLine("XL#2#1016#2#3\r", &raw);
    EXPECT_EQ(log.kind, RK_LOG);
    EXPECT_EQ(log.logType, 2);
    EXPECT_EQ(log.logCode, 1016);
    EXPECT_EQ(log.logValue1, 2);
    EXPECT_EQ(log.logValue2, 3);

    // Classify only: nothing is applied without an image.
    EXPECT_EQ(ParseReplyLine("PC#0#100\r", nullptr).kind, RK_IGNORED);
    EXPECT_EQ(ParseReplyLine("S!\r", nullptr).kind, RK_END);
    EXPECT_EQ(ParseReplyLine("XL#0#1#0#0\r", nullptr).kind, RK_LOG);
}

TEST(TextReplyParser, AnalogIdCanBeStoredWithoutMarkingIt)
{
    RawControllerData raw = Image();
    ParseOptions options;
    // By default an "LA" line stores the id and sets analogIdValid. With this option off the id is
    // stored and the flag keeps its earlier value.
    options.markAnalogIdValid = false;
    ParseReplyLine("LA#12\r", &raw, options);
    EXPECT_FALSE(raw.analogIdValid);
    EXPECT_EQ(raw.analogId, 12);
}

QString PageHex(int fill)
{
    // 32 equal bytes give 64 hex digits, the full length of a page. A fill of 3 gives "0303...".
    return QString(QByteArray(32, char(fill)).toHex());
}

TEST(TextReplyParser, SignaturePagesCollectedAndCheckedAtEnd)
{
    RawControllerData raw = Image();
    ParseReplyLine("LS#2011223344556677\r", &raw); // 4-page family
    ASSERT_EQ(raw.signature.GetFamily(), 0x20);
    ASSERT_EQ(raw.signature.GetPagesCount(), 4);
    // Page n is filled with n + 1, so a page stored in the wrong place would show: page 2 must
    // hold 3s.
    for (int page = 0; page < 4; ++page)
        EXPECT_EQ(ParseReplyLine(QString("LM#%1#%2\r").arg(page).arg(PageHex(page + 1)), &raw).kind,
                  RK_APPLIED);
    // Page beyond the family, short and non-hex pages are malformed.
    EXPECT_EQ(ParseReplyLine(QString("LM#4#%1\r").arg(PageHex(9)), &raw).kind, RK_MALFORMED);
    EXPECT_EQ(ParseReplyLine(QString("LM#0#%1\r").arg(PageHex(9).left(62)), &raw).kind,
              RK_MALFORMED);
    // 62 digits and "zz" make the right length of 64, so only the check for hex digits can reject
    // this line.
    EXPECT_EQ(ParseReplyLine(QString("LM#0#%1zz\r").arg(PageHex(9).left(62)), &raw).kind,
              RK_MALFORMED);
    EXPECT_EQ(ParseReplyLine("L!\r", &raw).kind, RK_END);
    // Still full after the three rejected lines, so a bad page does not undo the pages already
    // collected.
    EXPECT_TRUE(raw.signature.ArePagesFull());
    EXPECT_EQ(raw.signature.GetPage(2), std::vector<unsigned char>(32, 3));

    // A missing page makes the end line drop the whole signature.
    RawControllerData partial = Image();
    // The id must come first, since it sets the family and with it the pages that "LM" lines may
    // fill. Only page 0 follows here.
    ParseReplyLine("LS#2300000000000000\r", &partial);
    ParseReplyLine(QString("LM#0#%1\r").arg(PageHex(1)), &partial);
    ParseReplyLine("L!\r", &partial);
    EXPECT_EQ(partial.signature.GetFamily(), 0);
    EXPECT_EQ(partial.signature.GetPagesCount(), 0);
}

TEST(TextRequestFormatter, WriteSequenceRoundsAndTruncates)
{
    RawControllerData raw = Image(2, 2, 1);
    raw.triggerEdge = TE_NEGATIVE;
    raw.runMode = RM_SOFTWARE_TRIGGER;
    raw.triggers[0] = {1, 1, 2e-6, 1.6e-6, 200e-6, 0};
    // The second value, active, is not part of this sequence: trigger 1 is active but not enabled,
    // and its line is "PN#1#0".
    raw.triggers[1] = {0, 1, 1.0, 1.4e-6, 0.5, 0};
    raw.channels[0].currentValue = 0.0126;
    raw.channels[0].trgInputIndex = 1;
    raw.channels[1].currentValue = 0.0124;
    raw.channels[1].trgInputIndex = 255;
    raw.supplies[0].voltageValue = 23.9;
    raw.supplies[0].autosenseValue = 1;
    // The two factors are the units of time and current. Values are divided by them and rounded:
    // 1.6e-6 s gives 2, 1.4e-6 s gives 1, 0.0126 A gives 13 and 0.0124 A gives 12. Supply volts
    // are cut off instead, so 23.9 gives 23.
    const QList<QByteArray> writes = FormatWriteSequence(raw, 1e-6, 0.001);
    // The order matters to the comparison: edge, triggers, supplies, channels, run mode and "SP"
    // last. The two lines of one trigger or channel share a single write, so two triggers give two
    // entries, not four.
    const QList<QByteArray> expected = {
        "PE#1\r",
        "PT#0#2#2#200\rPN#0#1\r",
        "PT#1#1000000#1#500000\rPN#1#0\r",
        "PO#0#23#1\r",
        "PC#0#13\rPI#0#1\r",
        "PC#1#12\rPI#1#255\r",
        "PM#0#3\r",
        "SP\r",
    };
    EXPECT_EQ(writes, expected);
}

TEST(TextRequestFormatter, ModeNumbersAndOddValues)
{
    // Modes 1 to 5 use the same numbers that the parser reads back from "PM" lines. RM_TRIGGER and
    // 0 have no number of their own and are sent as 0, like off.
    const struct
    {
        int mode;
        unsigned wire;
    } modes[] = {{RM_OFF, 0},
                 {RM_EXTERNAL_TRIGGER, 1},
                 {RM_CONTINUOUS, 2},
                 {RM_SOFTWARE_TRIGGER, 3},
                 {RM_EXTERNAL_SWITCH, 4},
                 {RM_INTERNAL_TRIGGER, 5},
                 {RM_TRIGGER, 0},
                 {0, 0}};
    for (const auto& m : modes)
        EXPECT_EQ(RunModeToWire(m.mode), m.wire) << m.mode;

    // Wire values are unsigned, so anything that does not fit is clamped: negative and NaN give 0,
    // 1e30 gives the 32-bit maximum, and a unit of 0 gives 0 instead of a division by zero.
    EXPECT_EQ(ToWireUnits(-1.0, 0.001), 0u);
    EXPECT_EQ(ToWireUnits(std::nan(""), 0.001), 0u);
    EXPECT_EQ(ToWireUnits(1e30, 0.001), 4294967295u);
    EXPECT_EQ(ToWireUnits(1.0, 0.0), 0u);
    EXPECT_EQ(ToWireVolts(-3.0), 0u);
    EXPECT_EQ(ToWireVolts(199.99), 199u);

    // Trigger 2 is left at its reset value of 1, which is where "N#2#1" comes from. The flag is
    // sent as 0 or 1, so the stored 2 becomes 1.
    RawControllerData raw = Image(3, 0, 0);
    raw.triggers[0].active = 0;
    raw.triggers[1].active = 2; // any non-zero flag is active
    const QList<QByteArray> expected = {"N#0#0\r", "N#1#1\r", "N#2#1\r"};
    EXPECT_EQ(FormatTriggerActiveLines(raw), expected);
    EXPECT_EQ(FormatSoftwareTrigger(2), QByteArray("XT#2\r"));
}

TEST(TextRequestFormatter, AddressChangeRequest)
{
    QString request;
    // The texts are address, mask, mode and name, in that order. Only the exact text "DHCP" gives
    // "D"; "dhcp" and "PERSISTENT" below give "F". Texts after the fourth are ignored, fewer than
    // four make the call fail.
    EXPECT_TRUE(FormatAddressChangeRequest("00A0B1C2D3E4",
                                           {"10.1.2.3", "255.255.0.0", "DHCP", "Line 4"}, request));
    EXPECT_EQ(request, "Tolvane#I#00A0B1C2D3E4#D#10.1.2.3#255.255.0.0#Line 4");
    EXPECT_TRUE(
        FormatAddressChangeRequest("S", {"1.2.3.4", "255.0.0.0", "dhcp", "n", "extra"}, request));
    EXPECT_EQ(request, "Tolvane#I#S#F#1.2.3.4#255.0.0.0#n");
    // Placeholders in the texts are not expanded again.
    EXPECT_TRUE(FormatAddressChangeRequest("%2", {"%1", "m", "PERSISTENT", "%3"}, request));
    EXPECT_EQ(request, "Tolvane#I#%2#F#%1#m#%3");

    EXPECT_FALSE(FormatAddressChangeRequest("S", {"1.2.3.4", "255.0.0.0", "DHCP"}, request));
    // A field separator or a line break would change what the device reads.
    EXPECT_FALSE(FormatAddressChangeRequest("S", {"1.2.3.4", "255.0.0.0", "DHCP", "a#b"}, request));
    EXPECT_FALSE(
        FormatAddressChangeRequest("S", {"1.2.3.4\rRA", "255.0.0.0", "DHCP", "n"}, request));

    const QString r = "Tolvane#I#S#F#1.2.3.4#255.0.0.0#n";
    // On a serial line the request gets a leading "&" and a closing carriage return. The expected
    // answer has three lines: the acknowledgement "&#1", the request echoed without the "&", and
    // an end line.
    EXPECT_EQ(SerialAddressChangeRequest(r), QByteArray("&Tolvane#I#S#F#1.2.3.4#255.0.0.0#n\r"));
    EXPECT_EQ(SerialAddressChangeAnswer(r),
              QByteArray("&#1\rTolvane#I#S#F#1.2.3.4#255.0.0.0#n\rTolvane!\r"));
}

} // namespace
