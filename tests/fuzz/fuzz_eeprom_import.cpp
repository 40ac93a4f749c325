// Lighthead EEPROM pages, as read from a controller, imported into the
// lighthead record; a record that was imported exports and imports again
// to the same circuits.
//
// fuzz-sources: KxLibCommon/src/signature/DIDLightheadFormat.cpp KxLibCommon/src/signature/EepromSignature.cpp
// fuzz-qt: Core

#include <cmath>
#include <cstddef>
#include <cstdint>

#include <QString>

#include "FuzzSupport.h"
#include "signature/DIDLightheadFormat.h"
#include "signature/EepromSignature.h"

using namespace kxlib;
using kxfuzz::Check;

namespace {

// The tolerance grows with the values: two readings near 1000 may differ by about 2e-6. The fixed
// 1e-12 keeps the test usable around zero, where the relative part vanishes. A NaN on either side
// gives false.
bool Near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * (std::fabs(a) + std::fabs(b)) + 1e-12;
}

// Holds for a record imported from a full image; pages is the page count of the whole signature,
// not the number that arrived.
void CheckRecord(const CDIDLightheadFormat& rec, int pages)
{
    Check(rec.circuits.size() <= size_t(CDIDLightheadFormat::MAX_CIRCUITS));
    // At most one circuit for each page after the first four: 16 pages allow 12 circuits, and 4
    // pages or fewer allow none.
    Check(int(rec.circuits.size()) <= (pages > 4 ? pages - 4 : 0));
    // Circuits must occupy channels without gaps or overlap: joined counts of 2, 1 and 3 require
    // first channels 0, 2 and 3.
    int channel = 0;
    for (const CLightheadLEDData& c : rec.circuits) {
        Check(c.first_channel == channel);
        for (int n : {c.joined_channel_count, c.serial_count, c.parallel_count})
            Check(n >= 1 && n <= CDIDLightheadFormat::MAX_COUNT);
        for (double v :
             {c.led_wavelength, c.led_uf, c.led_rf, c.led_max_dc_current, c.led_max_pulse_current,
              c.led_max_dc_power, c.led_rc_thermal, c.led_max_on_time})
            Check(std::isfinite(v) && v >= 0.0);
        // Stricter than the loop above, which lets zero through.
        Check(c.led_rf > 0.0);
        // Counted in UTF-16 units after decoding, so the UTF-8 string itself may hold more than 8
        // bytes.
        Check(QString::fromStdString(c.description).size() <= 8);
        channel += c.joined_channel_count;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Byte 0: the family (and whether the page CRCs are made right); byte
    // 1: how many pages arrive (a partial read leaves the image not full).
    static const EepromFamily families[] = {EF_4_PAGES, EF_16_PAGES, EF_80_PAGES, EF_NONE};
    const EepromFamily family = families[data[0] & 3];
    const QByteArray input = kxfuzz::Bytes(data + 2, size - 2);

    CEepromSignature signature;
    QByteArray id(EEPROM_ID_SIZE, '\0');
    id[0] = char(family);
    // Input shorter than 7 bytes is padded with zeros, so the id keeps its full size.
    id.replace(1, 7, input.left(7).leftJustified(7, '\0'));
    signature.SetId(id);
    const int pages = signature.GetPagesCount();
    const int pageSize = CEepromSignature::GetPagesSize();
    // The modulus is pages + 1 so that zero pages and all pages are both reachable, and a count of
    // 0 does not divide by zero. With 16 pages, a byte of 20 gives 3.
    const int arrived = (data[1] == 0xFF) ? pages : data[1] % (pages + 1);
    for (int i = 0; i < arrived; ++i) {
        // Past the end of the input mid() returns a short or empty array, so pages of the wrong
        // size reach SetPage unless bit 2 pads them.
        QByteArray page = input.mid(7 + i * pageSize, pageSize);
        if (data[0] & 4)
            page = page.leftJustified(pageSize, '\0');
        signature.SetPage(i, page);
    }
    // Has to follow the loop, so that the CRCs cover the pages just set.
    if (data[0] & 8)
        signature.CalcAllCRC();

    CDIDLightheadFormat record;
    // A marker that shows whether an import from an incomplete image touched the record.
    record.vendor = "untouched";
    const bool full = signature.ArePagesFull();
    record.ImportSignatureData(signature);
    if (!full) {
        Check(record.vendor == "untouched" && record.circuits.empty());
        return 0;
    }
    CheckRecord(record, pages);

    CEepromSignature again;
    again.Create(family);
    if (!again.ArePagesFull())
        return 0;
    // Exporting from a copy keeps the imported record as the reference for the comparisons below.
    CDIDLightheadFormat copy = record;
    Check(copy.ExportSignatureData(again));
    CDIDLightheadFormat reread;
    reread.ImportSignatureData(again);
    Check(reread.circuits.size() == record.circuits.size() && reread.vendor == record.vendor
          && reread.model == record.model && reread.serial_number == record.serial_number);
    // The sizes were found equal above, so i is valid in both lists.
    for (size_t i = 0; i < record.circuits.size(); ++i) {
        const CLightheadLEDData& a = record.circuits[i];
        const CLightheadLEDData& b = reread.circuits[i];
        Check(a.joined_channel_count == b.joined_channel_count && a.serial_count == b.serial_count
              && a.parallel_count == b.parallel_count && a.led_type_id == b.led_type_id
              && a.user_data == b.user_data && a.first_channel == b.first_channel
              && a.description == b.description);
        Check(Near(a.led_uf, b.led_uf) && Near(a.led_rf, b.led_rf)
              && Near(a.led_max_dc_current, b.led_max_dc_current)
              && Near(a.led_max_pulse_current, b.led_max_pulse_current)
              && Near(a.led_max_dc_power, b.led_max_dc_power)
              && Near(a.led_rc_thermal, b.led_rc_thermal)
              && Near(a.led_max_on_time, b.led_max_on_time)
              && Near(a.led_wavelength, b.led_wavelength));
    }
    return 0;
}
