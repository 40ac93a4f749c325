#include "signature/DIDLightheadFormat.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <cmath>
#include <cstdint>

#include "signature/EepromSignature.h"

namespace kxlib {

namespace {

const int kHeaderPage = 0;
const int kFirstTextPage = 1;
const int kFirstCircuitPage = 4;
const int kTextSize = 31; // bytes 0-30; byte 31 is the CRC
const int kDescriptionOffset = 23;
const int kDescriptionSize = 8;

const double kScaleCurrent = 0.001;
const double kScalePower = 0.001;
const double kScaleTime = 0.00001;
const double kScaleVolt = 0.01;
const double kScaleOhm = 0.01;

unsigned int ReadU8(const QByteArray& page, int offset)
{
    return static_cast<unsigned char>(page.at(offset));
}

unsigned int ReadU16(const QByteArray& page, int offset)
{
    return (ReadU8(page, offset) << 8) | ReadU8(page, offset + 1);
}

void WriteU8(QByteArray& page, int offset, unsigned int value)
{
    page[offset] = static_cast<char>(value & 0xFF);
}

void WriteU16(QByteArray& page, int offset, unsigned int value)
{
    page[offset] = static_cast<char>((value >> 8) & 0xFF);
    page[offset + 1] = static_cast<char>(value & 0xFF);
}

// Text of a page area: the bytes up to the first zero byte.
std::string ReadText(const QByteArray& page, int offset, int size)
{
    const QByteArray area = page.mid(offset, size);
    const int end = area.indexOf('\0');
    return QString::fromLatin1(end < 0 ? area : area.left(end)).toStdString();
}

void WriteText(QByteArray& page, int offset, int size, const std::string& text)
{
    const QByteArray bytes = QString::fromStdString(text).toLatin1().left(size);
    for (int k = 0; k < bytes.size(); ++k)
        page[offset + k] = bytes.at(k);
}

// The stored integer of a scaled field: trunc(value / scale + 0.5). False
// when it does not fit the field (NaN, negative, above the field maximum):
// wrapping it would store a different limit than the record holds.
bool ScaledField(double value, double scale, unsigned int maximum, unsigned int& out)
{
    const double scaled = std::trunc(value / scale + 0.5);
    if (!(scaled >= 0.0 && scaled <= static_cast<double>(maximum)))
        return false;
    out = static_cast<unsigned int>(scaled);
    return true;
}

bool IntField(long long value, unsigned int maximum, unsigned int& out)
{
    if (value < 0 || value > static_cast<long long>(maximum))
        return false;
    out = static_cast<unsigned int>(value);
    return true;
}

// Encodes one circuit page; false when a number does not fit.
bool EncodeCircuit(const CLightheadLEDData& c, QByteArray& page)
{
    unsigned int v = 0;
    if (!IntField(c.joined_channel_count, 0xFF, v))
        return false;
    WriteU8(page, 0, v);
    if (!IntField(c.serial_count, 0xFF, v))
        return false;
    WriteU8(page, 1, v);
    if (!IntField(c.parallel_count, 0xFF, v))
        return false;
    WriteU8(page, 2, v);

    struct Scaled
    {
        double value;
        double scale;
        int offset;
    };
    const Scaled scaled[] = {
        {c.led_max_dc_current, kScaleCurrent, 3},
        {c.led_max_pulse_current, kScaleCurrent, 5},
        {c.led_max_dc_power, kScalePower, 7},
        {c.led_rc_thermal, kScaleTime, 9},
        {c.led_max_on_time, kScaleTime, 11},
        {c.led_uf, kScaleVolt, 14},
        {c.led_rf, kScaleOhm, 16},
    };
    for (const Scaled& s : scaled) {
        if (!ScaledField(s.value, s.scale, 0xFFFF, v))
            return false;
        WriteU16(page, s.offset, v);
    }
    WriteU16(page, 18, c.led_type_id);
    // The wavelength byte holds the integer part of the value.
    const double wavelength = std::trunc(c.led_wavelength);
    if (!(wavelength >= 0.0 && wavelength <= 255.0))
        return false;
    WriteU8(page, 20, static_cast<unsigned int>(wavelength));
    WriteU16(page, 21, c.user_data);
    WriteText(page, kDescriptionOffset, kDescriptionSize, c.description);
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
    if (!signature.ArePagesFull())
        return false;

    const int pages = signature.GetPagesCount();
    id_string = signature.GetIdQ().toHex().toUpper().toStdString();

    const QByteArray& header = *signature.GetPageQ(kHeaderPage);
    signature_valid = header.startsWith("LDID");

    int count = static_cast<int>(ReadU8(header, 6));
    const int room = pages - kFirstCircuitPage;
    if (count > room)
        count = room > 0 ? room : 0;

    vendor = ReadText(*signature.GetPageQ(kFirstTextPage), 0, kTextSize);
    model = ReadText(*signature.GetPageQ(kFirstTextPage + 1), 0, kTextSize);
    serial_number = ReadText(*signature.GetPageQ(kFirstTextPage + 2), 0, kTextSize);

    circuits.assign(static_cast<size_t>(count), CLightheadLEDData());
    int channel = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray& page = *signature.GetPageQ(kFirstCircuitPage + i);
        CLightheadLEDData& c = circuits[static_cast<size_t>(i)];
        c.first_channel = channel;
        // A zero count cannot describe a circuit: it is read as one.
        c.joined_channel_count = ReadU8(page, 0) ? static_cast<int>(ReadU8(page, 0)) : 1;
        c.serial_count = ReadU8(page, 1) ? static_cast<int>(ReadU8(page, 1)) : 1;
        c.parallel_count = ReadU8(page, 2) ? static_cast<int>(ReadU8(page, 2)) : 1;
        c.led_max_dc_current = ReadU16(page, 3) * kScaleCurrent;
        c.led_max_pulse_current = ReadU16(page, 5) * kScaleCurrent;
        c.led_max_dc_power = ReadU16(page, 7) * kScalePower;
        c.led_rc_thermal = ReadU16(page, 9) * kScaleTime;
        c.led_max_on_time = ReadU16(page, 11) * kScaleTime;
        c.led_uf = ReadU16(page, 14) * kScaleVolt;
        const unsigned int rf = ReadU16(page, 16);
        c.led_rf = rf ? rf * kScaleOhm : 1.0;
        c.led_type_id = static_cast<unsigned short>(ReadU16(page, 18));
        c.led_wavelength = static_cast<double>(ReadU8(page, 20));
        c.user_data = static_cast<unsigned short>(ReadU16(page, 21));
        c.description = ReadText(page, kDescriptionOffset, kDescriptionSize);
        channel += c.joined_channel_count;
    }
    return signature_valid;
}

bool CDIDLightheadFormat::ExportSignatureData(CEepromSignature& signature)
{
    const int pageSize = CEepromSignature::GetPagesSize();
    const int pages = signature.ArePagesFull() ? signature.GetPagesCount()
                                               : CEepromSignature::GetFamilyPagesCount(EF_16_PAGES);
    int count = static_cast<int>(circuits.size());
    const int room = pages - kFirstCircuitPage;
    if (count > room)
        count = room > 0 ? room : 0;

    // Encode every page before touching the target, so that a refusal
    // leaves it as it was.
    std::vector<QByteArray> encoded(static_cast<size_t>(pages), QByteArray(pageSize, '\0'));
    QByteArray& header = encoded[kHeaderPage];
    header.replace(0, 4, "LDID");
    WriteU8(header, 6, static_cast<unsigned int>(count));
    WriteText(encoded[kFirstTextPage], 0, kTextSize, vendor);
    WriteText(encoded[kFirstTextPage + 1], 0, kTextSize, model);
    WriteText(encoded[kFirstTextPage + 2], 0, kTextSize, serial_number);
    for (int i = 0; i < count; ++i) {
        if (!EncodeCircuit(circuits[static_cast<size_t>(i)],
                           encoded[static_cast<size_t>(kFirstCircuitPage + i)]))
            return false;
    }

    if (!signature.ArePagesFull())
        signature.Create(EF_16_PAGES);
    for (int p = 0; p < pages; ++p)
        signature.SetPage(p, encoded[static_cast<size_t>(p)]);
    signature.CalcAllCRC();
    signature_valid = true;
    return true;
}

} // namespace kxlib
