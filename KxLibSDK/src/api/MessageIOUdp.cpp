// Request and answer by UDP datagram.

#include <QElapsedTimer>

#include "api/KxLibAPI.h"
#include "udp/UdpSocket.h"

#include <functional>

namespace kxlib {

namespace {

// Bounds the datagrams taken off in one drain so that a flooding peer cannot
// hold the worker.
const int kMaxStaleDatagrams = 4096;

// Reads the next pending datagram whole; false when none could be read.
bool ReadNext(CUdpSocket* socket, QByteArray& data, QHostAddress& sender, quint16& senderPort)
{
    const qint64 size = socket->pendingDatagramSize();
    if (size <= 0)
        return false;
    data.resize(static_cast<int>(size));
    const qint64 n = socket->readDatagram(data.data(), size, &sender, &senderPort);
    if (n < 0)
        return false;
    data.resize(static_cast<int>(n));
    return true;
}

// Takes every stale datagram off the socket and its interface sockets (a
// plain readAll() on a datagram socket leaves them queued).
void DiscardPending(CUdpSocket* socket)
{
    QByteArray data;
    QHostAddress sender;
    quint16 senderPort = 0;
    for (int i = 0; i < kMaxStaleDatagrams && ReadNext(socket, data, sender, senderPort); ++i) {
    }
}

bool Exchange(const QHostAddress& address, unsigned short port, int tries, double maxWait,
              CUdpSocket* socket, const QByteArray& request,
              const std::function<bool(const QByteArray&)>& matches)
{
    if (!socket)
        return false;
    DiscardPending(socket);

    bool found = false;
    int attempts = 0;
    do {
        QElapsedTimer start;
        start.start();
        socket->WriteDatagram(request, address, port);
        ++attempts;
        do {
            CKxLibAPI::sleep(0.02);
            QByteArray data;
            QHostAddress sender;
            quint16 senderPort = 0;
            while (!found && ReadNext(socket, data, sender, senderPort)) {
                // Any host may answer (the request may have been a broadcast);
                // only the source port tells an answer.
                found = senderPort == port && matches(data);
                if (CKxLibAPI::GetWaitTime(&start, maxWait) <= 0.0)
                    break;
            }
        } while (!found && CKxLibAPI::GetWaitTime(&start, maxWait) > 0.0);
    } while (!found && attempts < tries);
    return found;
}

} // namespace

bool CKxLibAPI::WaitForMsgUdp(const QHostAddress& address, unsigned short port, int tries,
                              double maxWait, CUdpSocket* socket, const QString& request,
                              const QString& expected)
{
    const QByteArray wanted = expected.toLatin1();
    return Exchange(address, port, tries, maxWait, socket, request.toLatin1(),
                    [&wanted](const QByteArray& data) { return data.contains(wanted); });
}

bool CKxLibAPI::WaitForMsgUdp(const QHostAddress& address, unsigned short port, int tries,
                              double maxWait, CUdpSocket* socket, const QByteArray& request,
                              const QByteArray& expected)
{
    return Exchange(address, port, tries, maxWait, socket, request,
                    [&expected](const QByteArray& data) { return data == expected; });
}

} // namespace kxlib
