#ifndef KXTEST_LITTLEENDIAN_H
#define KXTEST_LITTLEENDIAN_H

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace kxtest {

// The 32-bit little-endian word at `offset` of a device memory image, read
// byte by byte independently of the library's codec.
inline uint32_t Le(const QByteArray& b, int offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b.at(offset + i));
    return v;
}

// The same word taken as a single-precision float.
inline float LeFloat(const QByteArray& b, int offset)
{
    const uint32_t bits = Le(b, offset);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace kxtest

#endif
