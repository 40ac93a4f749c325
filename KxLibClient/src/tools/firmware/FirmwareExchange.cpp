/*
 * Sends update requests to a device and blocks until the matching reply arrives or the tries run
 * out. Text commands and network bootloader requests share the loop in SendUntilAnswered and
 * differ in the check they pass to it, while binary frames and the two serial forms have loops of
 * their own. For the network bootloader, PrepareBootloaderRequest comes first: it stores a request
 * and its expected reply, which the caller then hands to SendAndWaitForResponse. The serial
 * bootloader builds its lines itself and overwrites the same transmit buffer. A false result
 * covers both an unanswered request and one that could not be sent.
 */
#include "tools/firmware/FirmwareExchange.h"

#include <QElapsedTimer>

#include "connection/SerialPort.h"
#include "tools/firmware/BinaryUpdateProtocol.h"
#include "udp/UdpSocket.h"

namespace kxlib {

namespace {

// Datagrams dropped before a request at most: a peer flooding the socket
// cannot hold the update in the drain.
const int kMaxDroppedDatagrams = 4096;
// Largest datagram read; longer ones are cut.
const int kMaxDatagram = 1024;
// Pause between two looks at the socket while a time-out runs.
const unsigned long kSocketPollMs = 1;
// Wait for serial input after each poll interval.
const double kSerialAppWaitSeconds = 0.5;
const double kSerialBootWaitSeconds = 0.1;

} // namespace

CFirmwareExchange::CFirmwareExchange(CUdpSocket* socket) : m_socket(socket) {}

void CFirmwareExchange::Status(const QString& line)
{
    if (m_status)
        m_status(line);
}

// A late reply to an earlier exchange may still be queued, and for text commands it could equal
// the reply expected now, so the queue is emptied before a new request goes out.
void CFirmwareExchange::DropPendingDatagrams()
{
    if (!m_socket)
        return;
    char scratch[kMaxDatagram];
    for (int i = 0; i < kMaxDroppedDatagrams && m_socket->hasPendingDatagrams(); ++i)
        m_socket->readDatagram(scratch, sizeof(scratch));
}

bool CFirmwareExchange::ReadDatagram(QByteArray* data, QHostAddress* from, quint16* fromPort,
                                     int maxSize)
{
    if (!m_socket || !m_socket->hasPendingDatagrams())
        return false;
    data->resize(maxSize);
    const qint64 n = m_socket->readDatagram(data->data(), maxSize, from, fromPort);
    // A failed read and an empty datagram both leave an empty array but still count as read, so
    // the caller judges it like any other datagram and goes on to the next one.
    data->resize(n > 0 ? static_cast<int>(n) : 0);
    return true;
}

void CFirmwareExchange::SendDatagram(const QByteArray& data, const QHostAddress& address,
                                     unsigned short port)
{
    if (m_socket)
        m_socket->WriteDatagram(data, address, port);
}

// The sender check of every network exchange: the device's address (IPv4
// and IPv4-mapped IPv6 alike) and the port the request went to.
static bool FromDevice(const QHostAddress& from, quint16 fromPort, const QHostAddress& address,
                       unsigned short port)
{
    return fromPort == port && from.isEqual(address, QHostAddress::TolerantConversion);
}

bool CFirmwareExchange::SendUntilAnswered(const QByteArray& request, const QString& sendStatus,
                                          unsigned long timeoutMs, unsigned tries,
                                          const QHostAddress& address, unsigned short port,
                                          const ReplyCheck& accept)
{
    if (!m_socket)
        return false;
    // Done once, before the first send and not between tries: the request is resent unchanged, so
    // a slow answer to the first send is still good during the second.
    DropPendingDatagrams();
    for (unsigned t = 0; t < tries; ++t) {
        if (!sendStatus.isEmpty())
            Status(sendStatus);
        SendDatagram(request, address, port);
        QElapsedTimer timer;
        timer.start();
        // The time-out covers the whole try: datagrams that are turned down do not restart it.
        // With 3 tries of 500 ms a silent device is given up after about 1.5 s. A time-out of 0
        // sends without looking for a reply.
        while (static_cast<unsigned long>(timer.elapsed()) < timeoutMs) {
            QByteArray data;
            QHostAddress from;
            quint16 fromPort = 0;
            if (!ReadDatagram(&data, &from, &fromPort, kMaxDatagram)) {
                // Sleeps just when the socket is empty, so a queue of unrelated datagrams is
                // worked through without a pause between them.
                CSleepThread::msleep(kSocketPollMs);
                continue;
            }
            // The sender verdict is handed to the check instead of filtering here, because the
            // text commands report foreign datagrams before turning them down.
            if (accept(data, FromDevice(from, fromPort, address, port)))
                return true;
        }
    }
    return false;
}

bool CFirmwareExchange::SendAndWaitForResponse(const QString& request, const QString& expected,
                                               unsigned long timeoutMs, unsigned tries,
                                               const QHostAddress& address, unsigned short port)
{
    // Every datagram read is reported, whoever sent it.
    const QString sending = "Sending command = " + request;
    return SendUntilAnswered(request.toLatin1(), sending, timeoutMs, tries, address, port,
                             [this, &expected](const QByteArray& data, bool fromDevice) {
                                 // Latin-1 maps every byte to one character, so comparing the
                                 // texts compares the datagrams byte for byte, length included.
                                 const QString text = QString::fromLatin1(data);
                                 Status("Received message = " + text);
                                 return text == expected && fromDevice;
                             });
}

// Unlike the network form this never resends; the polls just give the one request more time. The
// port must already be open, since it is not opened here.
bool CFirmwareExchange::SendAndWaitForResponseSerial(const QString& request,
                                                     const QString& expected,
                                                     unsigned long intervalMs, unsigned polls)
{
    if (!m_port || !m_port->IsConnected())
        return false;
    if (m_port->Write(request.toUtf8()) <= 0)
        return false;
    const QByteArray wanted = expected.toUtf8();
    QByteArray received;
    for (unsigned p = 0; p < polls; ++p) {
        CSleepThread::msleep(intervalMs);
        // The count is taken before the wait, and no more than that is asked for; bytes that
        // arrive during the wait are left for the next poll.
        const qint64 noted = m_port->BytesAvailable();
        // Each read replaces the previous one instead of adding to it, so the whole reply, echo
        // included, has to come out of a single read.
        if (m_port->WaitForReadyRead(kSerialAppWaitSeconds) && noted > 0)
            received = m_port->Read(static_cast<quint64>(noted));
        if (received == wanted)
            return true;
    }
    return false;
}

// Needs the serial number set beforehand, as the device id is derived from it. Request and
// expected reply are built with the same sequence number, which moves on afterwards; resending the
// stored buffer therefore keeps its number, and a new number takes a new call. The 16-bit counter
// wraps from 65535 to 0.
void CFirmwareExchange::PrepareBootloaderRequest(BLDR_COMMAND command, const QByteArray& piece)
{
    const quint16 deviceId = BootloaderDeviceId(m_serialNumber);
    m_txBuffer = CreateBootloaderCommand(command, deviceId, m_bootSequence);
    // Data beyond 24 bytes is cut without notice, so the caller has to split it: a piece of 40
    // bytes would lose its last 16. The longest request is 7 + 24 = 31 bytes, and without a piece
    // it stays at 7.
    m_txBuffer.append(piece.left(kBootloaderPieceLength));
    m_expectedReply = CreateBootloaderResponse(command, deviceId, m_bootSequence);
    ++m_bootSequence;
}

bool CFirmwareExchange::SendAndWaitForResponse(const QByteArray& request,
                                               const QByteArray& expected, unsigned long timeoutMs,
                                               unsigned tries, const QHostAddress& address,
                                               unsigned short port)
{
    // The empty status text keeps these requests out of the progress output, where a line for
    // every program piece would swamp the rest.
    return SendUntilAnswered(request, QString(), timeoutMs, tries, address, port,
                             [&expected](const QByteArray& data, bool fromDevice) {
                                 return fromDevice && IsValidBootloaderResponse(data, expected);
                             });
}

bool CFirmwareExchange::SendAndWaitForResponseSerialBootLoaderCMD(BLDRSRL_COMMAND command,
                                                                  const QByteArray& data, int tries,
                                                                  unsigned long pollMs,
                                                                  unsigned long budgetMs)
{
    // A poll interval of 0 would divide by zero when the budget is computed below.
    if (!m_port || pollMs == 0)
        return false;
    // Opens a closed port on demand, where the serial application command gives up instead.
    if (!m_port->IsConnected() && !m_port->Connect(0.5))
        return false;
    // The budget counts polls, not time. With 1000 ms and 100 ms it is 10: ten empty polls are
    // counted and the eleventh ends the try. The wait inside each poll comes on top, so a try can
    // outlast budgetMs.
    const unsigned long budget = budgetMs / pollMs;
    for (int t = 0; t < tries; ++t) {
        // Kept in a local because the member has already moved on when the reply is checked
        // against this try's number.
        const int sequence = m_serialSequence;
        m_txBuffer = IsSerialDataCommand(command)
                         ? CreateSerialBootloaderDataPacket(data, sequence)
                         : CreateSerialBootloaderCommand(command, sequence);
        // Advances before the write, so a try whose write fails still uses up its number and the
        // next line never repeats it.
        ++m_serialSequence;
        // A stray byte or a late reply to an earlier try must not spoil this
        // one: every try starts with an empty line and collects afresh, from
        // the first "!".
        m_port->ReadAll();
        if (m_port->Write(m_txBuffer) <= 0)
            continue;
        QByteArray reply;
        unsigned long emptyPolls = 0;
        for (;;) {
            CSleepThread::msleep(pollMs);
            const qint64 noted = m_port->BytesAvailable();
            bool grew = false;
            if (m_port->WaitForReadyRead(kSerialBootWaitSeconds) && noted > 0) {
                QByteArray bytes = m_port->Read(static_cast<quint64>(noted));
                if (reply.isEmpty()) {
                    // Applies until the first "!" is found: "xx!30" starts the reply as "!30", and
                    // bytes without "!" are dropped whole. Later bytes are appended as they come.
                    const int start = bytes.indexOf('!');
                    bytes = start < 0 ? QByteArray() : bytes.mid(start);
                }
                grew = !bytes.isEmpty();
                reply.append(bytes);
            }
            if (reply.size() >= kSerialReplyLength)
                break;
            // Polls that bring nothing toward a reply use the budget, so a
            // line full of noise ends the try like a silent one.
            if (!grew) {
                if (emptyPolls >= budget)
                    break;
                ++emptyPolls;
            }
        }
        // The length is tested again because the loop also ends when the budget is spent, with a
        // reply that may be short or empty. A reply that fails the check leads to the next try
        // with a fresh number.
        if (reply.size() >= kSerialReplyLength
            && CheckSerialBootloaderResponse(command, reply, sequence))
            return true;
    }
    return false;
}

// Sends the same frame again after each round of 11 polls, which makes 4 x 11 = 44 polls at most;
// with 50 ms per poll a silent device is given up after roughly 2.2 s.
bool CFirmwareExchange::SendBinaryUpdateRequest(const QByteArray& frame, T_COMMANDS request,
                                                unsigned long pollMs, const QHostAddress& address,
                                                unsigned short port)
{
    if (!m_socket || frame.isEmpty())
        return false;
    DropPendingDatagrams();
    // Lives across all sends, so a reply frame spread over several datagrams can still be
    // completed after the request has been repeated.
    CBinaryReplyAssembler assembler;
    for (int s = 0; s < kBinarySends; ++s) {
        SendDatagram(frame, address, port);
        for (int p = 0; p < kBinaryPolls; ++p) {
            CSleepThread::msleep(pollMs);
            QByteArray data;
            QHostAddress from;
            quint16 fromPort = 0;
            if (!ReadDatagram(&data, &from, &fromPort, kMaxDatagram))
                continue;
            // Tested before the bytes reach the assembler, so that foreign data cannot get mixed
            // into a half-received frame. A foreign datagram still uses up its poll.
            if (!FromDevice(from, fromPort, address, port))
                continue;
            // One datagram can complete more than one message; those that do not answer this
            // request are passed over.
            for (const QByteArray& message : assembler.Feed(data)) {
                if (IsBinaryUpdateReply(request, message))
                    return true;
            }
        }
    }
    return false;
}

} // namespace kxlib
