/*
 * Builds request frames and judges answers for the binary family. The request builders all go
 * through Request, which hands code, address and data to GenerateRequestCmd and returns an empty
 * array when no frame results. The answer checks work on a message made of a code byte, a
 * little-endian u32 and, for reads, the data.
 */
#include "families/binary/DRAVxFrames.h"

#include <vector>

#include "families/binary/DRAVxImage.h"
#include "frame/CKxUtils.h"

namespace kxlib {
namespace dravx {

namespace {

QByteArray Request(T_COMMANDS code, const unsigned char* identity, unsigned int address,
                   unsigned int length, const char* data)
{
    // The generator is told no buffer size, so the buffer is allocated at KX_MAX_FRAME_LENGTH up
    // front.
    std::vector<char> out(KX_MAX_FRAME_LENGTH);
    const int n = GenerateRequestCmd(code, identity, address, length, data, out.data());
    return n > 0 ? QByteArray(out.data(), n) : QByteArray();
}

} // namespace

QByteArray ReadRequest(unsigned int address, unsigned int length)
{
    return Request(CMD_READ, nullptr, address, length, nullptr);
}

QByteArray WriteRequest(unsigned int address, const QByteArray& data)
{
    return Request(CMD_WRITE, nullptr, address, static_cast<unsigned int>(data.size()),
                   data.constData());
}

QByteArray SaveRequest()
{
    return Request(CMD_SAVE, nullptr, 0, 0, nullptr);
}

QByteArray TriggerRequest(int trigger, int triggerCount)
{
    // Trigger 2 of 4 sets only the third word, bytes 8 to 11, to 01 00 00 00. An index outside the
    // controller's inputs still gives a frame, with all flags zero.
    unsigned char flags[16] = {};
    for (int k = 0; k < 4; ++k)
        bytes::PutLeU32(flags + 4 * k, (k == trigger && k < triggerCount) ? 1u : 0u);
    return Request(CMD_TRIGGER, nullptr, 0, sizeof flags, reinterpret_cast<const char*>(flags));
}

QByteArray SetNetworkRequest(const unsigned char* identity, const QByteArray& block)
{
    return Request(CMD_SET_NETWORK, identity, 0, static_cast<unsigned int>(block.size()),
                   block.constData());
}

QByteArray SetNetworkAnswer()
{
    unsigned char one[4];
    bytes::PutLeU32(one, 1);
    std::vector<char> out(KX_MAX_FRAME_LENGTH);
    const int n = GenerateResponseCmd(RSP_SET_NETWORK, sizeof one,
                                      reinterpret_cast<const char*>(one), out.data());
    return n > 0 ? QByteArray(out.data(), n) : QByteArray();
}

bool ParseReadAnswer(const QByteArray& message, QByteArray& data)
{
    if (message.size() < 5)
        return false;
    // The cast matters where char is signed: 0xC0 would otherwise compare as a negative number.
    const unsigned char code = static_cast<unsigned char>(message.at(0));
    if (code != RSP_READ && code != RSP_WRITE)
        return false;
    const uint32_t announced =
        bytes::LeU32(reinterpret_cast<const unsigned char*>(message.constData()) + 1);
    // Either code may come with either length, so the size of data is what tells the two blocks
    // apart.
    if (announced != CDRAVxImage::kParamLength && announced != CDRAVxImage::kStatusLength)
        return false;
    // The size test above keeps this subtraction from going negative. A 240-byte block needs a
    // message of exactly 245 bytes; on any mismatch data is left as it was.
    if (uint32_t(message.size() - 5) != announced)
        return false;
    data = message.mid(5);
    return true;
}

bool IsAcknowledge(const QByteArray& message, unsigned char code)
{
    return message.size() == 5 && static_cast<unsigned char>(message.at(0)) == code
           && bytes::LeU32(reinterpret_cast<const unsigned char*>(message.constData()) + 1) == 1;
}

} // namespace dravx
} // namespace kxlib
