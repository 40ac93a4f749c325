/*
 * Checks the frame builder, the incremental frame parser and the CRC against small reference
 * versions written here. Expected messages are listed without CRC or escapes; RefFrame turns them
 * into wire bytes, which are either compared with what the builder returns or fed to the parser.
 * Stream carries the parser's buffer, length and state from one chunk to the next, as a receiver
 * has to. Tests that care about the consumed byte count, the buffer limits or refused arguments
 * call BuildRxFrame directly instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/CKxUtils.h"

using namespace kxlib;

namespace {

using Bytes = std::vector<unsigned char>;

// Bit-by-bit CRC-16/XMODEM, written independently of the table-driven one.
unsigned int RefCrc(const Bytes& data)
{
    // The register starts at zero and gets no final inversion, so an empty message has CRC 0.
    unsigned int crc = 0;
    for (unsigned char b : data) {
        // Each byte enters at the top of the 16-bit register. For the single byte 0x20 the
        // register starts at 0x2000, becomes 0x1021 after three shifts and ends at 0x2462 after
        // eight.
        crc ^= static_cast<unsigned int>(b) << 8;
        // The register lives in a wider integer, so both branches mask to 16 bits; otherwise
        // shifted-out bits would pile up above bit 15 and spoil the result.
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return crc;
}

// Wire form of a message: CRC appended low byte first, control bytes escaped.
Bytes RefFrame(Bytes msg)
{
    // The CRC covers the plain message, before any escape bytes are put in. It is appended before
    // the escaping loop, so its own two bytes are escaped like data.
    const unsigned int crc = RefCrc(msg);
    msg.push_back(crc & 0xFF);
    msg.push_back(crc >> 8);
    Bytes out{0x01};
    for (unsigned char b : msg) {
        // The byte after the escape is sent unchanged. Only the outer 0x01 and 0x04 go out without
        // an escape, which is how a receiver tells them from data.
        if (b == 0x01 || b == 0x04 || b == 0x10)
            out.push_back(0x10);
        out.push_back(b);
    }
    out.push_back(0x04);
    return out;
}

// Builds a request and returns just the bytes the generator reports. Empty data is passed as a
// null pointer while len is passed as given, so a case can announce a length without supplying
// data. A refusal, reported as 0, gives an empty vector.
Bytes Request(T_COMMANDS code, const unsigned char* id, unsigned int addr, unsigned int len,
              const Bytes& data)
{
    // The filler is not zero, so a byte that is counted in the result but never written shows up
    // as 0x55 in the comparison.
    std::vector<char> out(KX_MAX_FRAME_LENGTH + 16, '\x55');
    const int n = GenerateRequestCmd(
        code, id, addr, len, data.empty() ? nullptr : reinterpret_cast<const char*>(data.data()),
        out.data());
    return Bytes(out.begin(), out.begin() + n);
}

// Counterpart of Request for the answering side, which takes neither an identity nor an address.
Bytes Response(T_COMMANDS code, unsigned int len, const Bytes& data)
{
    std::vector<char> out(KX_MAX_FRAME_LENGTH + 16, '\x55');
    const int n = GenerateResponseCmd(
        code, len, data.empty() ? nullptr : reinterpret_cast<const char*>(data.data()), out.data());
    return Bytes(out.begin(), out.begin() + n);
}

// Joins message parts in order, so expected messages can be written field by field.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes r;
    for (const Bytes& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

// One receive stream: feeds chunks to the parser and collects the frames.
struct Stream
{
    // The buffer, its length and the state belong together and must outlive a single call, because
    // a frame may be spread over many chunks.
    char dst[KX_MAX_MESSAGE_LENGTH];
    unsigned int dstLength = 0;
    RxFrameState state;
    unsigned int maxLength = KX_MAX_MESSAGE_LENGTH;
    std::vector<Bytes> frames; // messages without their CRC

    // Feeds one chunk completely, restarting after each completed frame.
    void Feed(const Bytes& chunk)
    {
        // BuildRxFrame returns after each completed frame and lowers left by the bytes it took;
        // the difference moves p. The loop ends only if every call takes at least one byte, so
        // maxLength must stay at a value the parser accepts.
        const char* p = reinterpret_cast<const char*>(chunk.data());
        unsigned int left = static_cast<unsigned int>(chunk.size());
        while (left > 0) {
            const unsigned int before = left;
            if (BuildRxFrame(dst, dstLength, p, left, maxLength, state)) {
                // The completed message still ends with its two CRC bytes, which are cut off here.
                frames.emplace_back(dst, dst + dstLength - 2);
                // The caller has to reset the length; otherwise the next frame would start with
                // the old message counted as collected.
                dstLength = 0;
            }
            p += before - left;
        }
    }
};

} // namespace

TEST(FrameCrc, KnownValues)
{
    // 0x31C3 is the published check value of CRC-16/XMODEM for these nine digits.
    EXPECT_EQ(CalculateCrc("123456789", 9), 0x31C3);
    EXPECT_EQ(CalculateCrc("", 0), 0);
    // A null pointer gives 0 even when the length is not zero.
    EXPECT_EQ(CalculateCrc(nullptr, 5), 0);

    Bytes all;
    // Because 37 is odd, the low byte of i * 37 + 11 takes each of the 256 values exactly once.
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<unsigned char>(i * 37 + 11));
    for (size_t len : {1u, 2u, 31u, 256u}) {
        Bytes part(all.begin(), all.begin() + len);
        EXPECT_EQ(static_cast<unsigned int>(CalculateCrc(reinterpret_cast<const char*>(part.data()),
                                                         static_cast<unsigned int>(len))),
                  RefCrc(part))
            << len;
    }
}

TEST(FrameBuild, GoldenFrames)
{
    // Written out by hand so that an error shared by the generator and RefFrame cannot hide. The
    // CRC of 0x20 is 0x2462, sent as 62 24.
    EXPECT_EQ(Request(CMD_DISCOVER, nullptr, 0, 0, {}), (Bytes{0x01, 0x20, 0x62, 0x24, 0x04}));
    EXPECT_EQ(Request(CMD_SAVE, nullptr, 0, 0, {}), (Bytes{0x01, 0x42, 0x86, 0x68, 0x04}));
}

TEST(FrameBuild, FieldsAndDataPerCommand)
{
    // Every command gets the same kind of arguments, so a field that does not belong to a command
    // shows up as extra bytes. Erase, for example, is given an identity and an address but must
    // send neither.
    const unsigned char id[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    const Bytes idb(id, id + 8);
    const Bytes d4{0x31, 0x32, 0x33, 0x34};
    // An id block sends 48 bytes more than its length says: 4 + 48 = 52, while the length field
    // still reads 4.
    Bytes d52(52);
    for (size_t i = 0; i < d52.size(); ++i)
        d52[i] = static_cast<unsigned char>(0x40 + i);
    const Bytes addr{0x78, 0x56, 0x34, 0x12}; // 0x12345678 little-endian
    const Bytes len4{0x04, 0x00, 0x00, 0x00};

    struct Case
    {
        const char* name;
        Bytes frame;
        Bytes message;
    } cases[] = {
        {"read without length has no fields",
         Request(CMD_READ, nullptr, 0x12345678, 0, d4),
         {0x40}},
        {"read with length", Request(CMD_READ, nullptr, 0x12345678, 4, d4),
         Cat({{0x40}, addr, len4})},
        {"write", Request(CMD_WRITE, nullptr, 0x12345678, 4, d4), Cat({{0x41}, addr, len4, d4})},
        {"write without data pointer", Request(CMD_WRITE, nullptr, 0x12345678, 4, {}),
         Cat({{0x41}, addr, len4})},
        {"trigger", Request(CMD_TRIGGER, nullptr, 0x12345678, 4, d4),
         Cat({{0x44}, addr, len4, d4})},
        {"save with data", Request(CMD_SAVE, nullptr, 0x12345678, 4, d4), Cat({{0x42}, d4})},
        {"erase", Request(CMD_ERASE, id, 0x12345678, 4, d4), Cat({{0x21}, d4})},
        {"reset", Request(CMD_RESET, nullptr, 0, 4, d4), Cat({{0x24}, d4})},
        {"id block carries 48 extra bytes", Request(CMD_ID_BLOCK, id, 0x12345678, 4, d52),
         Cat({{0x25}, idb, addr, len4, d52})},
        {"id block without identity or length", Request(CMD_ID_BLOCK, nullptr, 0, 0, d52), {0x25}},
        {"id data", Request(CMD_ID_DATA, id, 0x12345678, 4, d4), Cat({{0x26}, idb, d4})},
        {"set network", Request(CMD_SET_NETWORK, id, 0x12345678, 4, d4),
         Cat({{0x27}, idb, addr, len4, d4})},
        {"code outside the table is the code alone",
         Request(static_cast<T_COMMANDS>(0x43), id, 1, 4, d4),
         {0x43}},
        {"response read never carries data", Response(RSP_READ, 4, d4), {0xC0}},
        {"response discover never carries data", Response(RSP_DISCOVER, 4, d4), {0xA0}},
        {"response write", Response(RSP_WRITE, 4, d4), Cat({{0xC1}, d4})},
        {"response id block has no extra bytes", Response(RSP_ID_BLOCK, 4, d4), Cat({{0xA5}, d4})},
        {"response to unknown request code",
         Response(static_cast<T_COMMANDS>(0xC3), 4, d4),
         {0xC3}},
    };
    // Going through RefFrame checks the CRC and the escaping as well; the 0x04 in the length
    // field, for instance, has to go out as 10 04.
    for (const Case& c : cases)
        EXPECT_EQ(c.frame, RefFrame(c.message)) << c.name;
}

TEST(FrameBuild, ControlBytesAreEscaped)
{
    const Bytes data{0x10, 0x01, 0x04, 0x00};
    const Bytes frame = Request(CMD_SAVE, nullptr, 0, 4, data);
    // The data 10 01 04 00 becomes 10 10, 10 01, 10 04 and a plain 00.
    const Bytes expectHead{0x01, 0x42, 0x10, 0x10, 0x10, 0x01, 0x10, 0x04, 0x00};
    // At least two CRC bytes and the end byte must follow the head; a CRC byte that needs escaping
    // would add more.
    ASSERT_GE(frame.size(), expectHead.size() + 3);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + expectHead.size()), expectHead);
    EXPECT_EQ(frame, RefFrame(Cat({{0x42}, data})));
}

TEST(FrameBuild, MessageLimit)
{
    std::vector<char> out(KX_MAX_FRAME_LENGTH, 0);
    std::vector<char> data(2048, 0x10); // worst case: every byte escaped
    // code + address + length + data + CRC = 1024: the largest message.
    int n = GenerateRequestCmd(CMD_WRITE, nullptr, 0, 1013, data.data(), out.data());
    // The 1013 data bytes alone take 2026 bytes once escaped, and the fields and frame marks come
    // on top.
    EXPECT_GT(n, 2 * 1013);
    EXPECT_LE(n, static_cast<int>(KX_MAX_FRAME_LENGTH));

    std::vector<char> guard(KX_MAX_FRAME_LENGTH, 0x55);
    // Each length is just past a limit. The write needs 1 + 4 + 4 + 1014 + 2 = 1025 bytes and the
    // response 1 + 1022 + 2 = 1025. The id block sends 970 + 48 = 1018 data bytes, more than the
    // 1013 that fit beside code, address and length. In 32 bits, 0xFFFFFFF0 + 48 wraps to 32, so a
    // check made after the addition would accept it.
    struct Case
    {
        const char* name;
        int result;
    } cases[] = {
        {"write one byte too long",
         GenerateRequestCmd(CMD_WRITE, nullptr, 0, 1014, data.data(), guard.data())},
        {"id block whose extra bytes overflow",
         GenerateRequestCmd(CMD_ID_BLOCK, nullptr, 0, 0xFFFFFFF0u, data.data(), guard.data())},
        {"id block length plus 48 over the limit",
         GenerateRequestCmd(CMD_ID_BLOCK, nullptr, 0, 970, data.data(), guard.data())},
        {"response too long", GenerateResponseCmd(RSP_WRITE, 1022, data.data(), guard.data())},
        {"no output buffer", GenerateRequestCmd(CMD_DISCOVER, nullptr, 0, 0, nullptr, nullptr)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, 0) << c.name;
    // Refusal must come before the first write, so the shared guard buffer is still untouched
    // after all the refused calls.
    for (char c : guard)
        ASSERT_EQ(c, 0x55) << "a refused message wrote to its output";
}

TEST(FrameParse, WholeByteByByteAndSplitFeedsAgree)
{
    // Data chosen so that payload and CRC both need escaping somewhere.
    Bytes msg{0x41, 0x10, 0x01, 0x04, 0x00, 0xFF, 0x7E};
    const Bytes frame = RefFrame(msg);

    Stream whole;
    whole.Feed(frame);
    ASSERT_EQ(whole.frames.size(), 1u);
    EXPECT_EQ(whole.frames[0], msg);

    // One byte per call also splits each escape from the byte it protects, so the pending escape
    // has to survive between calls.
    Stream bytewise;
    for (unsigned char b : frame)
        bytewise.Feed({b});
    ASSERT_EQ(bytewise.frames.size(), 1u);
    EXPECT_EQ(bytewise.frames[0], msg);

    // The cut leaves at least one byte on each side. The end byte is therefore always in the
    // second part, and the first part can never complete a frame.
    for (size_t cut = 1; cut < frame.size(); ++cut) {
        Stream split;
        split.Feed(Bytes(frame.begin(), frame.begin() + cut));
        EXPECT_TRUE(split.frames.empty()) << cut;
        split.Feed(Bytes(frame.begin() + cut, frame.end()));
        ASSERT_EQ(split.frames.size(), 1u) << cut;
        EXPECT_EQ(split.frames[0], msg) << cut;
    }
}

TEST(FrameParse, EscapedCrcBytes)
{
    // Find short messages whose CRC low or high byte is a control byte.
    int found = 0;
    for (unsigned int v = 0; v < 0x10000 && found < 6; ++v) {
        // The code is fixed and v supplies the two payload bytes, low byte first, so the search is
        // the same on every run.
        const Bytes msg{0xC0, static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
        const unsigned int crc = RefCrc(msg);
        const unsigned char lo = crc & 0xFF, hi = crc >> 8;
        const bool ctlLo = lo == 0x01 || lo == 0x04 || lo == 0x10;
        const bool ctlHi = hi == 0x01 || hi == 0x04 || hi == 0x10;
        if (!ctlLo && !ctlHi)
            continue;
        ++found;
        Stream s;
        s.Feed(RefFrame(msg));
        ASSERT_EQ(s.frames.size(), 1u) << std::hex << crc;
        EXPECT_EQ(s.frames[0], msg);
    }
    // Without this check the test would pass even if the search never met a CRC with a control
    // byte.
    EXPECT_EQ(found, 6);
}

TEST(FrameParse, TwoFramesInOneFeedStopAfterTheFirst)
{
    const Bytes first = RefFrame({0xC1, 0x05});
    const Bytes second = RefFrame({0xC2, 0x06, 0x07});
    const Bytes both = Cat({first, second});

    char dst[KX_MAX_MESSAGE_LENGTH];
    unsigned int dstLength = 0;
    unsigned int left = static_cast<unsigned int>(both.size());
    RxFrameState st;
    // Called directly, because Stream would go straight on to the second frame and hide where the
    // parser stopped.
    ASSERT_TRUE(BuildRxFrame(dst, dstLength, reinterpret_cast<const char*>(both.data()), left,
                             KX_MAX_MESSAGE_LENGTH, st));
    EXPECT_EQ(left, second.size());
    // Two message bytes plus the two CRC bytes, which the parser leaves in the buffer.
    EXPECT_EQ(dstLength, 4u);
    EXPECT_EQ(Bytes(dst, dst + 2), (Bytes{0xC1, 0x05}));
}

TEST(FrameParse, RejectedInput)
{
    const Bytes good = RefFrame({0xC4, 0x33});
    const Bytes tiny = RefFrame({0xA0});
    Bytes badCrc = good;
    // The last byte is the end mark, so the one before it belongs to the CRC.
    badCrc[badCrc.size() - 2] ^= 0x40; // CRC high byte

    // Only the listed frames may come out of each input. The case 01 00 00 04 has to fail on
    // length alone: the CRC of no bytes is 0, so its two zero bytes would pass as a valid CRC. In
    // the escape case, 10 20 is stored as 20, and 62 24 is the right CRC for that.
    struct Case
    {
        const char* name;
        Bytes input;
        std::vector<Bytes> frames;
    } cases[] = {
        {"bad CRC skipped, following frame kept", Cat({badCrc, good}), {{0xC4, 0x33}}},
        {"bytes outside any frame ignored", Cat({{0x55, 0x66, 0x04}, good}), {{0xC4, 0x33}}},
        {"three-byte message completes", RefFrame({0xA0}), {{0xA0}}},
        {"two bytes before the end byte never complete", {0x01, 0x00, 0x00, 0x04}, {}},
        {"empty frame", {0x01, 0x04}, {}},
        {"unescaped start byte restarts", Cat({{0x01, 0xC4, 0x99, 0x98}, good}), {{0xC4, 0x33}}},
        {"start byte mid-frame drops the collected part",
         Cat({Bytes(good.begin(), good.end() - 3),
              {0x01, 0xA0},
              Bytes(tiny.begin() + 2, tiny.end())}),
         {{0xA0}}},
        {"escaped start byte is data", RefFrame({0xC0, 0x01, 0x01}), {{0xC0, 0x01, 0x01}}},
        {"escaped end byte is data", RefFrame({0xC0, 0x04}), {{0xC0, 0x04}}},
        {"escape before a plain byte stores it as it is",
         {0x01, 0x10, 0x20, 0x62, 0x24, 0x04},
         {{0x20}}},
    };
    for (const Case& c : cases) {
        Stream s;
        s.Feed(c.input);
        EXPECT_EQ(s.frames, c.frames) << c.name;
    }
}

TEST(FrameParse, OversizeInputIsDroppedWithoutOverrun)
{
    // A frame that grows to maxLength - 2 bytes is dropped; the byte that
    // finds the buffer full starts a new collection.
    for (unsigned int maxLength : {3u, 16u, 1024u}) {
        // The eight spare bytes behind the claimed length reveal a write past it.
        std::vector<char> dst(maxLength + 8, 0x5A);
        unsigned int dstLength = 0;
        RxFrameState st;
        Bytes input{0x01};
        // Exactly maxLength - 2 data bytes follow the start byte: 1, 14 and 1022 bytes for the
        // three sizes.
        input.insert(input.end(), maxLength - 2, 0x22);
        unsigned int left = static_cast<unsigned int>(input.size());
        EXPECT_FALSE(BuildRxFrame(dst.data(), dstLength,
                                  reinterpret_cast<const char*>(input.data()), left, maxLength,
                                  st));
        EXPECT_EQ(dstLength, maxLength - 2) << maxLength;
        // This byte finds the buffer full, so it lands at index 0 and the length becomes 1.
        const Bytes one{0x33};
        left = 1;
        BuildRxFrame(dst.data(), dstLength, reinterpret_cast<const char*>(one.data()), left,
                     maxLength, st);
        EXPECT_EQ(dstLength, 1u) << maxLength;
        EXPECT_EQ(dst[0], 0x33);
        for (size_t i = maxLength; i < dst.size(); ++i)
            ASSERT_EQ(dst[i], 0x5A) << "wrote past maxLength " << maxLength;
    }

    // A long stream without any start byte never grows past the 1024-byte
    // limit, whatever maxLength the caller claims.
    std::vector<char> dst(KX_MAX_MESSAGE_LENGTH + 64, 0x5A);
    unsigned int dstLength = 0;
    RxFrameState st;
    // The claimed 100000 is far more than the real buffer holds, so only the parser's own limit
    // keeps the flood inside it.
    Bytes flood(5000, 0x22);
    unsigned int left = static_cast<unsigned int>(flood.size());
    EXPECT_FALSE(BuildRxFrame(dst.data(), dstLength, reinterpret_cast<const char*>(flood.data()),
                              left, 100000, st));
    EXPECT_EQ(left, 0u);
    EXPECT_LE(dstLength, KX_MAX_MESSAGE_LENGTH - 2);
    for (size_t i = KX_MAX_MESSAGE_LENGTH; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], 0x5A);

    // A dstLength beyond the buffer from a confused caller restarts the frame.
    dstLength = 50000;
    // The state left over from the flood is reused on purpose; the start byte must be enough to
    // recover.
    const Bytes frame = RefFrame({0xA0});
    left = static_cast<unsigned int>(frame.size());
    EXPECT_TRUE(BuildRxFrame(dst.data(), dstLength, reinterpret_cast<const char*>(frame.data()),
                             left, KX_MAX_MESSAGE_LENGTH, st));
}

TEST(FrameParse, UnusableBuffersConsumeNothing)
{
    char dst[8];
    unsigned int dstLength = 0;
    RxFrameState st;
    const Bytes frame = RefFrame({0xA0});
    unsigned int left = static_cast<unsigned int>(frame.size());
    // A limit of 2 leaves no room for a code beside the two CRC bytes, so the call is refused.
    EXPECT_FALSE(
        BuildRxFrame(dst, dstLength, reinterpret_cast<const char*>(frame.data()), left, 2, st));
    // Nothing is taken on refusal, so a caller that loops until left reaches zero would never
    // finish.
    EXPECT_EQ(left, frame.size());
    EXPECT_FALSE(
        BuildRxFrame(nullptr, dstLength, reinterpret_cast<const char*>(frame.data()), left, 8, st));
    EXPECT_FALSE(BuildRxFrame(dst, dstLength, nullptr, left, 8, st));
    EXPECT_EQ(left, frame.size());
}

TEST(FrameParse, EscapeStateBelongsToOneStream)
{
    // Stream A stops right after an escape byte; stream B's start byte must
    // still start a frame, and A's next byte must still be taken as data.
    const Bytes msgA{0xC1, 0x10, 0x22};
    const Bytes frameA = RefFrame(msgA); // 01 C1 10 10 22 crc.. 04
    // If the pending escape were shared, b would take its start byte as data, and a would then
    // read its second 0x10 as a new escape instead of as the data byte.
    Stream a, b;
    a.Feed(Bytes(frameA.begin(), frameA.begin() + 3)); // ends with the escape byte
    b.Feed(RefFrame({0xA0}));
    a.Feed(Bytes(frameA.begin() + 3, frameA.end()));
    ASSERT_EQ(b.frames.size(), 1u);
    EXPECT_EQ(b.frames[0], (Bytes{0xA0}));
    ASSERT_EQ(a.frames.size(), 1u);
    EXPECT_EQ(a.frames[0], msgA);
}
