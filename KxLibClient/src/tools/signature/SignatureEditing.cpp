#include "tools/signature/SignatureEditing.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>
#include <cmath>

#include "signature/DIDLightheadFormat.h"
#include "signature/DIDLightheadLayout.h"
#include "signature/EepromSignature.h"

namespace kxlib {
namespace did {

const char kAnswerEnd[] = "U!";

// kTimeStepMicro is the step of both time fields.
static_assert(didlayout::kRcThermal.scale == didlayout::kMaxOnTime.scale,
              "RC Thermal and Max On Time are stored in the same steps");

namespace {

const char kAcknowledge[] = "UL#0";
const int kAcknowledgeLength = 4;

// How far below a whole number a quotient of two decimals may fall and still
// count as that number. Decimals such as 7e-05 and 1e-05 have no exact binary
// form, and their quotient can miss the whole number by a few units of its
// last place (6.999999999999999), which is below 1e-11 up to the fields'
// 65535 steps. A value a file writes with 6 significant digits lies at least
// 1e-6 of a step below the next whole step, so the slack never lifts one.
const double kStepSlack = 1e-9;

// The whole steps of `step` at or below `value`.
double StepsAtOrBelow(double value, double step)
{
    return std::floor(value / step + kStepSlack);
}

} // namespace

QByteArray PageRequest(int index, const QByteArray& page)
{
    QByteArray request("UL#");
    request += QByteArray::number(index);
    request += '#';
    request += page.toHex();
    request += '\r';
    return request;
}

bool IsPageAcknowledged(const unsigned char* answer, int capacity)
{
    if (answer == nullptr || capacity < kAcknowledgeLength)
        return false;
    const unsigned char* end = answer + capacity;
    return std::search(answer, end, kAcknowledge, kAcknowledge + kAcknowledgeLength) != end;
}

double ToView(double recordValue, double factor)
{
    return recordValue * factor;
}

double FromView(double viewValue, double factor)
{
    return viewValue / factor;
}

double StoredRcThermalView(double viewValue)
{
    return didlayout::StoredSteps(FromView(viewValue, kMicro), didlayout::kRcThermal)
           * kTimeStepMicro;
}

double StoredMaxOnTimeView(double viewValue)
{
    return StepsAtOrBelow(viewValue, kTimeStepMicro) * kTimeStepMicro;
}

double StoredMaxOnTime(double recordValue)
{
    const double step = didlayout::kMaxOnTime.scale;
    return StepsAtOrBelow(recordValue, step) * step;
}

int WavelengthToView(double recordValue)
{
    if (!(recordValue > 0.0))
        return 0;
    const int maximum = static_cast<int>(didlayout::kWavelength.Maximum());
    if (recordValue >= maximum)
        return maximum;
    return static_cast<int>(std::trunc(recordValue));
}

QValidator* EepromTextValidator(QObject* parent)
{
    static const QRegularExpression printable8Bit(
        QStringLiteral("[\\x{20}-\\x{7E}\\x{A0}-\\x{FF}]*"));
    return new QRegularExpressionValidator(printable8Bit, parent);
}

bool HasRecordHeader(const CEepromSignature& image)
{
    if (!image.ArePagesFull())
        return false;
    const QByteArray* header = image.GetPageQ(didlayout::kHeaderPage);
    return header != nullptr && header->startsWith(didlayout::kHeaderTag);
}

bool PatchSignature(CEepromSignature& image, const CDIDLightheadFormat& shown,
                    const CDIDLightheadFormat& edited)
{
    using namespace didlayout;

    if (!image.ArePagesFull())
        return false;
    const int pages = image.GetPagesCount();

    // The edited record encoded in an image of the same family: the source
    // of every byte that changes.
    CEepromSignature encoded;
    encoded.Create(static_cast<EepromFamily>(static_cast<unsigned char>(image.GetFamily())));
    CDIDLightheadFormat record = edited;
    if (!encoded.ArePagesFull() || !record.ExportSignatureData(encoded))
        return false;

    std::vector<QByteArray> result;
    for (int p = 0; p < pages; ++p)
        result.push_back(*image.GetPageQ(p));
    auto take = [&](int page, const Field& field) {
        result[static_cast<size_t>(page)].replace(
            field.offset, field.size, encoded.GetPageQ(page)->mid(field.offset, field.size));
    };

    if (shown.vendor != edited.vendor)
        take(kVendorPage, kPageData);
    if (shown.model != edited.model)
        take(kModelPage, kPageData);
    if (shown.serial_number != edited.serial_number)
        take(kSerialNumberPage, kPageData);

    const int room = std::max(0, pages - kFirstCircuitPage);
    const int before = std::min(static_cast<int>(shown.circuits.size()), room);
    const int after = std::min(static_cast<int>(edited.circuits.size()), room);
    if (before != after)
        take(kHeaderPage, kCircuitCount);

    for (int i = 0; i < std::max(before, after); ++i) {
        const int page = kFirstCircuitPage + i;
        if (i >= before || i >= after) {
            // An added circuit is written whole; a removed one leaves a zero
            // page, as the encoder leaves every page after the last circuit.
            take(page, kPageData);
            continue;
        }
        const CLightheadLEDData& a = shown.circuits[static_cast<size_t>(i)];
        const CLightheadLEDData& b = edited.circuits[static_cast<size_t>(i)];
        if (a.joined_channel_count != b.joined_channel_count)
            take(page, kJoinedCount);
        if (a.serial_count != b.serial_count)
            take(page, kSerialCount);
        if (a.parallel_count != b.parallel_count)
            take(page, kParallelCount);
        if (a.led_max_dc_current != b.led_max_dc_current)
            take(page, kMaxDcCurrent.field);
        if (a.led_max_pulse_current != b.led_max_pulse_current)
            take(page, kMaxPulseCurrent.field);
        if (a.led_max_dc_power != b.led_max_dc_power)
            take(page, kMaxDcPower.field);
        if (a.led_rc_thermal != b.led_rc_thermal)
            take(page, kRcThermal.field);
        if (a.led_max_on_time != b.led_max_on_time)
            take(page, kMaxOnTime.field);
        if (a.led_uf != b.led_uf)
            take(page, kUf.field);
        if (a.led_rf != b.led_rf)
            take(page, kRf.field);
        if (a.led_type_id != b.led_type_id)
            take(page, kTypeId);
        if (a.led_wavelength != b.led_wavelength)
            take(page, kWavelength);
        if (a.user_data != b.user_data)
            take(page, kUserData);
        if (a.description != b.description)
            take(page, kDescription);
    }

    for (int p = 0; p < pages; ++p)
        image.SetPage(p, result[static_cast<size_t>(p)]);
    image.CalcAllCRC();
    return true;
}

} // namespace did
} // namespace kxlib
