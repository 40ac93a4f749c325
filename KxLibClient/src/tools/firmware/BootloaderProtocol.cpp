/*
 * Builds the requests of three message forms and checks or predicts their replies: text commands
 * carrying a serial number, fixed-length binary messages with big-endian fields, and lines of hex
 * digits with a checksum. A binary reply is compared with an expected one made by
 * CreateBootloaderResponse, a serial reply is checked directly against command and sequence
 * number. No state is kept, so the caller must pass the same sequence number to the check as to
 * the request.
 */
#include "tools/firmware/BootloaderProtocol.h"

#include <QList>
#include <QtEndian>

namespace kxlib {

QString AppCommandRequest(APP_COMMAND command, const QString& serialNumber, bool serialLine)
{
    // The serial number is appended after arg() has run, so a percent sign in it is not taken as a
    // placeholder.
    const QString request = QStringLiteral("Tolvane#%1#").arg(QChar(command)) + serialNumber;
    return serialLine ? "&" + request + "\r" : request;
}

QString AppCommandReply(APP_COMMAND command, const QString& serialNumber, bool serialLine)
{
    if (!serialLine)
        return QStringLiteral("Tolvane!");
    // On a serial line the expected text repeats the request, without its leading "&", ahead of
    // the answer.
    return "&#1\r" + QStringLiteral("Tolvane#%1#").arg(QChar(command)) + serialNumber
           + "\rTolvane!\r";
}

// The low byte comes from the last two hex digits, the high byte from the last two left once
// characters 10 and 11 are removed. "001122334455" gives 0x4455. A text of ten characters or fewer
// loses nothing, so both bytes are equal: "1234" gives 0x3434. A pair that is not hex counts as 0.
quint16 BootloaderDeviceId(const QString& serialNumber)
{
    bool ok = false;
    const unsigned low = serialNumber.right(2).toUInt(&ok, 16);
    const unsigned lowByte = ok ? low & 0xFF : 0;
    QString rest = serialNumber;
    rest.remove(10, 2);
    const unsigned high = rest.right(2).toUInt(&ok, 16);
    const unsigned highByte = ok ? high & 0xFF : 0;
    return static_cast<quint16>((highByte << 8) | lowByte);
}

// The result serves as a bit mask, not as an exact status: one shared bit is enough. For
// BLDR_PROGRAM a status of 0x0008 passes against 0x0038, while 0x4000 does not. The final 0
// matches no status.
quint16 BootloaderAcceptedStatus(BLDR_COMMAND command)
{
    switch (command) {
    case BLDR_CONNECT:
    case BLDR_RESET:
        return 0x4000;
    case BLDR_PROGRAM:
        return 0x0038;
    case BLDR_ERASE:
        return 0x2000;
    }
    return 0;
}

namespace {

void Put16(QByteArray& out, int offset, quint16 value)
{
    qToBigEndian<quint16>(value, out.data() + offset);
}

quint16 Get16(const QByteArray& in, int offset)
{
    return qFromBigEndian<quint16>(in.constData() + offset);
}

} // namespace

QByteArray CreateBootloaderCommand(BLDR_COMMAND command, quint16 deviceId, quint16 sequence)
{
    QByteArray out(kBootloaderRequestLength, '\0');
    Put16(out, 0, kBootloaderMagic);
    Put16(out, 2, deviceId);
    Put16(out, 4, sequence);
    out[6] = static_cast<char>(command);
    return out;
}

// The reply layout differs from the request's: the device id sits at offset 10 instead of 2, and a
// status follows at 16. The bytes left at zero are not compared by IsValidBootloaderResponse.
QByteArray CreateBootloaderResponse(BLDR_COMMAND command, quint16 deviceId, quint16 sequence)
{
    QByteArray out(kBootloaderReplyLength, '\0');
    Put16(out, 0, kBootloaderMagic);
    Put16(out, 4, sequence);
    out[6] = static_cast<char>(command);
    Put16(out, 10, deviceId);
    Put16(out, 16, BootloaderAcceptedStatus(command));
    return out;
}

bool IsValidBootloaderResponse(const QByteArray& received, const QByteArray& expected)
{
    // Both lengths are tested first because Get16 reads at fixed offsets without a check of its
    // own.
    if (received.size() < kBootloaderReplyLength || expected.size() < kBootloaderReplyLength)
        return false;
    return Get16(received, 0) == Get16(expected, 0) && Get16(received, 4) == Get16(expected, 4)
           && received.at(6) == expected.at(6) && Get16(received, 10) == Get16(expected, 10)
           && (Get16(received, 16) & Get16(expected, 16)) != 0;
}

QByteArray NumberToString(unsigned char value)
{
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out(2, '0');
    out[0] = digits[value >> 4];
    out[1] = digits[value & 0x0F];
    return out;
}

namespace {

// The line body after its start character: the bytes as hex, then the two's
// complement of their 8-bit sum, then CR LF.
QByteArray HexLine(char start, const QByteArray& bytes)
{
    QByteArray line(1, start);
    unsigned sum = 0;
    for (char b : bytes) {
        line += NumberToString(static_cast<unsigned char>(b));
        sum += static_cast<unsigned char>(b);
    }
    // A sum whose low byte is 0 gives 0x100, which the cast turns into "00". All bytes of a line
    // plus its checksum add up to 0 modulo 256.
    line += NumberToString(static_cast<unsigned char>(0x100 - (sum & 0xFF)));
    line += "\r\n";
    return line;
}

QByteArray SequenceBytes(int sequence)
{
    QByteArray out(2, '\0');
    out[0] = static_cast<char>((sequence >> 8) & 0xFF);
    out[1] = static_cast<char>(sequence & 0xFF);
    return out;
}

} // namespace

QByteArray CreateSerialBootloaderCommand(BLDRSRL_COMMAND command, int sequence)
{
    // Both reset commands go out as command byte 09.
    const unsigned char code = command == BLDRSRL_RESET || command == BLDRSRL_RESET_ERASED
                                   ? 0x09
                                   : static_cast<unsigned char>(command);
    // A reset with sequence 5 gives the bytes 00 05 01 09, which sum to 0F, so the line is
    // ":00050109F1" and CR LF.
    QByteArray bytes = SequenceBytes(sequence);
    bytes.append(char(0x01));
    bytes.append(static_cast<char>(code));
    return HexLine(':', bytes);
}

QByteArray CreateSerialBootloaderDataPacket(const QByteArray& data, int sequence)
{
    // Unlike a command line, a data line carries neither the 01 byte nor a command code; only the
    // start character tells them apart.
    return HexLine('*', SequenceBytes(sequence) + data);
}

bool IsSerialDataCommand(BLDRSRL_COMMAND command)
{
    return command == BLDRSRL_PROGRAM || command == BLDRSRL_PROGRAM_LAST;
}

bool CheckSerialBootloaderResponse(BLDRSRL_COMMAND command, const QByteArray& reply, int sequence)
{
    if (reply.size() < kSerialReplyCheckedLength)
        return false;
    QByteArray replyCommand;
    QList<QByteArray> statuses;
    switch (command) {
    case BLDRSRL_RESET:
        replyCommand = "09";
        statuses = {"4000"};
        break;
    case BLDRSRL_CONNECT:
        replyCommand = "03";
        statuses = {"4000"};
        break;
    case BLDRSRL_PROGRAM:
        replyCommand = "04";
        // Both program commands are answered with code 04, so the status separates them: 4008 is
        // accepted only for the last packet, 4000 and 4010 only for the others. The two resets
        // differ in the same way, by 4000 and E000.
        statuses = {"4000", "4010"};
        break;
    case BLDRSRL_ERASE:
        replyCommand = "07";
        statuses = {"E000"};
        break;
    case BLDRSRL_PROGRAM_LAST:
        replyCommand = "04";
        statuses = {"4008"};
        break;
    case BLDRSRL_RESET_ERASED:
        replyCommand = "09";
        statuses = {"E000"};
        break;
    }
    // The head is 11 characters long: "!3000", four sequence digits and two command digits. The
    // status therefore starts at 11 and the checksum at 15. For a reset with sequence 5,
    // "!3000000509400082" passes: 30+00+00+05+09+40+00 is 7E, and its complement is 82.
    const QByteArray head = "!3000" + NumberToString(static_cast<unsigned char>(sequence >> 8))
                            + NumberToString(static_cast<unsigned char>(sequence)) + replyCommand;
    if (!reply.startsWith(head) || !statuses.contains(reply.mid(11, 4)))
        return false;
    // The checksum covers the seven bytes after "!".
    unsigned sum = 0;
    // Head and status have already matched, so every pair summed here is known to be valid hex and
    // the conversion needs no error check.
    for (int i = 1; i < 15; i += 2)
        sum += reply.mid(i, 2).toUInt(nullptr, 16);
    return reply.mid(15, 2) == NumberToString(static_cast<unsigned char>(0x100 - (sum & 0xFF)));
}

} // namespace kxlib
