#ifndef KXLIB_REPLYFIELDS_H
#define KXLIB_REPLYFIELDS_H

#include <QString>

#include <cmath>

namespace kxlib {
namespace family {

// Checks shared by the line parsers of the text protocols. Header only, so
// that a parser stays a file of its own that a test can build alone.

// Whether a reply line (without its line ends) holds printable ASCII only;
// any other byte is noise picked up on the way, and no value of such a line
// can be trusted.
inline bool IsPrintableLine(const QString& line)
{
    for (QChar c : line) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// A decimal reading: a finite number in single precision, white space around
// it allowed. False for text that is no number, "nan", "inf" and values
// beyond single precision.
inline bool ReadDecimal(const QString& text, double& value)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = static_cast<double>(v);
    return true;
}

} // namespace family
} // namespace kxlib

#endif
