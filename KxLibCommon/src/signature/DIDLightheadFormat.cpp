/*
 * Translates the lighthead ID record to and from EEPROM pages, using the shared layout table for
 * each offset and scale. Import requires a full image, then decodes the header, the three text
 * pages and one page per circuit, replacing the record's contents. Export works in the opposite
 * direction on a private set of pages and copies them into the image only after every stored
 * circuit has been encoded. Small helpers do the field work; those for counts and scaled values
 * check the range before writing, since the plain number writer keeps just the low bytes.
 */
#include "signature/DIDLightheadFormat.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <cmath>
#include <cstdint>

#include "signature/DIDLightheadLayout.h"
#include "signature/EepromSignature.h"

namespace kxlib {

using namespace didlayout;

namespace {

// The big-endian number of a numeric field.
unsigned int ReadNumber(const QByteArray& page, const Field& field)
{
    // The first byte is the most significant: 01 2C reads as 300.
    unsigned int value = 0;
    for (int k = 0; k < field.size; ++k)
        value = (value << 8) | static_cast<unsigned char>(page.at(field.offset + k));
    return value;
}

void WriteNumber(QByteArray& page, const Field& field, unsigned int value)
{
    // Filled from the last byte backwards. Bits beyond the field are dropped without notice, so
    // callers must make sure that the value fits.
    for (int k = field.size - 1; k >= 0; --k) {
        page[field.offset + k] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

// Text of a text field: the bytes up to the first zero byte.
std::string ReadText(const QByteArray& page, const Field& field)
{
    // A text that fills the whole field has no zero byte and is taken at full length. Page bytes
    // are Latin-1 while the record's strings are UTF-8, so a byte above 0x7F becomes two in the
    // record.
    const QByteArray area = page.mid(field.offset, field.size);
    const int end = area.indexOf('\0');
    return QString::fromLatin1(end < 0 ? area : area.left(end)).toStdString();
}

void WriteText(QByteArray& page, const Field& field, const std::string& text)
{
    // Cut after the conversion to Latin-1, so the limit counts stored bytes, not UTF-8 bytes. No
    // terminator is written: a shorter text ends properly only because the page was zero-filled
    // beforehand.
    const QByteArray bytes = QString::fromStdString(text).toLatin1().left(field.size);
    for (int k = 0; k < bytes.size(); ++k)
        page[field.offset + k] = bytes.at(k);
}

// Stores a count; false when it does not fit the field.
bool PutCount(QByteArray& page, const Field& field, long long value)
{
    // Compared as a wide signed number before the cast, so that neither -1 nor 256 can wrap into a
    // plausible one-byte count.
    if (value < 0 || value > static_cast<long long>(field.Maximum()))
        return false;
    WriteNumber(page, field, static_cast<unsigned int>(value));
    return true;
}

// Stores a scaled value. False when its steps do not fit the field (NaN,
// negative, above the field maximum): wrapping them would store a different
// limit than the record holds.
bool PutScaled(QByteArray& page, const ScaledField& scaled, double value)
{
    // Rounds to the nearest step, which lets imported values survive a later export: 0.29 / 0.01
    // comes out slightly below 29 in floating point, and the added half step still gives 29.
    const double steps = StoredSteps(value, scaled);
    // Written as a negated range test because comparisons with NaN are false; testing for "below
    // or above" would let NaN through to the cast.
    if (!(steps >= 0.0 && steps <= static_cast<double>(scaled.field.Maximum())))
        return false;
    WriteNumber(page, scaled.field, static_cast<unsigned int>(steps));
    return true;
}

double ReadScaled(const QByteArray& page, const ScaledField& scaled)
{
    return ReadNumber(page, scaled.field) * scaled.scale;
}

// Encodes one circuit page; false when a number does not fit.
bool EncodeCircuit(const CLightheadLEDData& c, QByteArray& page)
{
    // Stops at the first value that does not fit, leaving the page partly written. The caller must
    // then discard the page.
    if (!(PutCount(page, kJoinedCount, c.joined_channel_count)
          && PutCount(page, kSerialCount, c.serial_count)
          && PutCount(page, kParallelCount, c.parallel_count)
          && PutScaled(page, kMaxDcCurrent, c.led_max_dc_current)
          && PutScaled(page, kMaxPulseCurrent, c.led_max_pulse_current)
          && PutScaled(page, kMaxDcPower, c.led_max_dc_power)
          && PutScaled(page, kRcThermal, c.led_rc_thermal)
          && PutScaled(page, kMaxOnTime, c.led_max_on_time) && PutScaled(page, kUf, c.led_uf)
          && PutScaled(page, kRf, c.led_rf)))
        return false;
    // Type id and user data are 16-bit in the record and two bytes in the page, so they need no
    // range check.
    WriteNumber(page, kTypeId, c.led_type_id);
    // The wavelength byte holds the integer part of the value.
    const double wavelength = std::trunc(c.led_wavelength);
    // The fraction is lost: 62.5 is stored as 62 and reads back as 62.0. Values of 256 and more
    // are refused.
    if (!(wavelength >= 0.0 && wavelength <= static_cast<double>(kWavelength.Maximum())))
        return false;
    WriteNumber(page, kWavelength, static_cast<unsigned int>(wavelength));
    WriteNumber(page, kUserData, c.user_data);
    WriteText(page, kDescription, c.description);
    return true;
}

} // namespace

CDIDLightheadFormat::CDIDLightheadFormat()
{
    Reset();
}

void CDIDLightheadFormat::Reset()
{
    signature_valid = false;
    id_string.clear();
    vendor.clear();
    model.clear();
    serial_number.clear();
    circuits.clear();
}

void CDIDLightheadFormat::UpdateFirstChannels()
{
    // Counts of a record filled by hand are not bounded: saturate instead of
    // overflowing.
    long long sum = 0;
    // Joined counts of 2, 1 and 3 give first channels 0, 2 and 3. Clamping after each addition
    // keeps the sum within int, so the cast in the next round is exact.
    for (CLightheadLEDData& c : circuits) {
        c.first_channel = static_cast<int>(sum);
        sum += c.joined_channel_count;
        if (sum > INT_MAX)
            sum = INT_MAX;
        if (sum < INT_MIN)
            sum = INT_MIN;
    }
}

bool CDIDLightheadFormat::ImportSignatureData(const CEepromSignature& signature)
{
    // Has to come first, because the page pointers below are dereferenced without a check and the
    // record must stay unchanged on refusal.
    if (!signature.ArePagesFull())
        return false;

    const int pages = signature.GetPagesCount();
    id_string = signature.GetIdQ().toHex().toUpper().toStdString();

    const QByteArray& header = *signature.GetPageQ(kHeaderPage);
    // A missing tag does not stop the import: the record is still filled from whatever the pages
    // hold, and only the flag and the result tell the caller.
    signature_valid = header.startsWith(kHeaderTag);

    // The stored count is limited to the pages that exist. A count byte of 200 in a 16-page image
    // gives 12 circuits, as four pages precede them.
    int count = static_cast<int>(ReadNumber(header, kCircuitCount));
    const int room = pages - kFirstCircuitPage;
    if (count > room)
        count = room > 0 ? room : 0;

    vendor = ReadText(*signature.GetPageQ(kVendorPage), kPageData);
    model = ReadText(*signature.GetPageQ(kModelPage), kPageData);
    serial_number = ReadText(*signature.GetPageQ(kSerialNumberPage), kPageData);

    // Replaces the previous circuits, so nothing from an earlier import remains.
    circuits.assign(static_cast<size_t>(count), CLightheadLEDData());
    int channel = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray& page = *signature.GetPageQ(kFirstCircuitPage + i);
        CLightheadLEDData& c = circuits[static_cast<size_t>(i)];
        c.first_channel = channel;
        // A zero count cannot describe a circuit: it is read as one.
        const auto countOf = [&page](const Field& field) {
            const unsigned int n = ReadNumber(page, field);
            return n ? static_cast<int>(n) : 1;
        };
        // The corrected count is also what advances the channel below, so a circuit stored with 0
        // joined outputs still occupies one.
        c.joined_channel_count = countOf(kJoinedCount);
        c.serial_count = countOf(kSerialCount);
        c.parallel_count = countOf(kParallelCount);
        c.led_max_dc_current = ReadScaled(page, kMaxDcCurrent);
        c.led_max_pulse_current = ReadScaled(page, kMaxPulseCurrent);
        c.led_max_dc_power = ReadScaled(page, kMaxDcPower);
        c.led_rc_thermal = ReadScaled(page, kRcThermal);
        c.led_max_on_time = ReadScaled(page, kMaxOnTime);
        c.led_uf = ReadScaled(page, kUf);
        // A stored 0 is read as 1.0 ohm, so a resistance that rounds to 0 on export does not come
        // back as 0.
        c.led_rf = ReadNumber(page, kRf.field) ? ReadScaled(page, kRf) : 1.0;
        c.led_type_id = static_cast<unsigned short>(ReadNumber(page, kTypeId));
        c.led_wavelength = static_cast<double>(ReadNumber(page, kWavelength));
        c.user_data = static_cast<unsigned short>(ReadNumber(page, kUserData));
        c.description = ReadText(page, kDescription);
        // The same running sum as in UpdateFirstChannels. It needs no clamping here, since at most
        // 255 circuits of at most 255 outputs each are added.
        channel += c.joined_channel_count;
    }
    return signature_valid;
}

bool CDIDLightheadFormat::ExportSignatureData(CEepromSignature& signature)
{
    const int pageSize = CEepromSignature::GetPagesSize();
    // A full target keeps its page count; any other is planned as a 16-page image, which is
    // created only after encoding has succeeded.
    const int pages = signature.ArePagesFull() ? signature.GetPagesCount()
                                               : CEepromSignature::GetFamilyPagesCount(EF_16_PAGES);
    // Circuits beyond the room are left out without an error and their values are not checked. The
    // header receives the reduced count, so it agrees with the pages written.
    int count = static_cast<int>(circuits.size());
    const int room = pages - kFirstCircuitPage;
    if (count > room)
        count = room > 0 ? room : 0;

    // Encode every page before touching the target, so that a refusal
    // leaves it as it was.
    std::vector<QByteArray> encoded(static_cast<size_t>(pages), QByteArray(pageSize, '\0'));
    QByteArray& header = encoded[kHeaderPage];
    const QByteArray tag(kHeaderTag);
    // Overwrites as many bytes as the tag has, so the page keeps its size and the later field
    // offsets stay valid.
    header.replace(0, tag.size(), tag);
    WriteNumber(header, kCircuitCount, static_cast<unsigned int>(count));
    WriteText(encoded[kVendorPage], kPageData, vendor);
    WriteText(encoded[kModelPage], kPageData, model);
    WriteText(encoded[kSerialNumberPage], kPageData, serial_number);
    for (int i = 0; i < count; ++i) {
        // A refusal here loses only the local pages; neither the image nor signature_valid has
        // been changed yet.
        if (!EncodeCircuit(circuits[static_cast<size_t>(i)],
                           encoded[static_cast<size_t>(kFirstCircuitPage + i)]))
            return false;
    }

    if (!signature.ArePagesFull())
        signature.Create(EF_16_PAGES);
    // Replaces every page, including those past the last circuit, which become zeros. Nothing of
    // the old page contents is merged in.
    for (int p = 0; p < pages; ++p)
        signature.SetPage(p, encoded[static_cast<size_t>(p)]);
    // The encoded pages hold a zero in their closing CRC byte, so the CRCs have to be computed
    // after the last page is set.
    signature.CalcAllCRC();
    // The record now matches an image with the header tag. id_string is not refreshed here and
    // keeps the value it had.
    signature_valid = true;
    return true;
}

} // namespace kxlib
