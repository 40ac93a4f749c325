// Small helpers shared by the fuzz targets.
#ifndef KXFUZZ_FUZZSUPPORT_H
#define KXFUZZ_FUZZSUPPORT_H

#include <QByteArray>
#include <QList>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kxfuzz {

// Stops the run with a crash the fuzzer reports, keeping the input.
inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

inline bool FiniteOrZero(double value)
{
    return std::isfinite(value);
}

// The fuzzer's bytes as a byte array (a deep copy, so the library never
// reads the fuzzer's buffer beyond its end without the sanitizer noticing).
inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// Lines as a device sends them: split at CR or LF.
inline QList<QByteArray> Lines(const QByteArray& text)
{
    QList<QByteArray> lines;
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == '\r' || text.at(i) == '\n') {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

} // namespace kxfuzz

#endif
