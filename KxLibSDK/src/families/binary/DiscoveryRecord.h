#ifndef KXLIB_DISCOVERYRECORD_H
#define KXLIB_DISCOVERYRECORD_H

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

namespace kxlib {

// What a binary-family controller tells about itself in its discovery
// answer. The model is empty when the answer was rejected.
struct DISCOVERY_PARAMS
{
    QString model;
    QString firmwareVersion;
    QString fsblVersion;
    QString hardwareVersion;
    QString formatVersion;
    unsigned long long serialNumber = 0;
    unsigned long long macAddress = 0;
    QString userDefinedName;
    unsigned int ipAddress = 0;
    unsigned int ipMask = 0;
    unsigned int dhcp = 0;
    unsigned int gateway = 0;
    unsigned int dns1 = 0;
    unsigned int dns2 = 0;
    unsigned int supplyCount = 0;
    unsigned int channelCount = 0;
    unsigned int triggerCount = 0;
    double continuousMaxCurrent = 0.0;
    double pulseMaxCurrent = 0.0;
    double minVoltage = 0.0;
    double maxVoltage = 0.0;
    double inputPowerLimit = 0.0;
    double tempLimit = 0.0;
};

namespace dravx {

// Layout of the discovery answer payload.
const int kPayloadVendor = 0;
const int kPayloadModel = 32;
const int kPayloadFirmware = 64;
const int kPayloadFormat = 68;
const int kPayloadIdentity = 72;
const int kPayloadNetwork = 152;
const int kPayloadFsbl = 208;
const int kNetworkBlockLength = 56;
const int kNameLength = 32;

// Most supplies, triggers and channels a model may report.
struct ModelMaxima
{
    bool known = false;
    int supplies = 0;
    int triggers = 0;
    int channels = 0;
};

// The maxima of the first model name found in the 32-byte model field
// (DRAV1, DRAV2, DRAV4, ZAFT-QEM, tried in this order).
ModelMaxima MaximaForModelField(const QByteArray& payload);

// Decodes a discovery answer payload. An answer that is too short for any
// field up to the network block, or whose format version is not 1.1.x.x,
// gives a record with an empty model.
DISCOVERY_PARAMS ParseDiscoveryPayload(const QByteArray& payload, int maxSupplies, int maxTriggers,
                                       int maxChannels);

// "a.b.c.d" of a little-endian version word, most significant byte first.
QString VersionText(uint32_t word);

// The network settings block sent to change a controller's address.
struct NetworkSettings
{
    std::string name;
    uint32_t ip = 0;
    uint32_t mask = 0;
    bool dhcp = false;
    uint32_t gateway = 0;
    uint32_t dns1 = 0;
    uint32_t dns2 = 0;
};
// 56 bytes: the name cut to 31 characters and zero-padded to 32, the
// addresses big-endian, the DHCP flag little-endian.
QByteArray BuildNetworkBlock(const NetworkSettings& settings);

// The 8-byte identity of an address change: the six serial-number bytes
// (from 12 hexadecimal digits) and two zero bytes. False when the text is
// not exactly 12 hexadecimal digits, so that no request can address a
// device by a made-up identity.
bool IdentityFromSerialText(const std::string& serial, unsigned char identity[8]);

// The serial number as discovery shows it: 12 upper-case hex digits.
std::string SerialNumberText(unsigned long long serial);

} // namespace dravx
} // namespace kxlib

#endif
