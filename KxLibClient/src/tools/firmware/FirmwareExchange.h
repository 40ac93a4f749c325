#ifndef KXLIB_FIRMWAREEXCHANGE_H
#define KXLIB_FIRMWAREEXCHANGE_H

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QThread>

#include <functional>

#include "frame/CKxUtils.h"
#include "tools/firmware/BootloaderProtocol.h"

namespace kxlib {

class CSerialPort;
class CUdpSocket;

// Blocks the calling (GUI) thread: the update runs synchronously.
class CSleepThread : public QThread
{
public:
    static void msleep(unsigned long ms) { QThread::msleep(ms); }
};

// The device exchanges of a firmware update: application commands, network
// and serial bootloader requests, and the binary family's update frames.
// Each sends a request and waits for the one reply that answers it, within
// a bounded number of tries and polls. Replies are taken only from the
// device's address and the port the request went to; everything else is
// read and ignored.
class CFirmwareExchange
{
public:
    explicit CFirmwareExchange(CUdpSocket* socket);

    // Where progress lines of the network application commands go.
    void SetStatusSink(std::function<void(const QString&)> sink) { m_status = std::move(sink); }
    // The dialog's serial port for the serial exchanges (null: none open).
    void SetSerialPort(CSerialPort* port) { m_port = port; }
    CSerialPort* SerialPort() const { return m_port; }
    void SetSerialNumber(const QString& serialNumber) { m_serialNumber = serialNumber; }

    // Application command over the network: up to `tries` sends, each
    // followed by `timeoutMs` of polling; true on a datagram whose text is
    // exactly `expected`, from `address`:`port`.
    bool SendAndWaitForResponse(const QString& request, const QString& expected,
                                unsigned long timeoutMs, unsigned tries,
                                const QHostAddress& address, unsigned short port);
    // Application command over the serial port: written once, then `polls`
    // polls of `intervalMs` each; true when what one poll read is exactly
    // `expected`.
    bool SendAndWaitForResponseSerial(const QString& request, const QString& expected,
                                      unsigned long intervalMs, unsigned polls);

    // Network bootloader: the same request resent unchanged up to `tries`
    // times; true on a valid reply (IsValidBootloaderResponse) from
    // `address`:`port`.
    bool SendAndWaitForResponse(const QByteArray& request, const QByteArray& expected,
                                unsigned long timeoutMs, unsigned tries,
                                const QHostAddress& address, unsigned short port);
    // Builds the next network bootloader request (and its expected reply)
    // with the running sequence number; a program request carries `piece`.
    void PrepareBootloaderRequest(BLDR_COMMAND command, const QByteArray& piece = QByteArray());
    const QByteArray& TxBuffer() const { return m_txBuffer; }
    const QByteArray& ExpectedReply() const { return m_expectedReply; }
    quint16 BootSequence() const { return m_bootSequence; }

    // Serial bootloader: each try builds a new line with the next sequence
    // number and starts with an empty reply buffer; bytes before "!" are
    // dropped. `pollMs` is the poll interval and `budgetMs` / `pollMs` the
    // number of polls without input a try may make (at least one poll).
    bool SendAndWaitForResponseSerialBootLoaderCMD(BLDRSRL_COMMAND command, const QByteArray& data,
                                                   int tries, unsigned long pollMs,
                                                   unsigned long budgetMs);
    int SerialSequence() const { return m_serialSequence; }
    void SetSerialSequence(int sequence) { m_serialSequence = sequence; }

    // Binary family: the request frame sent up to 4 times, each followed by
    // 11 polls of `pollMs`; true on a reply frame from `address`:`port` that
    // meets the condition of `request` (IsBinaryUpdateReply).
    bool SendBinaryUpdateRequest(const QByteArray& frame, T_COMMANDS request, unsigned long pollMs,
                                 const QHostAddress& address, unsigned short port);
    // Sends one datagram without waiting.
    void SendDatagram(const QByteArray& data, const QHostAddress& address, unsigned short port);

    static constexpr int kBinarySends = 4;
    static constexpr int kBinaryPolls = 11;

private:
    // Whether a datagram answers the request; `fromDevice`: it came from the
    // device's address and the port the request went to.
    using ReplyCheck = std::function<bool(const QByteArray& data, bool fromDevice)>;

    void Status(const QString& line);
    // The network exchange: drops what is waiting, then up to `tries` sends of
    // `request` (each announced by `sendStatus` unless it is empty), each
    // followed by `timeoutMs` of polling; true as soon as `accept` takes a
    // datagram.
    bool SendUntilAnswered(const QByteArray& request, const QString& sendStatus,
                           unsigned long timeoutMs, unsigned tries, const QHostAddress& address,
                           unsigned short port, const ReplyCheck& accept);
    // Reads and drops every datagram waiting (a bounded number).
    void DropPendingDatagrams();
    // Reads one pending datagram (at most `maxSize` bytes); false when none.
    bool ReadDatagram(QByteArray* data, QHostAddress* from, quint16* fromPort, int maxSize);

    CUdpSocket* m_socket;
    CSerialPort* m_port = nullptr;
    QString m_serialNumber;
    std::function<void(const QString&)> m_status;

    QByteArray m_txBuffer;
    QByteArray m_expectedReply;
    quint16 m_bootSequence = 0;
    int m_serialSequence = 0;
};

} // namespace kxlib

#endif
