/*
 * Checks, without devices or sockets, the two parsing steps of discovery: turning a requested
 * model list into the sets of search phases it calls for, and turning a text answer into
 * controller details. A datagram goes through ParseTextDiscoveryDatagram as a whole, while
 * ApplyRecord takes one record already split at '#'. Each case starts from a fresh details object,
 * because records accumulate in it and unset fields must still show their defaults.
 */
#include <gtest/gtest.h>

#include "discovery/DiscoveryModels.h"
#include "discovery/TextDiscoveryAnswer.h"

using namespace kxlib;

static const char* kSupported = "KX1,KX6,PELKX,DRAVX,PELK4,DRAV1,DRAV2,DRAV4,ZAFT-QEM";

TEST(DiscoveryModels, ListsAndSets)
{
    struct Case
    {
        const char* list;
        // PELKX and DRAVX both need the network text phase, but only DRAVX leaves serialText false
        // and raises its own flag instead. Names match whole and case-sensitively after trimming,
        // so "PELKX4" selects nothing although it begins with a known name.
        bool serialText, dravx, networkText, binary;
    } cases[] = {
        {"*", true, true, true, true},
        {" \t*\r\n", true, true, true, true},
        {"PELKX , DRAV4", true, false, true, true},
        {"pelkx", false, false, false, false},
        {"KX1", true, false, false, false},
        {"DRAVX", false, true, true, false},
        {"ZAFT-QEM", false, false, false, true},
        {"", false, false, false, false},
        {"PELKX4", false, false, false, false},
    };
    for (const Case& c : cases) {
        CDiscoveryModels m(c.list, kSupported);
        EXPECT_EQ(m.SerialTextSet(), c.serialText) << c.list;
        EXPECT_EQ(m.Dravx(), c.dravx) << c.list;
        EXPECT_EQ(m.NetworkTextSet(), c.networkText) << c.list;
        EXPECT_EQ(m.BinarySet(), c.binary) << c.list;
    }
}

TEST(TextDiscoveryAnswer, FullAnswer)
{
    // Records end in '\r' and fields are split by '#'. In VI, "D" means DHCP and the addresses are
    // hex, so C0A8010A is 192.168.1.10. VL currents are divided by 1000 (570 becomes 0.57) while
    // voltages are taken as they are. The name keeps its spaces here.
    QByteArray d = "VV#Tolvane#PELKX#2.1#1.4\rVI#001A2B3C4D5E#D#C0A8010A#FFFFFF00\r"
                   "VN#  Line 3  \rVA#Strict\rVT#PELK-2#2#1#2\rVL#570#8000#24#200\r";
    TextControllerDetails t;
    ASSERT_TRUE(ParseTextDiscoveryDatagram(d, t));
    EXPECT_EQ(t.model, "PELKX");
    EXPECT_EQ(t.hardwareVersion, "2.1");
    EXPECT_EQ(t.firmwareVersion, "1.4");
    EXPECT_EQ(t.macText, "001A2B3C4D5E");
    EXPECT_EQ(t.macValue, 0x001A2B3C4D5EULL);
    EXPECT_TRUE(t.dhcp);
    EXPECT_EQ(t.ipAddress, 0xC0A8010Au);
    EXPECT_EQ(t.ipMask, 0xFFFFFF00u);
    EXPECT_EQ(t.userDefinedName, "  Line 3  ");
    EXPECT_EQ(t.idCheckMode, "Strict");
    EXPECT_EQ(t.modelType, "PELK-2");
    EXPECT_EQ(t.channels, 2);
    EXPECT_EQ(t.supplies, 1);
    EXPECT_EQ(t.triggers, 2);
    EXPECT_DOUBLE_EQ(t.continuousMaxCurrent, 0.57);
    EXPECT_DOUBLE_EQ(t.pulseMaxCurrent, 8.0);
    EXPECT_DOUBLE_EQ(t.minVoltage, 24.0);
    EXPECT_DOUBLE_EQ(t.maxVoltage, 200.0);
    EXPECT_FALSE(t.malformed);
}

TEST(TextDiscoveryAnswer, RejectsWhatIsNoAnswer)
{
    const char* bad[] = {
        "",
        "Tolvane#D",
        "VV#Tolvane#PELKX#1#1\rVI#1#F#0#0", // three parts only
        "VX#Tolvane#PELKX#1#1\r\r\r",
        "\r\r\r\r",
    };
    for (const char* b : bad) {
        TextControllerDetails t;
        EXPECT_FALSE(ParseTextDiscoveryDatagram(QByteArray(b), t)) << b;
    }
    // Three terminators and the right VV start are enough: empty records are tolerated and leave
    // their fields at the defaults.
    TextControllerDetails minimal;
    EXPECT_TRUE(ParseTextDiscoveryDatagram("VV#Tolvane\r\r\r", minimal));
    EXPECT_TRUE(minimal.model.isEmpty());
}

TEST(TextDiscoveryAnswer, ShortAndUnknownRecordsGiveNothing)
{
    // A VT record with too few fields is ignored, not marked malformed.
    TextControllerDetails t;
    EXPECT_EQ(t.ApplyRecord(QStringList{"VT", "X", "1"}), QString());
    EXPECT_EQ(t.ApplyRecord(QStringList{"VQ", "1", "2", "3", "4"}), QString());
    EXPECT_EQ(t.ApplyRecord(QStringList{}), QString());
    EXPECT_FALSE(t.hasCounts);
    EXPECT_FALSE(t.malformed);
}

TEST(TextDiscoveryAnswer, HostileCountsAndLimitsAreRefused)
{
    struct Case
    {
        // 2147483648 is one above the largest 32-bit int. "nan" and "inf" can parse as doubles, so
        // a successful conversion alone does not make a limit acceptable.
        QStringList fields;
    } cases[] = {
        {{"VT", "M", "-1", "1", "1"}},  {{"VT", "M", "1", "99999999", "1"}},
        {{"VT", "M", "1", "1", "two"}}, {{"VT", "M", "1", "1", "2147483648"}},
        {{"VL", "nan", "1", "1", "1"}}, {{"VL", "1", "-5", "1", "1"}},
        {{"VL", "1", "1", "inf", "1"}}, {{"VL", "1", "1", "1", "1e300"}},
    };
    for (const Case& c : cases) {
        TextControllerDetails t;
        t.ApplyRecord(c.fields);
        EXPECT_TRUE(t.malformed) << c.fields.join('#').toStdString();
        // One bad field discards the whole record: with "two" as the last count, the valid 1 and 1
        // before it are not stored either.
        EXPECT_EQ(t.channels + t.supplies + t.triggers, 0);
        EXPECT_EQ(t.pulseMaxCurrent, 0.0);
    }
}

TEST(TextDiscoveryAnswer, BadHexAddressesReadAsZero)
{
    TextControllerDetails t;
    // The mask has ten hex digits, more than 32 bits hold; it reads as 0 and is not cut down to
    // FFFFFFFF.
    t.ApplyRecord(QStringList{"VI", "zz", "F", "nothex", "FFFFFFFFFF"});
    EXPECT_EQ(t.macValue, 0u);
    EXPECT_EQ(t.ipAddress, 0u);
    EXPECT_EQ(t.ipMask, 0u);
    EXPECT_FALSE(t.dhcp);
}
