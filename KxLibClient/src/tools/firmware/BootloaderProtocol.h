#ifndef KXLIB_BOOTLOADERPROTOCOL_H
#define KXLIB_BOOTLOADERPROTOCOL_H

#include <QByteArray>
#include <QString>

namespace kxlib {

// Wire formats of the bootloader family's update: the two application
// commands the running firmware understands, the network bootloader's
// datagrams and the serial bootloader's hex lines. Pure builders and reply
// checks; the exchanges that send them are in FirmwareExchange.

// --- application commands ---------------------------------------------------

enum APP_COMMAND
{
    APP_ERASE_EEPROM = 'E',
    APP_BOOTLOADER = 'B'
};

// "Tolvane#E#<serial>" as one datagram; on a serial line "&" in front and CR
// after it.
QString AppCommandRequest(APP_COMMAND command, const QString& serialNumber, bool serialLine);
// The whole reply: "Tolvane!" over the network; on a serial line the echo of
// the bracketed request and "Tolvane!", each line ended by CR.
QString AppCommandReply(APP_COMMAND command, const QString& serialNumber, bool serialLine);

// --- network bootloader (UDP) -----------------------------------------------

enum BLDR_COMMAND
{
    BLDR_CONNECT = 3,
    BLDR_PROGRAM = 4,
    BLDR_ERASE = 7,
    BLDR_RESET = 9
};

const quint16 kBootloaderMagic = 0x5AA5;
const int kBootloaderRequestLength = 7;
const int kBootloaderReplyLength = 19;
// Largest data piece of a program request.
const int kBootloaderPieceLength = 24;

// Device id of the network bootloader: low byte from the last two characters
// of the serial number, high byte from the last two of what remains after
// characters 10 and 11 are removed, both read as hexadecimal (0 when they are
// no hexadecimal number).
quint16 BootloaderDeviceId(const QString& serialNumber);

// Reply status bits of which at least one accepts the command.
quint16 BootloaderAcceptedStatus(BLDR_COMMAND command);

// The 7-byte request: magic, device id, sequence number, command.
QByteArray CreateBootloaderCommand(BLDR_COMMAND command, quint16 deviceId, quint16 sequence);
// The 19-byte expected reply: magic, sequence and command at offsets 0, 4
// and 6, device id at offset 10, the accepted status bits at offset 16.
QByteArray CreateBootloaderResponse(BLDR_COMMAND command, quint16 deviceId, quint16 sequence);
// A received datagram is a reply to the request when it holds at least 19
// bytes, its magic, command, device id and sequence equal the expected ones
// and its status shares a bit with the accepted status. (Sender address and
// port are the exchange's to check.)
bool IsValidBootloaderResponse(const QByteArray& received, const QByteArray& expected);

// --- serial bootloader (hex lines) ------------------------------------------

enum BLDRSRL_COMMAND
{
    BLDRSRL_RESET = 1,
    BLDRSRL_CONNECT = 3,
    BLDRSRL_PROGRAM = 4,
    BLDRSRL_ERASE = 7,
    BLDRSRL_PROGRAM_LAST = 8,
    BLDRSRL_RESET_ERASED = 9
};

const int kSerialReplyLength = 19;
const int kSerialReplyCheckedLength = 17;

// Two upper-case hexadecimal digits.
QByteArray NumberToString(unsigned char value);

// ":" seqHi seqLo 01 command checksum CR LF.
QByteArray CreateSerialBootloaderCommand(BLDRSRL_COMMAND command, int sequence);
// "*" seqHi seqLo data checksum CR LF.
QByteArray CreateSerialBootloaderDataPacket(const QByteArray& data, int sequence);
// Whether the line sent with `sequence` is a data line.
bool IsSerialDataCommand(BLDRSRL_COMMAND command);
// The reply to the last line sent (with `sequence`): "!" 30 00 seqHi seqLo
// command status checksum, of which the first 17 characters are checked.
bool CheckSerialBootloaderResponse(BLDRSRL_COMMAND command, const QByteArray& reply, int sequence);

} // namespace kxlib

#endif
