/*
 * Reads and writes numbers at byte offsets of the device memory image. The bytes helpers fix the
 * byte order by shifting, and the image accessors check the range with Fits before using them.
 * Signed and float setters reduce to SetU32, so that one check covers them all.
 */
#include "families/binary/DRAVxImage.h"

#include <cstring>

namespace kxlib {

namespace bytes {

uint32_t LeU32(const unsigned char* p)
{
    // Each byte is widened before its shift, since a promoted int could overflow at p[3] << 24.
    // Bytes 78 56 34 12 give 0x12345678.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutLeU32(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

uint32_t BeU32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void PutBeU32(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

float LeF32(const unsigned char* p)
{
    const uint32_t bits = LeU32(p);
    float value;
    // Copying the bits avoids the undefined behaviour of reading an integer through a float
    // pointer.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t F32Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace bytes

uint32_t CDRAVxImage::U32(unsigned int address) const
{
    // The last address that yields a value is 608; from 609 on, four bytes no longer fit in 612.
    return Fits(address, 4) ? bytes::LeU32(&m_bytes[address]) : 0;
}

int32_t CDRAVxImage::I32(unsigned int address) const
{
    return static_cast<int32_t>(U32(address));
}

float CDRAVxImage::F32(unsigned int address) const
{
    return Fits(address, 4) ? bytes::LeF32(&m_bytes[address]) : 0.0f;
}

void CDRAVxImage::SetU32(unsigned int address, uint32_t value)
{
    if (Fits(address, 4))
        bytes::PutLeU32(&m_bytes[address], value);
}

void CDRAVxImage::SetI32(unsigned int address, int32_t value)
{
    SetU32(address, static_cast<uint32_t>(value));
}

void CDRAVxImage::SetF32(unsigned int address, float value)
{
    SetU32(address, bytes::F32Bits(value));
}

bool CDRAVxImage::CopyIn(unsigned int address, const QByteArray& data)
{
    const unsigned int length = static_cast<unsigned int>(data.size());
    if (!Fits(address, length))
        return false;
    // Zero bytes at address 612 pass Fits, but m_bytes[612] would be an invalid index, so an empty
    // copy must skip this.
    if (length > 0)
        std::memcpy(&m_bytes[address], data.constData(), length);
    return true;
}

QByteArray CDRAVxImage::Slice(unsigned int address, unsigned int length) const
{
    if (!Fits(address, length))
        return QByteArray();
    // Pointer arithmetic from data() is used because an empty slice at address 612 is allowed, and
    // an index there would not be.
    return QByteArray(reinterpret_cast<const char*>(m_bytes.data()) + address, int(length));
}

} // namespace kxlib
