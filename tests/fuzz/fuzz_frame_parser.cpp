// Receive parser of the binary frame codec, fed arbitrary bytes in arbitrary
// chunks, plus the builders' output fed back through it.
//
// fuzz-sources: KxLibCommon/src/frame/CKxUtils.cpp

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/CKxUtils.h"

using namespace kxlib;

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// A completed frame holds a message and its matching CRC, within the buffer.
void CheckCompleted(const char* dst, unsigned int length, unsigned int capacity)
{
    Check(length >= 3 && length <= capacity - 2);
    const unsigned int crc = static_cast<unsigned char>(dst[length - 2])
                             | (static_cast<unsigned char>(dst[length - 1]) << 8);
    Check(crc == static_cast<unsigned int>(CalculateCrc(dst, length - 2)));
}

// Parses a whole wire form in one stream; returns the first message found.
bool ParseOne(const std::vector<char>& wire, std::vector<char>& message)
{
    std::vector<char> dst(KX_MAX_MESSAGE_LENGTH);
    unsigned int length = 0;
    unsigned int left = static_cast<unsigned int>(wire.size());
    RxFrameState state;
    if (!BuildRxFrame(dst.data(), length, wire.data(), left, KX_MAX_MESSAGE_LENGTH, state))
        return false;
    CheckCompleted(dst.data(), length, KX_MAX_MESSAGE_LENGTH);
    message.assign(dst.begin(), dst.begin() + length - 2);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Byte 0: buffer capacity; byte 1: chunk size of the feed. The rest is
    // what arrived on the line.
    const unsigned int requested = data[0] == 0 ? 1024u : data[0] < 8 ? data[0] : data[0] * 8u;
    const unsigned int capacity =
        requested > KX_MAX_MESSAGE_LENGTH ? KX_MAX_MESSAGE_LENGTH : requested;
    const size_t chunk = 1 + data[1] % 97;
    const char* src = reinterpret_cast<const char*>(data + 2);
    size_t remaining = size - 2;

    // Exactly the capacity on the heap, so any overrun is caught.
    std::vector<char> dst(capacity ? capacity : 1);
    unsigned int length = 0;
    RxFrameState state;
    while (remaining > 0) {
        const size_t take = remaining < chunk ? remaining : chunk;
        unsigned int left = static_cast<unsigned int>(take);
        const bool done = BuildRxFrame(dst.data(), length, src, left, requested, state);
        Check(left <= take);
        if (capacity < 3) {
            Check(!done && left == take);
            break;
        }
        if (done) {
            CheckCompleted(dst.data(), length, capacity);
            // The message framed again comes back unchanged.
            std::vector<char> wire(KX_MAX_FRAME_LENGTH);
            std::vector<char> message(dst.begin(), dst.begin() + length - 2);
            const int n = GenerateResponseCmd(static_cast<T_COMMANDS>(0xC1),
                                              static_cast<unsigned int>(message.size() - 1),
                                              message.data() + 1, wire.data());
            if (static_cast<unsigned char>(message[0]) == 0xC1) {
                wire.resize(static_cast<size_t>(n));
                std::vector<char> again;
                Check(n > 0 && ParseOne(wire, again) && again == message);
            }
            length = 0;
        }
        src += take - left;
        remaining -= take - left;
    }

    // Builders: whatever they produce parses back to a message of the same
    // command code, and they never exceed the wire limit.
    std::vector<char> out(KX_MAX_FRAME_LENGTH);
    unsigned int fieldLength = 0;
    std::memcpy(&fieldLength, data, size < 4 ? size : 4);
    const unsigned char code = data[size - 1];
    const size_t have = size - 2;
    const unsigned int dataLength = fieldLength % (have + 1);
    std::vector<char> payload(static_cast<size_t>(dataLength) + 48, 0x10);
    std::memcpy(payload.data(), data + 2, dataLength < have ? dataLength : have);
    const unsigned char identity[8] = {0x01, 0x04, 0x10, 0x20, 0x01, 0x04, 0x10, 0x20};
    const int built =
        GenerateRequestCmd(static_cast<T_COMMANDS>(code), (code & 1) ? identity : nullptr,
                           fieldLength, dataLength, payload.data(), out.data());
    Check(built >= 0 && built <= static_cast<int>(KX_MAX_FRAME_LENGTH));
    if (built > 0) {
        out.resize(static_cast<size_t>(built));
        std::vector<char> message;
        // Messages of 1021 bytes and more do not fit the receive buffer.
        if (ParseOne(out, message))
            Check(!message.empty() && static_cast<unsigned char>(message[0]) == code);
    }
    return 0;
}
