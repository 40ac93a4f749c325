/*
 * Checks how a lighthead record is read from and written to an EEPROM image of 32-byte pages. Page
 * 0 holds the mark and the circuit count, pages 1 to 3 the texts, and each page from 4 on one
 * circuit. The import tests lay out images byte by byte with CImageBuilder, so they do not depend
 * on the export code; the export tests read raw bytes back with Get16. The last test sends a
 * record through both directions and allows only the losses that the field sizes and step widths
 * cause.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "signature/DIDLightheadFormat.h"
#include "signature/EepromSignature.h"

using kxlib::CDIDLightheadFormat;
using kxlib::CEepromSignature;
using kxlib::CLightheadLEDData;

namespace {

// A full 16-page image written byte by byte, as a lighthead would hold it.
class CImageBuilder
{
public:
    // The family decides how many pages the image has, and so how many circuits fit behind the
    // four leading pages.
    explicit CImageBuilder(kxlib::EepromFamily family = kxlib::EF_16_PAGES)
    {
        m_sig.Create(family);
    }

    // Writes page 0. Another magic makes an image whose header is not recognised. The count is one
    // byte, so 200 is stored as a negative char where char is signed, and the reader has to take
    // it as unsigned.
    CImageBuilder& Header(int circuits, const char* magic = "LDID")
    {
        QByteArray page(32, '\0');
        page.replace(0, 4, magic);
        page[6] = static_cast<char>(circuits);
        m_sig.SetPage(0, page);
        return *this;
    }

    // Pads the text with zeros to a full page. Longer text is cut to 32 bytes by the resize.
    CImageBuilder& Text(int page, const QByteArray& text)
    {
        QByteArray bytes(32, '\0');
        bytes.replace(0, text.size(), text);
        bytes.resize(32);
        m_sig.SetPage(page, bytes);
        return *this;
    }

    // Writes one circuit page with fixed electrical values; the counts and the resistance vary,
    // since the tests need zeros there. Currents and power are in steps of 0.001, times in steps
    // of 10 us, voltage and resistance in steps of 0.01. Byte 13 stays zero.
    CImageBuilder& Circuit(int index, unsigned char joined, unsigned char serial,
                           unsigned char parallel, unsigned int rf = 50)
    {
        QByteArray p(32, '\0');
        p[0] = static_cast<char>(joined);
        p[1] = static_cast<char>(serial);
        p[2] = static_cast<char>(parallel);
        Put16(p, 3, 1000); // 1.0 A DC
        Put16(p, 5, 5000); // 5.0 A pulse
        Put16(p, 7, 3000); // 3.0 W
        Put16(p, 9, 1000); // 0.01 s
        Put16(p, 11, 100); // 0.001 s
        Put16(p, 14, 300); // 3.0 V
        Put16(p, 16, rf);  // 0.5 ohm by default
        Put16(p, 18, 0xBEEF);
        p[20] = static_cast<char>(47);
        Put16(p, 21, 0x1234);
        // The description fills bytes 23 to 30, which leaves the last byte of the page outside it.
        p.replace(23, 8, "LEDS1234");
        p.resize(32);
        m_sig.SetPage(4 + index, p);
        return *this;
    }

    // Returns the image itself and not a copy, so a test can overwrite single pages after
    // building.
    CEepromSignature& Get() { return m_sig; }

private:
    // Two-byte fields are stored high byte first: 0x1234 at offset 21 puts 0x12 there and 0x34 at
    // 22.
    static void Put16(QByteArray& p, int offset, unsigned int v)
    {
        p[offset] = static_cast<char>(v >> 8);
        p[offset + 1] = static_cast<char>(v & 0xFF);
    }

    CEepromSignature m_sig;
};

// The electrical values lie between two storage steps, so a test can tell rounding from cutting
// off: 2.0006 A must become 2001 steps and not 2000. The first channel is not set here, because
// import works it out from the joined counts.
CLightheadLEDData MakeCircuit(const std::string& description, int joined)
{
    CLightheadLEDData c;
    c.description = description;
    c.user_data = 0xA55A;
    c.joined_channel_count = joined;
    c.serial_count = 2;
    c.parallel_count = 3;
    c.led_type_id = 4711;
    c.led_wavelength = 52.9;
    c.led_uf = 3.004;
    c.led_rf = 0.456;
    c.led_max_dc_current = 1.0004;
    c.led_max_pulse_current = 2.0006;
    c.led_max_dc_power = 3.1234;
    c.led_rc_thermal = 0.012345;
    c.led_max_on_time = 0.000994;
    return c;
}

unsigned int Get16(const CEepromSignature& sig, int page, int offset)
{
    // The page must exist, since the pointer is used without a check.
    const QByteArray& p = *sig.GetPageQ(page);
    // Without the unsigned casts a byte such as 0xA5 could be sign-extended where char is signed
    // and spoil the upper bits.
    return (static_cast<unsigned char>(p.at(offset)) << 8)
           | static_cast<unsigned char>(p.at(offset + 1));
}

} // namespace

TEST(DIDLightheadImport, ReadsHeaderTextsAndCircuits)
{
    CImageBuilder b;
    b.Header(1).Text(1, "Vendor A").Text(2, "Model B").Text(3, "SN-0001").Circuit(0, 2, 2, 3);
    QByteArray id = QByteArray::fromHex("23a1b2c3d4e5f601");
    CEepromSignature sig = b.Get();
    // All 16 pages are written again after the id is set, so the image is complete however SetId
    // treats the pages already there.
    sig.SetId(id);
    for (int p = 0; p < 16; ++p)
        sig.SetPage(p, *b.Get().GetPageQ(p));

    CDIDLightheadFormat rec;
    ASSERT_TRUE(rec.ImportSignatureData(sig));
    EXPECT_TRUE(rec.signature_valid);
    // The id comes back in upper case although it was given in lower case.
    EXPECT_EQ("23A1B2C3D4E5F601", rec.id_string);
    EXPECT_EQ("Vendor A", rec.vendor);
    EXPECT_EQ("Model B", rec.model);
    EXPECT_EQ("SN-0001", rec.serial_number);
    ASSERT_EQ(1u, rec.circuits.size());
    const CLightheadLEDData& c = rec.circuits[0];
    EXPECT_EQ(0, c.first_channel);
    EXPECT_EQ(2, c.joined_channel_count);
    EXPECT_EQ(2, c.serial_count);
    EXPECT_EQ(3, c.parallel_count);
    EXPECT_DOUBLE_EQ(1.0, c.led_max_dc_current);
    EXPECT_DOUBLE_EQ(5.0, c.led_max_pulse_current);
    EXPECT_DOUBLE_EQ(3.0, c.led_max_dc_power);
    EXPECT_DOUBLE_EQ(0.01, c.led_rc_thermal);
    EXPECT_DOUBLE_EQ(0.001, c.led_max_on_time);
    EXPECT_DOUBLE_EQ(3.0, c.led_uf);
    EXPECT_DOUBLE_EQ(0.5, c.led_rf);
    EXPECT_EQ(0xBEEF, c.led_type_id);
    EXPECT_DOUBLE_EQ(47.0, c.led_wavelength);
    EXPECT_EQ(0x1234, c.user_data);
    EXPECT_EQ("LEDS1234", c.description);
}

TEST(DIDLightheadImport, ImageNotFullIsRefusedAndRecordKept)
{
    CImageBuilder b;
    b.Header(1).Text(1, "Vendor").Circuit(0, 1, 1, 1);
    CEepromSignature sig;
    sig.SetId(QByteArray::fromHex("2300000000000000"));
    // Only pages 0 to 10 are set. The header, the vendor and the circuit are all present, so the
    // missing pages are the only reason to refuse.
    for (int p = 0; p < 11; ++p) // 5 of 16 pages missing
        sig.SetPage(p, *b.Get().GetPageQ(p));

    CDIDLightheadFormat rec;
    rec.vendor = "kept";
    rec.signature_valid = true;
    rec.circuits.push_back(MakeCircuit("old", 1));
    EXPECT_FALSE(rec.ImportSignatureData(sig));
    EXPECT_EQ("kept", rec.vendor);
    // Even the valid flag keeps its old value. A caller must go by the return value, not by the
    // flag, to learn that this import failed.
    EXPECT_TRUE(rec.signature_valid);
    ASSERT_EQ(1u, rec.circuits.size());
    EXPECT_EQ("old", rec.circuits[0].description);

    // An image that was never given a family or any page is refused in the same way.
    CEepromSignature empty;
    EXPECT_FALSE(rec.ImportSignatureData(empty));
    EXPECT_EQ("kept", rec.vendor);
}

TEST(DIDLightheadImport, CircuitCountIsLimitedByPages)
{
    // The limit is the page count minus the four leading pages: 16 gives 12, 4 gives 0 and 80
    // gives 76. A count byte above that is cut to the limit without failing the import.
    const struct
    {
        kxlib::EepromFamily family;
        int countByte;
        size_t circuits;
    } cases[] = {
        {kxlib::EF_16_PAGES, 200, 12}, {kxlib::EF_16_PAGES, 0, 0},    {kxlib::EF_16_PAGES, 12, 12},
        {kxlib::EF_4_PAGES, 255, 0},   {kxlib::EF_80_PAGES, 255, 76}, {kxlib::EF_80_PAGES, 3, 3},
    };
    for (const auto& c : cases) {
        CImageBuilder b(c.family);
        b.Header(c.countByte);
        CDIDLightheadFormat rec;
        EXPECT_TRUE(rec.ImportSignatureData(b.Get()));
        EXPECT_EQ(c.circuits, rec.circuits.size()) << c.family << " " << c.countByte;
    }
}

TEST(DIDLightheadImport, ZeroCountsAndResistanceReadAsSafeValues)
{
    CImageBuilder b;
    // Circuit 0 has zeros in its counts and its resistance; circuits 1 and 2 are ordinary, to show
    // what the replaced values do to the channels after them.
    b.Header(3).Circuit(0, 0, 0, 0, 0).Circuit(1, 1, 4, 5).Circuit(2, 3, 1, 1);
    CDIDLightheadFormat rec;
    ASSERT_TRUE(rec.ImportSignatureData(b.Get()));
    ASSERT_EQ(3u, rec.circuits.size());
    EXPECT_EQ(1, rec.circuits[0].joined_channel_count);
    EXPECT_EQ(1, rec.circuits[0].serial_count);
    EXPECT_EQ(1, rec.circuits[0].parallel_count);
    EXPECT_DOUBLE_EQ(1.0, rec.circuits[0].led_rf);
    EXPECT_EQ(0, rec.circuits[0].first_channel);
    // The running sum uses the corrected count: the stored 0 is read as 1, so the next circuit
    // starts at channel 1.
    EXPECT_EQ(1, rec.circuits[1].first_channel);
    EXPECT_EQ(2, rec.circuits[2].first_channel);
}

TEST(DIDLightheadImport, FirstChannelsAreRunningSums)
{
    CImageBuilder b;
    b.Header(3).Circuit(0, 2, 1, 1).Circuit(1, 1, 1, 1).Circuit(2, 3, 1, 1);
    CDIDLightheadFormat rec;
    ASSERT_TRUE(rec.ImportSignatureData(b.Get()));
    ASSERT_EQ(3u, rec.circuits.size());
    EXPECT_EQ(0, rec.circuits[0].first_channel);
    // Each circuit starts where the one before it ends: 0, then 0 + 2 = 2, then 2 + 1 = 3.
    EXPECT_EQ(2, rec.circuits[1].first_channel);
    EXPECT_EQ(3, rec.circuits[2].first_channel);
}

TEST(DIDLightheadImport, ImageWithoutHeaderIsReadButReportedInvalid)
{
    CImageBuilder b;
    b.Header(1, "XXXX").Text(1, "V").Circuit(0, 1, 1, 1);
    CDIDLightheadFormat rec;
    // Unlike the refusal of an incomplete image, this false comes after the record has been
    // filled, so a false result does not mean the record is unchanged.
    EXPECT_FALSE(rec.ImportSignatureData(b.Get()));
    EXPECT_FALSE(rec.signature_valid);
    EXPECT_EQ("V", rec.vendor);
    EXPECT_EQ(1u, rec.circuits.size());
}

TEST(DIDLightheadImport, TextStopsAtByte30)
{
    CImageBuilder b;
    b.Header(0);
    b.Get().SetPage(1, QByteArray(32, 'x')); // no terminating zero at all
    CDIDLightheadFormat rec;
    rec.ImportSignatureData(b.Get());
    // Bytes 0 to 30 are text, 31 characters at most; the last byte is never part of it.
    EXPECT_EQ(std::string(31, 'x'), rec.vendor);
}

TEST(DIDLightheadExport, NewImageLayoutAndRounding)
{
    CDIDLightheadFormat rec;
    rec.vendor = "ACME";
    rec.circuits.push_back(MakeCircuit("desc-long-name", 2));
    CLightheadLEDData tiny = MakeCircuit("t", 1);
    // Less than half a step, so it must be stored as 0 rather than raised to the smallest value.
    tiny.led_max_pulse_current = 0.0004;
    rec.circuits.push_back(tiny);

    CEepromSignature sig;
    ASSERT_TRUE(rec.ExportSignatureData(sig));
    EXPECT_TRUE(rec.signature_valid);
    // An image without a family becomes a 16-page one.
    EXPECT_EQ(0x23, sig.GetFamily());
    ASSERT_TRUE(sig.ArePagesFull());
    const QByteArray& header = *sig.GetPageQ(0);
    EXPECT_EQ(QByteArray("LDID"), header.left(4));
    EXPECT_EQ(2, header.at(6));
    EXPECT_EQ(QByteArray("ACME"), sig.GetPageQ(1)->left(4));
    EXPECT_EQ(0, sig.GetPageQ(1)->at(4));

    // The first circuit's page. Its values are rounded to the nearest step: 0.456 ohm is 45.6
    // steps and becomes 46, 0.000994 s is 99.4 steps and becomes 99. The wavelength is the
    // exception and loses its fraction.
    const QByteArray& p = *sig.GetPageQ(4);
    EXPECT_EQ(2, p.at(0));
    EXPECT_EQ(2, p.at(1));
    EXPECT_EQ(3, p.at(2));
    EXPECT_EQ(1000u, Get16(sig, 4, 3));   // 1.0004 A
    EXPECT_EQ(0x07D1u, Get16(sig, 4, 5)); // 2.0006 A -> 2001
    EXPECT_EQ(3123u, Get16(sig, 4, 7));
    EXPECT_EQ(1235u, Get16(sig, 4, 9)); // 0.012345 s in 10 us steps
    EXPECT_EQ(99u, Get16(sig, 4, 11));
    EXPECT_EQ(0, p.at(13));
    EXPECT_EQ(300u, Get16(sig, 4, 14));
    EXPECT_EQ(46u, Get16(sig, 4, 16));
    EXPECT_EQ(4711u, Get16(sig, 4, 18));
    EXPECT_EQ(52, p.at(20)); // integer part of the wavelength
    EXPECT_EQ(0xA55Au, Get16(sig, 4, 21));
    EXPECT_EQ(QByteArray("desc-lon"), p.mid(23, 8));
    EXPECT_EQ(0u, Get16(sig, 5, 5)); // 0.0004 A -> 0
    // With two circuits, pages 4 and 5 are in use and the rest must be zero.
    for (int page = 6; page < 16; ++page)
        EXPECT_EQ(QByteArray(32, '\0'), *sig.GetPageQ(page)) << page;
    // A CRC taken over a whole page, including its check byte, comes out as 0 when the page is
    // consistent; this also holds for the zero pages.
    for (int page = 0; page < 16; ++page)
        EXPECT_EQ(0, CEepromSignature::CalcCRC(*sig.GetPageQ(page))) << page;
}

TEST(DIDLightheadExport, CircuitsBeyondImageAreNotStored)
{
    CDIDLightheadFormat rec;
    for (int k = 0; k < 14; ++k)
        rec.circuits.push_back(MakeCircuit("c", 1));
    CEepromSignature sig;
    ASSERT_TRUE(rec.ExportSignatureData(sig));
    // The count byte gives the circuits actually stored, not the 14 in the record. The export
    // still returns true, so the caller is not told about the two left out.
    EXPECT_EQ(12, sig.GetPageQ(0)->at(6));

    CEepromSignature small;
    small.Create(kxlib::EF_4_PAGES);
    rec.vendor = "V";
    ASSERT_TRUE(rec.ExportSignatureData(small));
    EXPECT_EQ(4, small.GetPagesCount());
    // Four pages leave no room for circuits, yet the header and the texts are still written.
    EXPECT_EQ(0, small.GetPageQ(0)->at(6));
    EXPECT_EQ('V', small.GetPageQ(1)->at(0));
}

TEST(DIDLightheadExport, FullImageKeepsFamilyAndRewritesPages)
{
    CEepromSignature sig;
    sig.Create(kxlib::EF_80_PAGES);
    // Filled with a pattern so that any page the export leaves alone stands out.
    for (int p = 0; p < 80; ++p)
        sig.SetPage(p, QByteArray(32, '\x5a'));
    CDIDLightheadFormat rec;
    rec.circuits.push_back(MakeCircuit("a", 1));
    ASSERT_TRUE(rec.ExportSignatureData(sig));
    // An image that already has a family keeps it, unlike the unset image, which becomes a 16-page
    // one.
    EXPECT_EQ(0x43, sig.GetFamily());
    EXPECT_EQ(QByteArray(32, '\0'), *sig.GetPageQ(79));
    EXPECT_EQ(QByteArray(31, '\0'), sig.GetPageQ(1)->left(31));
}

// Values that do not fit their field are refused rather than wrapped into a
// different limit; image and record stay as they were.
TEST(DIDLightheadExport, ValuesOutsideTheirFieldsAreRefused)
{
    // Each entry damages one field of an otherwise good circuit. Two-byte fields hold at most
    // 65535 steps: 65.536 A is 65536 steps of 1 mA, a time of 1 s is 100000 steps of 10 us and 700
    // V is 70000 steps of 0.01 V. The counts and the wavelength have one byte, so 256 is the first
    // value too large.
    const struct
    {
        const char* name;
        void (*spoil)(CLightheadLEDData&);
    } cases[] = {
        {"pulse current 65.536 A", [](CLightheadLEDData& c) { c.led_max_pulse_current = 65.536; }},
        {"dc current negative", [](CLightheadLEDData& c) { c.led_max_dc_current = -1.0; }},
        {"power NaN", [](CLightheadLEDData& c) { c.led_max_dc_power = std::nan(""); }},
        {"tau 1 s", [](CLightheadLEDData& c) { c.led_rc_thermal = 1.0; }},
        {"on-time infinite", [](CLightheadLEDData& c) { c.led_max_on_time = HUGE_VAL; }},
        {"uf 700 V", [](CLightheadLEDData& c) { c.led_uf = 700.0; }},
        {"rf 1e30", [](CLightheadLEDData& c) { c.led_rf = 1e30; }},
        {"joined 256", [](CLightheadLEDData& c) { c.joined_channel_count = 256; }},
        {"serial -1", [](CLightheadLEDData& c) { c.serial_count = -1; }},
        {"parallel 1000", [](CLightheadLEDData& c) { c.parallel_count = 1000; }},
        {"wavelength 256", [](CLightheadLEDData& c) { c.led_wavelength = 256.0; }},
        {"wavelength negative", [](CLightheadLEDData& c) { c.led_wavelength = -3.0; }},
    };
    for (const auto& c : cases) {
        CEepromSignature sig;
        sig.Create(kxlib::EF_4_PAGES);
        sig.SetPage(1, QByteArray(32, '\x77'));
        CDIDLightheadFormat rec;
        rec.circuits.push_back(MakeCircuit("ok", 1));
        rec.circuits.push_back(MakeCircuit("bad", 1));
        // The second circuit is the bad one, so the checks must finish before anything is created;
        // otherwise the good first circuit would leave a half-written image behind.
        c.spoil(rec.circuits[1]);

        // Stored in a 16-page image: refused, nothing created.
        CEepromSignature target;
        EXPECT_FALSE(rec.ExportSignatureData(target)) << c.name;
        EXPECT_EQ(0, target.GetPagesCount()) << c.name;
        EXPECT_FALSE(rec.signature_valid) << c.name;

        // A circuit the 4-page image cannot hold is not stored, so not checked.
        EXPECT_TRUE(rec.ExportSignatureData(sig)) << c.name;
    }

    // The largest values that fit are stored as they are.
    CDIDLightheadFormat rec;
    // Each value sits at the top of its field: 65.535 A and 655.35 ohm both give 65535, and 255.9
    // is cut to 255.
    CLightheadLEDData edge = MakeCircuit("edge", 255);
    edge.led_max_pulse_current = 65.535;
    edge.led_rf = 655.35;
    edge.led_wavelength = 255.9;
    rec.circuits.push_back(edge);
    CEepromSignature sig;
    ASSERT_TRUE(rec.ExportSignatureData(sig));
    EXPECT_EQ(65535u, Get16(sig, 4, 5));
    EXPECT_EQ(65535u, Get16(sig, 4, 16));
    EXPECT_EQ(255, static_cast<unsigned char>(sig.GetPageQ(4)->at(20)));
    EXPECT_EQ(255, static_cast<unsigned char>(sig.GetPageQ(4)->at(0)));
}

TEST(DIDLightheadExport, RoundTripWithSeveralCircuits)
{
    CDIDLightheadFormat rec;
    // Longer than the text field, so 31 of the 40 characters come back.
    rec.vendor = std::string(40, 'v');
    rec.model = "Model-X";
    rec.serial_number = "0042";
    rec.circuits.push_back(MakeCircuit("first", 2));
    CLightheadLEDData second = MakeCircuit("second12345", 1);
    second.serial_count = 255;
    second.parallel_count = 1;
    // 0.5 s is 50000 steps, which fits only if the field is read as unsigned.
    second.led_max_on_time = 0.5;
    rec.circuits.push_back(second);
    rec.circuits.push_back(MakeCircuit("", 3));

    CEepromSignature sig;
    ASSERT_TRUE(rec.ExportSignatureData(sig));
    CDIDLightheadFormat back;
    ASSERT_TRUE(back.ImportSignatureData(sig));

    EXPECT_EQ(std::string(31, 'v'), back.vendor);
    EXPECT_EQ("Model-X", back.model);
    EXPECT_EQ("0042", back.serial_number);
    // The record sets no id; a newly created image has the family byte followed by zeros.
    EXPECT_EQ("2300000000000000", back.id_string);
    ASSERT_EQ(3u, back.circuits.size());
    // Derived from the joined counts 2, 1 and 3, since the records being exported do not set their
    // first channels.
    const int firstChannels[] = {0, 2, 3};
    for (size_t k = 0; k < 3; ++k) {
        const CLightheadLEDData& a = rec.circuits[k];
        const CLightheadLEDData& b = back.circuits[k];
        // The description field has eight bytes, so "second12345" comes back as "second12".
        EXPECT_EQ(a.description.substr(0, 8), b.description) << k;
        EXPECT_EQ(a.joined_channel_count, b.joined_channel_count) << k;
        EXPECT_EQ(a.serial_count, b.serial_count) << k;
        EXPECT_EQ(a.parallel_count, b.parallel_count) << k;
        EXPECT_EQ(firstChannels[k], b.first_channel) << k;
        EXPECT_EQ(a.led_type_id, b.led_type_id) << k;
        EXPECT_EQ(a.user_data, b.user_data) << k;
        EXPECT_DOUBLE_EQ(std::trunc(a.led_wavelength), b.led_wavelength) << k;
        // The expected value is the original moved to its nearest step, 1.0004 A to 1.0 A for
        // example. The small tolerance only covers floating-point error from multiplying the steps
        // back.
        EXPECT_NEAR(std::round(a.led_max_dc_current / 0.001) * 0.001, b.led_max_dc_current, 1e-12)
            << k;
        EXPECT_NEAR(std::round(a.led_max_pulse_current / 0.001) * 0.001, b.led_max_pulse_current,
                    1e-12)
            << k;
        EXPECT_NEAR(std::round(a.led_max_dc_power / 0.001) * 0.001, b.led_max_dc_power, 1e-12) << k;
        EXPECT_NEAR(std::round(a.led_rc_thermal / 1e-5) * 1e-5, b.led_rc_thermal, 1e-12) << k;
        EXPECT_NEAR(std::round(a.led_max_on_time / 1e-5) * 1e-5, b.led_max_on_time, 1e-12) << k;
        EXPECT_NEAR(std::round(a.led_uf / 0.01) * 0.01, b.led_uf, 1e-12) << k;
        EXPECT_NEAR(std::round(a.led_rf / 0.01) * 0.01, b.led_rf, 1e-12) << k;
    }
}
