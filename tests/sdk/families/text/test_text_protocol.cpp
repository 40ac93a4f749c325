// Reply parser and request formatter of the text protocol: bytes in, values out.
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <functional>

#include "families/text/TextProtocol.h"

using namespace kxlib;
using namespace kxlib::textproto;

namespace {

RawControllerData Image(int triggers = 2, int channels = 4, int supplies = 1)
{
    RawControllerData raw;
    raw.triggers.resize(size_t(triggers));
    raw.channels.resize(size_t(channels));
    raw.supplies.resize(size_t(supplies));
    ResetRawData(raw);
    return raw;
}

struct LineCase
{
    const char* line;
    ReplyKind kind;
    std::function<bool(const RawControllerData&)> check;
};

TEST(TextReplyParser, ReadLinesSetTheImage)
{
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
        // Non-numbers read as 0.
        {"TE#abc\r", RK_APPLIED, [](auto& r) { return r.faultCode == 0; }},
        {"PC#0#x\r", RK_APPLIED, [](auto& r) { return r.channels[0].currentValue == 0.0; }},
        {"TH#\r", RK_APPLIED, [](auto& r) { return r.temperature == 0.0; }},
    };
    for (const LineCase& c : cases) {
        RawControllerData raw = Image();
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
    const struct
    {
        int flags;
        bool active;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {6, true}, {4, false}};
    for (const auto& c : cases) {
        RawControllerData raw = Image();
        ParseReplyLine(QString("NN#1#%1\r").arg(c.flags), &raw);
        EXPECT_EQ(raw.triggers[1].active != 0, c.active) << c.flags;
        EXPECT_EQ(raw.triggers[0].active, 1) << "other trigger untouched";
    }
}

TEST(TextReplyParser, BadLinesLeaveTheImageAlone)
{
    const char* lines[] = {
        "PC#4#100\r",         // index beyond the channels
        "PC#-1#100\r",        // negative index
        "PC#99999999999#1\r", // index that does not fit: reads as 0? no: not a number -> 0
        "PT#0#1#2\r",         // too few fields
        "TO#0#30.5\r",        // only one voltage
        "PO#0#48\r",          // no autosense
        "NN#2#2\r",           // trigger beyond the count
        "ZZ#1#2\r",           // unknown tag
        "P#1\r",              // short tag
        "PCX#0#100\r",        // long tag
        "\r",
        "",
        "XL#1#2#3\r",            // log record with a missing value
        "LM#0#00\r",             // page without a signature family
        "LS#0123\r",             // id of the wrong length
        "LS#23000000000000zz\r", // id that is not hexadecimal
    };
    for (const char* line : lines) {
        RawControllerData raw = Image();
        raw.channels[0].currentValue = 0.5;
        const RawControllerData before = raw;
        const ReplyResult r = ParseReplyLine(QString::fromLatin1(line), &raw);
        if (std::string(line) == "PC#99999999999#1\r") {
            // An index that is not a number reads as 0 and selects channel 0.
            EXPECT_EQ(r.kind, RK_APPLIED);
            EXPECT_DOUBLE_EQ(raw.channels[0].currentValue, 0.001);
            continue;
        }
        EXPECT_EQ(r.kind, RK_IGNORED) << line;
        EXPECT_DOUBLE_EQ(raw.channels[0].currentValue, 0.5) << line;
        EXPECT_EQ(raw.signature.GetFamily(), 0) << line;
        EXPECT_EQ(raw.supplies[0].autosenseValue, before.supplies[0].autosenseValue) << line;
        EXPECT_EQ(raw.supplies[0].optimalVoltage, before.supplies[0].optimalVoltage) << line;
    }
}

TEST(TextReplyParser, EndLinesAndLogRecords)
{
    RawControllerData raw = Image();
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
    options.markAnalogIdValid = false;
    ParseReplyLine("LA#12\r", &raw, options);
    EXPECT_FALSE(raw.analogIdValid);
    EXPECT_EQ(raw.analogId, 12);
}

QString PageHex(int fill)
{
    return QString(QByteArray(32, char(fill)).toHex());
}

TEST(TextReplyParser, SignaturePagesCollectedAndCheckedAtEnd)
{
    RawControllerData raw = Image();
    ParseReplyLine("LS#2011223344556677\r", &raw); // 4-page family
    ASSERT_EQ(raw.signature.GetFamily(), 0x20);
    ASSERT_EQ(raw.signature.GetPagesCount(), 4);
    for (int page = 0; page < 4; ++page)
        EXPECT_EQ(ParseReplyLine(QString("LM#%1#%2\r").arg(page).arg(PageHex(page + 1)), &raw).kind,
                  RK_APPLIED);
    // Page beyond the family, short and non-hex pages are ignored.
    EXPECT_EQ(ParseReplyLine(QString("LM#4#%1\r").arg(PageHex(9)), &raw).kind, RK_IGNORED);
    EXPECT_EQ(ParseReplyLine(QString("LM#0#%1\r").arg(PageHex(9).left(62)), &raw).kind, RK_IGNORED);
    EXPECT_EQ(ParseReplyLine(QString("LM#0#%1zz\r").arg(PageHex(9).left(62)), &raw).kind,
              RK_IGNORED);
    EXPECT_EQ(ParseReplyLine("L!\r", &raw).kind, RK_END);
    EXPECT_TRUE(raw.signature.ArePagesFull());
    EXPECT_EQ(raw.signature.GetPage(2), std::vector<unsigned char>(32, 3));

    // A missing page makes the end line drop the whole signature.
    RawControllerData partial = Image();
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
    raw.triggers[1] = {0, 1, 1.0, 1.4e-6, 0.5, 0};
    raw.channels[0].currentValue = 0.0126;
    raw.channels[0].trgInputIndex = 1;
    raw.channels[1].currentValue = 0.0124;
    raw.channels[1].trgInputIndex = 255;
    raw.supplies[0].voltageValue = 23.9;
    raw.supplies[0].autosenseValue = 1;
    const QList<QByteArray> writes = FormatWriteSequence(raw, 1e-6, 0.001);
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

    EXPECT_EQ(ToWireUnits(-1.0, 0.001), 0u);
    EXPECT_EQ(ToWireUnits(std::nan(""), 0.001), 0u);
    EXPECT_EQ(ToWireUnits(1e30, 0.001), 4294967295u);
    EXPECT_EQ(ToWireUnits(1.0, 0.0), 0u);
    EXPECT_EQ(ToWireVolts(-3.0), 0u);
    EXPECT_EQ(ToWireVolts(199.99), 199u);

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
    EXPECT_EQ(SerialAddressChangeRequest(r), QByteArray("&Tolvane#I#S#F#1.2.3.4#255.0.0.0#n\r"));
    EXPECT_EQ(SerialAddressChangeAnswer(r),
              QByteArray("&#1\rTolvane#I#S#F#1.2.3.4#255.0.0.0#n\rTolvane!\r"));
}

} // namespace
