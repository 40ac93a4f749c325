// Byte-level checks of the binary family: the memory image accessors, the
// request frames and answer checks, the discovery record and the network
// settings block. No sockets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "families/binary/DRAVxFrames.h"
#include "families/binary/DRAVxImage.h"
#include "families/binary/DiscoveryRecord.h"

using namespace kxlib;

namespace {

// fromHex skips characters that are not hex digits, so a mistyped digit shortens the result
// instead of failing.
QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Shifts of 0, 8, 16 and 24 store the lowest byte first: 0x01020304 at offset 64 becomes 04 03 02
// 01. The buffer must already reach offset + 4.
void PutLe(QByteArray& b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char((v >> (8 * i)) & 0xFF);
}

// Shifts of 24, 16, 8 and 0 store the highest byte first, so 0xC0A80114 becomes C0 A8 01 14, the
// order in which an IPv4 address is written.
void PutBe(QByteArray& b, int offset, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[offset + i] = char((v >> (8 * (3 - i))) & 0xFF);
}

void PutFloat(QByteArray& b, int offset, float f)
{
    uint32_t bits;
    // Copying the bits keeps the exact float pattern without an aliasing cast: 1.5f is 0x3FC00000
    // and lands as 00 00 C0 3F.
    std::memcpy(&bits, &f, 4);
    PutLe(b, offset, bits);
}

// A well-formed 212-byte discovery payload of a DRAV2 laid out by hand.
QByteArray Payload()
{
    // Zero filling ends the shorter text fields with a zero byte. Each replace below puts in as
    // many bytes as it takes out; a different count would shift all later offsets.
    QByteArray p(212, '\0');
    p.replace(0, 7, "Tolvane");
    p.replace(32, 5, "DRAV2");
    PutLe(p, 64, 0x01020304); // firmware 1.2.3.4
    PutLe(p, 68, 0x01010004); // format 1.1.0.4
    const int id = 72;
    p.replace(id + 0, 6, Hex("001A2B3C4D5E"));
    p.replace(id + 8, 6, Hex("A0B1C2D3E4F5"));
    PutLe(p, id + 16, 0x02000001); // hardware 2.0.0.1
    PutLe(p, id + 20, 1);          // supplies
    PutLe(p, id + 24, 4);          // channels (above the DRAV2 maximum)
    PutLe(p, id + 28, 4);          // triggers (above the DRAV2 maximum)
    PutFloat(p, id + 32, 1.5f);
    PutFloat(p, id + 36, 10.0f);
    PutFloat(p, id + 40, 5.0f);
    // As a float this pattern is NaN. The decoder is expected to report 0 for the voltage, but to
    // pass the same pattern on as NaN for the power limit.
    PutLe(p, id + 44, 0xFFFFFFFF); // maximum voltage not set
    PutLe(p, id + 48, 0xFFFFFFFF); // input power limit: NaN as it is
    PutFloat(p, id + 52, 70.0f);
    const int net = 152;
    p.replace(net, 9, "line-4 A ");
    // The addresses go in high byte first, while the flag at net + 40 between them is
    // little-endian like the words outside this block.
    PutBe(p, net + 32, 0xC0A80114); // 192.168.1.20
    PutBe(p, net + 36, 0xFFFFFF00);
    PutLe(p, net + 40, 1);
    PutBe(p, net + 44, 0xC0A80101);
    PutBe(p, net + 48, 0x08080808);
    PutBe(p, net + 52, 0x01010101);
    // The network block takes 56 bytes, 152 to 207, so this word starts at 208. A payload may end
    // before it, which the length cases use.
    PutLe(p, 208, 0x00090002); // boot loader 0.9.0.2
    return p;
}

} // namespace

TEST(DRAVxImage, LittleEndianAtFixedOffsetsAndBoundsChecked)
{
    CDRAVxImage image;
    for (unsigned a = 0; a < CDRAVxImage::kSize; ++a)
        ASSERT_EQ(image.Byte(a), 0) << a;

    // Reading single bytes back pins the stored order, 44 at byte 120 and 11 at byte 123,
    // independently of U32().
    image.SetU32(120, 0x11223344);
    EXPECT_EQ(image.Byte(120), 0x44);
    EXPECT_EQ(image.Byte(123), 0x11);
    image.SetI32(40, -1);
    EXPECT_EQ(image.Slice(40, 4), Hex("FFFFFFFF"));
    image.SetF32(56, 1.0f);
    EXPECT_EQ(image.Slice(56, 4), Hex("0000803F"));
    EXPECT_EQ(image.F32(56), 1.0f);

    // The last word of the image is writable, one byte further is not.
    image.SetU32(608, 7);
    EXPECT_EQ(image.U32(608), 7u);
    // The snapshot lets one comparison prove that neither refused write changed a single byte, not
    // even the part of the word that would still fit.
    const CDRAVxImage before = image;
    image.SetU32(609, 0xFFFFFFFF);
    // In 32-bit arithmetic 0xFFFFFFFE + 4 is 2, so a check of the form offset + 4 <= size would
    // wrongly let this write through.
    image.SetU32(0xFFFFFFFE, 1); // offset arithmetic must not wrap
    EXPECT_EQ(image, before);
    // This word would cover bytes 610 to 613, but the image ends at 611, so the read yields 0.
    EXPECT_EQ(image.U32(610), 0u);

    // Copies that would leave the image are refused whole.
    EXPECT_TRUE(image.CopyIn(512, QByteArray(100, '\x22')));
    EXPECT_EQ(image.Byte(611), 0x22);
    EXPECT_FALSE(image.CopyIn(513, QByteArray(100, '\x33')));
    // 0xFFFFFFF0 + 32 wraps to 16 in 32 bits, so the bounds check has to hold without that sum.
    EXPECT_FALSE(image.CopyIn(0xFFFFFFF0u, QByteArray(32, '\x33')));
    // Byte 513 would be the first one hit by the refused copy. It still holds 0x22, so nothing was
    // copied before the refusal.
    EXPECT_EQ(image.Byte(513), 0x22);
    // 600 + 13 passes the end by one byte. The slice comes back empty rather than cut to the 12
    // bytes that exist.
    EXPECT_TRUE(image.Slice(600, 13).isEmpty());
    EXPECT_EQ(image.Slice(0, 612).size(), 612);
}

TEST(DRAVxFrames, RequestsOnTheWire)
{
    struct Case
    {
        const char* what;
        QByteArray frame;
        // Reads and writes carry a code byte, then offset and length as little-endian words: 40
        // 00020000 64000000 reads 100 bytes at 512. A trigger request has the same head with
        // length 16, followed by four words. Indexes count from zero, so trigger 1 sets the second
        // word, while 2 and 7 of 2 are out of range and leave all four at 0.
        QByteArray message; // unescaped message without CRC
    } cases[] = {
        {"save", dravx::SaveRequest(), Hex("42")},
        {"read params", dravx::ReadRequest(0, 240), Hex("4000000000F0000000")},
        {"read status", dravx::ReadRequest(512, 100), Hex("400002000064000000")},
        {"trigger 1 of 2", dravx::TriggerRequest(1, 2),
         Hex("440000000010000000"
             "00000000"
             "01000000"
             "00000000"
             "00000000")},
        {"trigger 7 of 2", dravx::TriggerRequest(7, 2),
         Hex("440000000010000000"
             "00000000"
             "00000000"
             "00000000"
             "00000000")},
        {"trigger 2 of 2", dravx::TriggerRequest(2, 2),
         Hex("440000000010000000"
             "00000000"
             "00000000"
             "00000000"
             "00000000")},
        {"write 104", dravx::WriteRequest(104, Hex("01000000000000000100000001000000")),
         Hex("41680000001000000001000000000000000100000001000000")},
    };
    for (const Case& c : cases) {
        // front() and back() need at least one byte, so an empty frame has to stop the test here.
        ASSERT_FALSE(c.frame.isEmpty()) << c.what;
        EXPECT_EQ(c.frame.front(), '\x01') << c.what;
        EXPECT_EQ(c.frame.back(), '\x04') << c.what;
        // Undo the stuffing and check message and CRC independently.
        QByteArray body;
        // The loop leaves out the start byte 01 and the end byte 04. Inside, 10 marks the next
        // byte as plain data, so the length byte 10 of a trigger request travels as 10 10. A bare
        // 01 or 04 would look like a frame border and fails the test.
        for (int i = 1; i < c.frame.size() - 1; ++i) {
            char b = c.frame[i];
            if (b == '\x10')
                b = c.frame[++i];
            else
                ASSERT_TRUE(b != '\x01' && b != '\x04') << c.what << " unescaped control byte";
            body.append(b);
        }
        // The two bytes at the end of the unstuffed body are the CRC, so they are cut off before
        // the message is compared.
        EXPECT_EQ(body.left(body.size() - 2).toHex(), c.message.toHex()) << c.what;
    }
    // Pins a whole frame including its CRC: start 01, message 42, CRC bytes 86 68, end 04. None of
    // the inner bytes needs escaping.
    EXPECT_EQ(dravx::SaveRequest(), Hex("0142866804"));
}

TEST(DRAVxFrames, AnswerChecks)
{
    QByteArray data;
    // An answer is a code byte, a little-endian length and the data. F0 is 240 for the parameter
    // block, 64 is 100 for the status block below.
    QByteArray params = Hex("C0F0000000") + QByteArray(240, '\x01');
    EXPECT_TRUE(dravx::ParseReadAnswer(params, data));
    EXPECT_EQ(data.size(), 240);
    QByteArray status = Hex("C164000000") + QByteArray(100, '\x02');
    EXPECT_TRUE(dravx::ParseReadAnswer(status, data));
    EXPECT_EQ(data.size(), 100);

    // The rows break the rules one at a time. The 16-byte answer announces just what it carries,
    // so only the block size can rule it out. FFFFFFFF plus the 5 header bytes wraps to 4 in 32
    // bits and must not pass as a short message.
    struct Bad
    {
        const char* what;
        QByteArray message;
    } bad[] = {
        {"empty", QByteArray()},
        {"code only", Hex("C0")},
        {"short length field", Hex("C0F000")},
        {"other code", Hex("C2F0000000") + QByteArray(240, '\0')},
        {"announced longer than sent", Hex("C0F0000000") + QByteArray(239, '\0')},
        {"announced shorter than sent", Hex("C064000000") + QByteArray(101, '\0')},
        {"length not a block", Hex("C010000000") + QByteArray(16, '\0')},
        {"huge announced length", Hex("C0FFFFFFFF") + QByteArray(240, '\0')},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(dravx::ParseReadAnswer(b.message, data)) << b.what;

    // An acknowledgement is exactly five bytes: the expected code and the little-endian value 1.
    // Value 0, one extra byte or a different code each make it fail; the last line shows that the
    // same C2 bytes pass once C2 is expected.
    EXPECT_TRUE(dravx::IsAcknowledge(Hex("C101000000"), 0xC1));
    EXPECT_FALSE(dravx::IsAcknowledge(Hex("C100000000"), 0xC1));
    EXPECT_FALSE(dravx::IsAcknowledge(Hex("C10100000000"), 0xC1));
    EXPECT_FALSE(dravx::IsAcknowledge(Hex("C201000000"), 0xC1));
    EXPECT_TRUE(dravx::IsAcknowledge(Hex("C201000000"), 0xC2));
}

TEST(DiscoveryRecord, DecodesEveryField)
{
    // The numbers after the payload are upper limits for the counts: the payload claims 4 channels
    // and 4 triggers, and both come out as 2.
    const DISCOVERY_PARAMS r = dravx::ParseDiscoveryPayload(Payload(), 1, 2, 2);
    EXPECT_EQ(r.model, "DRAV2");
    EXPECT_EQ(r.firmwareVersion, "1.2.3.4");
    EXPECT_EQ(r.formatVersion, "1.1.0.4");
    EXPECT_EQ(r.hardwareVersion, "2.0.0.1");
    EXPECT_EQ(r.fsblVersion, "0.9.0.2");
    // The six serial bytes are read highest first. The text form below keeps the leading zeros,
    // giving 12 digits.
    EXPECT_EQ(r.serialNumber, 0x001A2B3C4D5EULL);
    EXPECT_EQ(dravx::SerialNumberText(r.serialNumber), "001A2B3C4D5E");
    EXPECT_EQ(r.macAddress, 0xA0B1C2D3E4F5ULL);
    EXPECT_EQ(r.supplyCount, 1u);
    EXPECT_EQ(r.channelCount, 2u);
    EXPECT_EQ(r.triggerCount, 2u);
    // Exact comparison works because 1.5, 10, 5 and 70 have exact float values, so widening to
    // double changes nothing.
    EXPECT_DOUBLE_EQ(r.continuousMaxCurrent, 1.5);
    EXPECT_DOUBLE_EQ(r.pulseMaxCurrent, 10.0);
    EXPECT_DOUBLE_EQ(r.minVoltage, 5.0);
    EXPECT_DOUBLE_EQ(r.maxVoltage, 0.0);
    EXPECT_TRUE(std::isnan(r.inputPowerLimit));
    EXPECT_DOUBLE_EQ(r.tempLimit, 70.0);
    // The trailing blank belongs to the name; only the zero byte ends it.
    EXPECT_EQ(r.userDefinedName, "line-4 A ");
    EXPECT_EQ(r.ipAddress, 0xC0A80114u);
    EXPECT_EQ(r.ipMask, 0xFFFFFF00u);
    EXPECT_EQ(r.dhcp, 1u);
    EXPECT_EQ(r.gateway, 0xC0A80101u);
    EXPECT_EQ(r.dns1, 0x08080808u);
    EXPECT_EQ(r.dns2, 0x01010101u);

    // With limits of 4 the same payload keeps its counts, so the 2 above came from the limits and
    // not from the decoding.
    const DISCOVERY_PARAMS wide = dravx::ParseDiscoveryPayload(Payload(), 1, 4, 4);
    EXPECT_EQ(wide.channelCount, 4u);
    EXPECT_EQ(wide.triggerCount, 4u);
}

TEST(DiscoveryRecord, LengthsFormatAndName)
{
    struct Case
    {
        const char* what;
        int length;
        bool accepted;
        const char* fsbl;
    } cases[] = {
        {"empty", 0, false, ""},
        {"model field cut", 40, false, ""},
        {"network block cut", 207, false, ""},
        {"no boot loader word", 208, true, "0.0.0.0"},
        {"boot loader word cut", 210, true, "0.0.0.0"},
        {"boot loader word", 212, true, "0.9.0.2"},
    };
    for (const Case& c : cases) {
        const DISCOVERY_PARAMS r = dravx::ParseDiscoveryPayload(Payload().left(c.length), 1, 2, 2);
        // An empty model is how a refused payload shows. 207 bytes is one short of the network
        // block's end and is refused; 208 is enough. With 210 only half of the boot loader word is
        // there, and it counts as absent.
        EXPECT_EQ(!r.model.isEmpty(), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(r.fsblVersion, c.fsbl) << c.what;
        }
    }
    // Longer payloads keep their known fields.
    EXPECT_EQ(dravx::ParseDiscoveryPayload(Payload() + QByteArray(300, 'x'), 1, 2, 2).model,
              "DRAV2");

    // The accepted words share the upper half 0101, and their lower half may differ: 01010004 and
    // 01010000 both pass, while 0201 and 0102 are refused.
    struct Format
    {
        uint32_t word;
        bool accepted;
    } formats[] = {{0x01010004, true},
                   {0x02010000, false},
                   {0x01020000, false},
                   {0x01010000, true},
                   {0x00000000, false}};
    for (const Format& f : formats) {
        QByteArray p = Payload();
        PutLe(p, 68, f.word);
        EXPECT_EQ(!dravx::ParseDiscoveryPayload(p, 1, 2, 2).model.isEmpty(), f.accepted)
            << std::hex << f.word;
    }

    QByteArray noZero = Payload();
    // All 32 name bytes are filled, so no zero ends the text. Only the name is replaced by the
    // error text; the record stays valid and the address right behind the field is still read.
    noZero.replace(152, 32, QByteArray(32, 'N'));
    const DISCOVERY_PARAMS r = dravx::ParseDiscoveryPayload(noZero, 1, 2, 2);
    EXPECT_EQ(r.model, "DRAV2");
    EXPECT_EQ(r.userDefinedName, "ERROR PARAMETERS");
    EXPECT_EQ(r.ipAddress, 0xC0A80114u);

    // A model field filled to its end has no zero byte either.
    QByteArray longModel = Payload();
    // Padding to 32 fills bytes 32 to 63. A size of 32 proves that reading stops at the field end
    // and does not run into the firmware word at 64.
    longModel.replace(32, 32, QByteArray("ZAFT-QEM").leftJustified(32, 'Q'));
    EXPECT_EQ(dravx::ParseDiscoveryPayload(longModel, 1, 2, 2).model.size(), 32);
}

TEST(DiscoveryRecord, ModelMaxima)
{
    struct Case
    {
        const char* field;
        bool known;
        int supplies, triggers, channels;
    } cases[] = {
        {"DRAV1", true, 1, 1, 1},    {"DRAV2", true, 1, 2, 2},    {"DRAV4", true, 1, 4, 4},
        {"ZAFT-QEM", true, 1, 2, 2}, {"DRAV4-XL", true, 1, 4, 4}, {"XDRAV2", true, 1, 2, 2},
        {"DRAVX", false, 0, 0, 0},   {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QByteArray p = Payload();
        // Replacing all 32 bytes clears the old model text; otherwise a short or empty name would
        // leave parts of DRAV2 behind.
        p.replace(32, 32, QByteArray(c.field).leftJustified(32, '\0'));
        // Extra characters before or after a known name do not matter, as XDRAV2 and DRAV4-XL
        // show. DRAVX matches none, and an unknown model reports 0 for all maxima.
        const dravx::ModelMaxima m = dravx::MaximaForModelField(p);
        EXPECT_EQ(m.known, c.known) << c.field;
        EXPECT_EQ(m.supplies, c.supplies) << c.field;
        EXPECT_EQ(m.triggers, c.triggers) << c.field;
        EXPECT_EQ(m.channels, c.channels) << c.field;
    }
    // The model field ends at byte 64, so 63 bytes cut it and the model counts as unknown,
    // although its text is complete.
    EXPECT_FALSE(dravx::MaximaForModelField(Payload().left(63)).known);
}

TEST(NetworkSettings, BlockAndIdentity)
{
    dravx::NetworkSettings s;
    // 40 characters exceed the 32-byte field. The block must keep 31 of them and a zero byte, or a
    // reader would find no end of the name.
    s.name = std::string(40, 'n');
    s.ip = 0xC0A80114;
    s.mask = 0xFFFFFF00;
    s.dhcp = false;
    s.gateway = 0xC0A80101;
    s.dns1 = 0x08080808;
    // Unlike 0x08080808, this value differs when its bytes are reversed, so it can reveal a wrong
    // byte order.
    s.dns2 = 0x01020304;
    const QByteArray block = dravx::BuildNetworkBlock(s);
    ASSERT_EQ(block.size(), 56);
    EXPECT_EQ(block.left(31), QByteArray(31, 'n'));
    EXPECT_EQ(block.at(31), '\0');
    EXPECT_EQ(block.mid(32, 4), Hex("C0A80114"));
    EXPECT_EQ(block.mid(36, 4), Hex("FFFFFF00"));
    EXPECT_EQ(block.mid(40, 4), Hex("00000000"));
    EXPECT_EQ(block.mid(44, 4), Hex("C0A80101"));
    EXPECT_EQ(block.mid(48, 4), Hex("08080808"));
    EXPECT_EQ(block.mid(52, 4), Hex("01020304"));
    s.dhcp = true;
    s.name = "ab";
    const QByteArray dhcp = dravx::BuildNetworkBlock(s);
    // The flag is little-endian, 01 00 00 00, although the addresses around it are stored high
    // byte first.
    EXPECT_EQ(dhcp.mid(40, 4), Hex("01000000"));
    EXPECT_EQ(dhcp.left(32), QByteArray("ab").leftJustified(32, '\0'));

    unsigned char identity[8];
    // Twelve hex digits give six bytes, and the last two of the eight are set to 0. Lower-case
    // digits must give the same result.
    ASSERT_TRUE(dravx::IdentityFromSerialText("001A2B3C4D5E", identity));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(identity), 8), Hex("001A2B3C4D5E0000"));
    ASSERT_TRUE(dravx::IdentityFromSerialText("001a2b3c4d5e", identity));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(identity), 8), Hex("001A2B3C4D5E0000"));
    // Exactly 12 hex digits are required: the list has no digits, 11, 13, a letter outside A to F,
    // and a leading blank that still makes 12 characters.
    for (const char* bad : {"", "001A2B3C4D5", "001A2B3C4D5E0", "001A2B3C4DZE", " 01A2B3C4D5E"})
        EXPECT_FALSE(dravx::IdentityFromSerialText(bad, identity)) << bad;

    // The acknowledgement is the response frame of the network settings
    // command carrying the value 1.
    EXPECT_EQ(dravx::SetNetworkAnswer(), Hex("01A7100100000010043B04"));
}
