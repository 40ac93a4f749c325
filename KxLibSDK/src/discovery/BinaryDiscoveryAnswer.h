#ifndef KXLIB_BINARYDISCOVERYANSWER_H
#define KXLIB_BINARYDISCOVERYANSWER_H

#include <QByteArray>

#include "families/binary/DiscoveryRecord.h"

namespace kxlib {

// The binary discovery request as it goes over UDP and serial lines.
QByteArray BinaryDiscoveryRequest();

// Decodes one datagram into a complete frame's message (without its CRC).
// False when the datagram holds no frame with a correct CRC.
bool MessageFromDatagram(const QByteArray& datagram, QByteArray& message);

// Checks a decoded discovery answer message (command byte, u32 little-endian
// payload length, payload) and parses its payload. False when the command is
// not the discovery answer, the length field disagrees with the payload, the
// vendor field lacks "Tolvane", the model field names no known model, or the
// parser rejects the payload (empty model).
bool DecodeBinaryDiscoveryAnswer(const QByteArray& message, DISCOVERY_PARAMS& record);

// The model names for which a controller is created.
bool IsBinaryFamilyModel(const QString& model);

// The MAC address as 12 upper-case hexadecimal digits.
QString MacText(unsigned long long mac);

} // namespace kxlib

#endif
