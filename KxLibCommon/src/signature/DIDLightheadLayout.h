#ifndef KXLIB_DIDLIGHTHEADLAYOUT_H
#define KXLIB_DIDLIGHTHEADLAYOUT_H

// Where the digital lighthead ID record lies in the pages of a lighthead
// EEPROM image, and how its numbers are scaled. The record's conversion to
// and from the pages and the signature editor, which rewrites single fields
// of an image, both take the layout from here, so they cannot disagree about
// a byte.

#include <cmath>

namespace kxlib {
namespace didlayout {

// `size` bytes of a page from `offset`; a number is stored big-endian.
struct Field
{
    int offset;
    int size;

    // Largest number the field holds (fields of up to 2 bytes).
    constexpr unsigned int Maximum() const { return (1u << (8 * size)) - 1u; }
};

// A number field that stores a record value in steps of `scale`.
struct ScaledField
{
    Field field;
    double scale; // record value of one step
};

// Every byte of a page but the CRC that closes it.
constexpr Field kPageData{0, 31};

// Page 0: the header, which begins with the tag and holds the number of
// circuits stored.
constexpr int kHeaderPage = 0;
constexpr char kHeaderTag[] = "LDID";
constexpr Field kCircuitCount{6, 1};

// Pages 1-3: the texts, each filling the page data up to its first zero byte.
constexpr int kVendorPage = 1;
constexpr int kModelPage = 2;
constexpr int kSerialNumberPage = 3;

// Every further page is one circuit.
constexpr int kFirstCircuitPage = 4;
constexpr Field kJoinedCount{0, 1};
constexpr Field kSerialCount{1, 1};
constexpr Field kParallelCount{2, 1};
constexpr ScaledField kMaxDcCurrent{{3, 2}, 0.001};    // A
constexpr ScaledField kMaxPulseCurrent{{5, 2}, 0.001}; // A
constexpr ScaledField kMaxDcPower{{7, 2}, 0.001};      // W
constexpr ScaledField kRcThermal{{9, 2}, 0.00001};     // s
constexpr ScaledField kMaxOnTime{{11, 2}, 0.00001};    // s
// Byte 13 is reserved.
constexpr ScaledField kUf{{14, 2}, 0.01}; // V
constexpr ScaledField kRf{{16, 2}, 0.01}; // ohm
constexpr Field kTypeId{18, 2};
constexpr Field kWavelength{20, 1}; // integer part of the value, units of 10 nm
constexpr Field kUserData{21, 2};
constexpr Field kDescription{23, 8}; // text up to its first zero byte

// The steps a scaled field stores for a record value: trunc(value / scale +
// 0.5). Whether they fit the field is the caller's check.
inline double StoredSteps(double value, const ScaledField& scaled)
{
    return std::trunc(value / scaled.scale + 0.5);
}

} // namespace didlayout
} // namespace kxlib

#endif
