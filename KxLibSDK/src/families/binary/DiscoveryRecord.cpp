/*
 * Converts between the binary family's discovery payload and host-side values. MaximaForModelField
 * derives count limits from the model text, in the form ParseDiscoveryPayload takes to cap the
 * counts it reads. BuildNetworkBlock writes the same network layout that the parser reads, and the
 * two serial helpers convert between 12 hex digits and a 48-bit number or its identity bytes. Byte
 * order is mixed: IP addresses, MAC and serial number are big-endian, the other numbers
 * little-endian.
 */
#include "families/binary/DiscoveryRecord.h"

#include <cmath>
#include <cstring>

#include "families/binary/DRAVxImage.h"

namespace kxlib {
namespace dravx {

namespace {

// Does no bounds check; the payload size must be tested before the pointer is read.
const unsigned char* At(const QByteArray& payload, int offset)
{
    return reinterpret_cast<const unsigned char*>(payload.constData()) + offset;
}

uint64_t Be48(const unsigned char* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 6; ++i)
        value = (value << 8) | p[i];
    return value;
}

// A limit whose four bytes are all 0xFF is "not set" and reads 0.0. So does
// a value no device can have (NaN, infinite, negative): it would otherwise
// become the bound of every range the limit feeds.
double LimitFloat(const unsigned char* p)
{
    if (bytes::LeU32(p) == 0xFFFFFFFFu)
        return 0.0;
    const double value = double(bytes::LeF32(p));
    return (std::isfinite(value) && value >= 0.0) ? value : 0.0;
}

// Text up to the first zero byte of a fixed field.
QByteArray FieldText(const QByteArray& payload, int offset, int length)
{
    // A field without a zero byte is returned at its full length.
    QByteArray field = payload.mid(offset, length);
    const int zero = field.indexOf('\0');
    return zero >= 0 ? field.left(zero) : field;
}

// Caps instead of rejecting: 9 with a maximum of 4 becomes 4. A negative maximum counts as 0,
// because its unsigned conversion would be huge and cap nothing.
unsigned int LimitCount(uint32_t value, int maximum)
{
    const uint32_t most = maximum < 0 ? 0u : uint32_t(maximum);
    return value > most ? most : value;
}

} // namespace

ModelMaxima MaximaForModelField(const QByteArray& payload)
{
    ModelMaxima maxima;
    if (payload.size() < kPayloadModel + 32)
        return maxima;
    const QByteArray field = payload.mid(kPayloadModel, 32);
    struct Entry
    {
        const char* name;
        int supplies, triggers, channels;
    } const table[] = {
        {"DRAV1", 1, 1, 1}, {"DRAV2", 1, 2, 2}, {"DRAV4", 1, 4, 4}, {"ZAFT-QEM", 1, 2, 2}};
    for (const Entry& e : table) {
        // The name may stand anywhere in the 32 bytes, so "DRAV4" with a suffix still gives 1
        // supply, 4 triggers and 4 channels. The first matching entry wins; with no match the
        // default maxima are returned.
        if (field.contains(e.name)) {
            maxima.known = true;
            maxima.supplies = e.supplies;
            maxima.triggers = e.triggers;
            maxima.channels = e.channels;
            break;
        }
    }
    return maxima;
}

QString VersionText(uint32_t word)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((word >> 24) & 0xFF)
        .arg((word >> 16) & 0xFF)
        .arg((word >> 8) & 0xFF)
        .arg(word & 0xFF);
}

// A refused payload gives a default record, and there is no separate error result. Callers have to
// test the model, which is filled in only at the end; a payload whose model field starts with a
// zero byte also ends up without one.
DISCOVERY_PARAMS ParseDiscoveryPayload(const QByteArray& payload, int maxSupplies, int maxTriggers,
                                       int maxChannels)
{
    DISCOVERY_PARAMS record;
    // Every field up to the end of the network block must be present.
    if (payload.size() < kPayloadNetwork + kNetworkBlockLength)
        return record;
    const unsigned char* format = At(payload, kPayloadFormat);
    // These are the two high bytes of the little-endian format word, so only versions of the form
    // 1.1.x.y are accepted.
    if (format[3] != 1 || format[2] != 1)
        return record;

    const unsigned char* id = At(payload, kPayloadIdentity);
    const unsigned char* net = At(payload, kPayloadNetwork);

    const uint32_t fsbl =
        payload.size() >= kPayloadFsbl + 4 ? bytes::LeU32(At(payload, kPayloadFsbl)) : 0u;

    record.supplyCount = LimitCount(bytes::LeU32(id + 20), maxSupplies);
    record.channelCount = LimitCount(bytes::LeU32(id + 24), maxChannels);
    record.triggerCount = LimitCount(bytes::LeU32(id + 28), maxTriggers);
    record.continuousMaxCurrent = LimitFloat(id + 32);
    record.pulseMaxCurrent = LimitFloat(id + 36);
    record.minVoltage = LimitFloat(id + 40);
    record.maxVoltage = LimitFloat(id + 44);
    record.inputPowerLimit = double(bytes::LeF32(id + 48));
    record.tempLimit = double(bytes::LeF32(id + 52));

    // A name that fills its field without a zero byte is taken as corrupt and replaced by a marker
    // text. An empty name is valid.
    const QByteArray nameField = payload.mid(kPayloadNetwork, kNameLength);
    if (nameField.indexOf('\0') < 0)
        record.userDefinedName = QStringLiteral("ERROR PARAMETERS");
    else
        record.userDefinedName =
            QString::fromLatin1(FieldText(payload, kPayloadNetwork, kNameLength));

    // Bytes 0A 00 00 05 read as 0x0A000005. The DHCP word between the addresses is little-endian,
    // so these reads must not be made uniform.
    record.ipAddress = bytes::BeU32(net + 32);
    record.ipMask = bytes::BeU32(net + 36);
    record.dhcp = bytes::LeU32(net + 40);
    record.gateway = bytes::BeU32(net + 44);
    record.dns1 = bytes::BeU32(net + 48);
    record.dns2 = bytes::BeU32(net + 52);

    record.firmwareVersion = VersionText(bytes::LeU32(At(payload, kPayloadFirmware)));
    record.formatVersion = VersionText(bytes::LeU32(format));
    record.hardwareVersion = VersionText(bytes::LeU32(id + 16));
    record.fsblVersion = VersionText(fsbl);
    // MAC and serial number each use the first six bytes of an eight-byte slot; the last two are
    // not read.
    record.macAddress = Be48(id + 8);
    record.serialNumber = Be48(id);

    // Set last: an accepted record is one with a model.
    record.model = QString::fromLatin1(FieldText(payload, kPayloadModel, 32));
    return record;
}

QByteArray BuildNetworkBlock(const NetworkSettings& settings)
{
    QByteArray block(kNetworkBlockLength, '\0');
    unsigned char* p = reinterpret_cast<unsigned char*>(block.data());
    // At most kNameLength - 1 bytes are copied, so the zero fill always leaves a terminator.
    // Without it ParseDiscoveryPayload would report the name as an error.
    const size_t nameLength = settings.name.size() < size_t(kNameLength - 1)
                                  ? settings.name.size()
                                  : size_t(kNameLength - 1);
    std::memcpy(p, settings.name.data(), nameLength);
    bytes::PutBeU32(p + 32, settings.ip);
    bytes::PutBeU32(p + 36, settings.mask);
    bytes::PutLeU32(p + 40, settings.dhcp ? 1u : 0u);
    bytes::PutBeU32(p + 44, settings.gateway);
    bytes::PutBeU32(p + 48, settings.dns1);
    bytes::PutBeU32(p + 52, settings.dns2);
    return block;
}

// Accepts exactly 12 hex digits in either case and writes identity only once all have passed.
// "00A1B2C3D4E5" becomes 00 A1 B2 C3 D4 E5 00 00, the order in which Be48 reads the serial number.
bool IdentityFromSerialText(const std::string& serial, unsigned char identity[8])
{
    if (serial.size() != 12)
        return false;
    uint64_t value = 0;
    for (char c : serial) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = (value << 4) | uint64_t(digit);
    }
    // The shift runs from 40 down to 0, putting the most significant byte first.
    for (int i = 0; i < 6; ++i)
        identity[i] = static_cast<unsigned char>(value >> (8 * (5 - i)));
    identity[6] = 0;
    identity[7] = 0;
    return true;
}

// Masking to 48 bits and padding with zeros gives exactly 12 digits, the length
// IdentityFromSerialText demands: 0xA1B2 becomes "00000000A1B2".
std::string SerialNumberText(unsigned long long serial)
{
    return QStringLiteral("%1")
        .arg(serial & 0xFFFFFFFFFFFFULL, 12, 16, QLatin1Char('0'))
        .toUpper()
        .toStdString();
}

} // namespace dravx
} // namespace kxlib
