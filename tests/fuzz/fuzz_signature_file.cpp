// Lighthead signature file reader fed arbitrary documents; whatever it
// accepts is written out and read back to the same record.
//
// fuzz-sources: KxLibCommon/src/signature/DIDLightheadXMLReader.cpp KxLibCommon/src/signature/DIDLightheadXMLWriter.cpp
// fuzz-sources: KxLibCommon/src/signature/DIDLightheadFormat.cpp KxLibCommon/src/signature/EepromSignature.cpp
// fuzz-qt: Core

#include <QBuffer>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "signature/DIDLightheadXMLReader.h"
#include "signature/DIDLightheadXMLWriter.h"

using namespace kxlib;
using kxfuzz::Check;

namespace {

// Parses a document into the record with a fresh reader and returns the reader's verdict. It
// serves both the raw fuzz input and the text written back, so both passes take the same path.
bool Read(const QByteArray& document, CDIDLightheadFormat& record)
{
    // QBuffer needs a pointer to a non-const array, so it works on a local copy. The copy is
    // declared first and so outlives the buffer.
    QByteArray copy(document);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    CDIDLightheadXMLReader reader(&record);
    return reader.Read(buffer);
}

// Texts an XML document carries unchanged: printable ASCII only (line
// breaks are normalised and control characters cannot be written).
bool Plain(const std::string& text)
{
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (ch < 0x20 || ch > 0x7E)
            return false;
    }
    return true;
}

// Numbers are written with six significant digits.
bool Near(double a, double b)
{
    // Rounding 1.000005 to six digits shifts it by up to 5e-6, while the allowance near 1 is about
    // 2e-5. The tiny absolute term lets a value around 1e-300 come back as zero.
    return std::fabs(a - b) <= 1e-5 * (std::fabs(a) + std::fabs(b)) + 1e-300;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDIDLightheadFormat record;
    if (!Read(kxfuzz::Bytes(data, size), record))
        return 0;

    Check(record.circuits.size() <= size_t(CDIDLightheadFormat::MAX_CIRCUITS));
    bool plain = Plain(record.vendor) && Plain(record.model) && Plain(record.serial_number);
    int channel = 0;
    for (const CLightheadLEDData& c : record.circuits) {
        // Circuits must take up channels without gaps or overlap: joined counts of 2, 1 and 3
        // require first channels 0, 2 and 3.
        Check(c.first_channel == channel);
        for (int n : {c.joined_channel_count, c.serial_count, c.parallel_count})
            Check(n >= 0 && n <= CDIDLightheadFormat::MAX_COUNT);
        for (double v :
             {c.led_wavelength, c.led_uf, c.led_rf, c.led_max_dc_current, c.led_max_pulse_current,
              c.led_max_dc_power, c.led_rc_thermal, c.led_max_on_time})
            Check(std::isfinite(v));
        plain = plain && Plain(c.description);
        channel += c.joined_channel_count;
    }

    QByteArray written;
    {
        QBuffer out(&written);
        out.open(QIODevice::WriteOnly);
        CDIDLightheadXMLWriter writer(&record);
        // Writing must succeed for any accepted record, even one whose texts are not plain.
        Check(writer.Write(out));
    }
    CDIDLightheadFormat again;
    const bool reread = Read(written, again);
    // The second read runs before this test, so the reader also meets rewritten text that is not
    // plain. Only for plain texts must the result match.
    if (!plain)
        return 0;
    Check(reread);
    Check(again.vendor == record.vendor && again.model == record.model
          && again.serial_number == record.serial_number);
    Check(again.circuits.size() == record.circuits.size());
    for (size_t i = 0; i < record.circuits.size(); ++i) {
        const CLightheadLEDData& a = record.circuits[i];
        const CLightheadLEDData& b = again.circuits[i];
        Check(a.description == b.description && a.user_data == b.user_data
              && a.joined_channel_count == b.joined_channel_count
              && a.serial_count == b.serial_count && a.parallel_count == b.parallel_count
              && a.led_type_id == b.led_type_id && a.first_channel == b.first_channel);
        Check(Near(a.led_wavelength, b.led_wavelength) && Near(a.led_uf, b.led_uf)
              && Near(a.led_rf, b.led_rf) && Near(a.led_max_dc_current, b.led_max_dc_current)
              && Near(a.led_max_pulse_current, b.led_max_pulse_current)
              && Near(a.led_max_dc_power, b.led_max_dc_power)
              && Near(a.led_rc_thermal, b.led_rc_thermal)
              && Near(a.led_max_on_time, b.led_max_on_time));
    }
    return 0;
}
