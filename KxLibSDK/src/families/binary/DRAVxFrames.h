#ifndef KXLIB_DRAVXFRAMES_H
#define KXLIB_DRAVXFRAMES_H

#include <QByteArray>

namespace kxlib {

// The binary family's requests as wire frames, and the checks of the
// answers it accepts. Pure functions: bytes in, bytes or verdicts out.
namespace dravx {

// Memory read of length bytes from address.
QByteArray ReadRequest(unsigned int address, unsigned int length);
// Memory write of data at address.
QByteArray WriteRequest(unsigned int address, const QByteArray& data);
// Store the parameters in the device (command byte only).
QByteArray SaveRequest();
// Software trigger: four u32 flags, flag k set when k == trigger and k is
// one of the controller's triggerCount inputs.
QByteArray TriggerRequest(int trigger, int triggerCount);
// Network settings change for the device with the 8-byte identity.
QByteArray SetNetworkRequest(const unsigned char* identity, const QByteArray& block);
// The one answer that acknowledges a network settings change.
QByteArray SetNetworkAnswer();

// A memory read answer (message without CRC): first byte 0xC0 or 0xC1,
// u32 announced length, then the data. True, with the data, only when the
// data are exactly as long as announced and that length is one of the
// two blocks (240 or 100 bytes).
bool ParseReadAnswer(const QByteArray& message, QByteArray& data);
// An acknowledgement: exactly the code byte followed by the u32 value 1.
bool IsAcknowledge(const QByteArray& message, unsigned char code);

} // namespace dravx
} // namespace kxlib

#endif
