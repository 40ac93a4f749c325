/*
 * Makes a group of UDP sockets behave as one: the socket itself plus one helper per local IPv4
 * address, all on the same port. A successful bind() creates the helpers through InitBroadcast(),
 * and close(), a new bind or destruction deletes them through ResetBroadcast(). Broadcasts are
 * sent from every helper, while other datagrams leave through the main socket. On the receiving
 * side pendingDatagramSize() looks for a socket with data and remembers it in m_pendingSocket, and
 * the read functions then take the datagram from that socket. Because of this shared choice, a
 * size query and the read after it refer to the same datagram.
 */
#include "udp/UdpSocket.h"

#include <QNetworkAddressEntry>
#include <QNetworkInterface>

namespace kxlib {

namespace {

// Upper bound of empty datagrams discarded in one look for the next datagram,
// so that a peer flooding empty datagrams cannot hold the caller forever.
const int kMaxEmptyDiscards = 1024;

// Qt binds "any address" dual-stack; the protocol is IPv4 only, and callers
// expect "0.0.0.0" as the local address and plain IPv4 senders.
QHostAddress Ipv4Wildcard(const QHostAddress& address)
{
    if (address == QHostAddress(QHostAddress::Any)
        || address == QHostAddress(QHostAddress::AnyIPv6))
        return QHostAddress(QHostAddress::AnyIPv4);
    return address;
}

} // namespace

CUdpSocket::CUdpSocket(QObject* parent) : QUdpSocket(parent) {}

// The helpers have no QObject parent, so they must be deleted here explicitly.
CUdpSocket::~CUdpSocket()
{
    ResetBroadcast();
}

bool CUdpSocket::bind(const QHostAddress& address, quint16 port)
{
    return bind(address, port, DefaultForPlatform);
}

bool CUdpSocket::bind(quint16 port)
{
    return bind(QHostAddress(QHostAddress::AnyIPv4), port, DefaultForPlatform);
}

bool CUdpSocket::bind(quint16 port, BindMode mode)
{
    return bind(QHostAddress(QHostAddress::AnyIPv4), port, mode);
}

bool CUdpSocket::bind(const QHostAddress& address, quint16 port, BindMode mode)
{
    // The interface sockets share this socket's port: the wildcard socket
    // must allow that whatever mode the caller chose.
    if (!QUdpSocket::bind(Ipv4Wildcard(address), port, mode | ReuseAddressHint))
        return false;
    // This has to follow the bind, because the helpers copy the port from localPort(). With port 0
    // the system picks the number only during the bind. A helper that fails to bind does not
    // change the result.
    InitBroadcast();
    return true;
}

qint64 CUdpSocket::WriteDatagram(const QByteArray& data, const QHostAddress& address, quint16 port)
{
    if (address == QHostAddress(QHostAddress::Broadcast))
        return BroadcastDatagram(data, port);
    return writeDatagram(data, address, port);
}

qint64 CUdpSocket::BroadcastDatagram(const QByteArray& data, quint16 port)
{
    // Stays 0 when there are no helpers, for example before the first bind; otherwise the result
    // of the last helper in the list is returned.
    qint64 result = 0;
    for (QUdpSocket* socket : qAsConst(m_broadcastSockets))
        result = socket->writeDatagram(data, QHostAddress(QHostAddress::Broadcast), port);
    return result;
}

qint64 CUdpSocket::PendingSizeOf(QUdpSocket* socket)
{
    // A socket that is neither bound nor connected, such as a helper whose bind failed, counts as
    // having nothing to read.
    const SocketState s = socket->state();
    if (s != BoundState && s != ConnectedState)
        return 0;
    // An empty datagram is taken off the queue here: left pending it would
    // keep hasPendingDatagrams() true while no read ever consumes it.
    for (int discarded = 0; discarded < kMaxEmptyDiscards; ++discarded) {
        if (!socket->QUdpSocket::hasPendingDatagrams())
            return 0;
        const qint64 size = socket->QUdpSocket::pendingDatagramSize();
        if (size > 0)
            return size;
        char scratch;
        socket->QUdpSocket::readDatagram(&scratch, 1);
    }
    // The discard limit was reached: 0 is reported even if more datagrams are queued, and a later
    // call goes on from there.
    return 0;
}

qint64 CUdpSocket::pendingDatagramSize()
{
    // A choice made earlier is kept while that socket still has data. If a helper reported 40
    // bytes and a datagram then reaches the main socket, the next read still returns the 40 bytes
    // the caller made room for.
    if (m_pendingSocket) {
        const qint64 size = PendingSizeOf(m_pendingSocket);
        if (size > 0)
            return size;
        m_pendingSocket = nullptr;
    }
    // A fresh search asks the main socket first and then the helpers in list order.
    qint64 size = PendingSizeOf(this);
    if (size > 0) {
        m_pendingSocket = this;
        return size;
    }
    for (QUdpSocket* socket : qAsConst(m_broadcastSockets)) {
        size = PendingSizeOf(socket);
        if (size > 0) {
            m_pendingSocket = socket;
            return size;
        }
    }
    return 0;
}

bool CUdpSocket::hasPendingDatagrams()
{
    return pendingDatagramSize() > 0;
}

qint64 CUdpSocket::readDatagram(char* data, qint64 maxSize, QHostAddress* address, quint16* port)
{
    // This call also selects the socket: whenever it returns more than 0, m_pendingSocket is set
    // and can be used below.
    if (pendingDatagramSize() == 0)
        return 0;
    // Reading zero bytes discards the datagram, so a null buffer drops it rather than leaving it
    // queued.
    if (!data)
        maxSize = 0;
    const qint64 n = m_pendingSocket->QUdpSocket::readDatagram(data, maxSize, address, port);
    // The choice ends with the read, so the next query searches all the sockets again.
    m_pendingSocket = nullptr;
    return n;
}

qint64 CUdpSocket::readDatagramAndInterface(char* data, qint64 maxSize, QHostAddress* address,
                                            QList<QHostAddress>* interFace, quint16* port)
{
    if (pendingDatagramSize() == 0)
        return 0;
    if (!data)
        maxSize = 0;
    QUdpSocket* socket = m_pendingSocket;
    const qint64 n = socket->QUdpSocket::readDatagram(data, maxSize, address, port);
    const QHostAddress local = socket->localAddress();
    m_pendingSocket = nullptr;
    if (!interFace)
        return n;

    if (local == QHostAddress(QHostAddress::AnyIPv4)) {
        interFace->append(local);
        return n;
    }
    // The interface the datagram came in on, then every address of it.
    const QString localText = local.toString();
    int number = -1;
    for (const auto& pair : qAsConst(m_broadcastInterfaces)) {
        if (pair.first.toString() == localText)
            number = pair.second;
    }
    if (number < 0)
        return n;
    for (const auto& pair : qAsConst(m_broadcastInterfaces)) {
        if (pair.second == number)
            interFace->append(pair.first);
    }
    return n;
}

void CUdpSocket::close()
{
    ResetBroadcast();
    QUdpSocket::close();
}

void CUdpSocket::InitBroadcast()
{
    // Sockets of an earlier bind never survive into a new one.
    ResetBroadcast();

    const quint16 port = localPort();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (int n = 0; n < interfaces.size(); ++n) {
        const QNetworkInterface& iface = interfaces.at(n);
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        // An interface must be both up and running to get helpers. Later changes to the interfaces
        // are picked up only when this function runs again.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning))
            continue;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress ip = entry.ip();
            if (ip == QHostAddress(QHostAddress::LocalHost)
                || ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // An address that already has a bound helper is skipped, so a broadcast does not leave
            // twice from the same address.
            bool known = false;
            for (QUdpSocket* socket : qAsConst(m_broadcastSockets))
                known = known || socket->localAddress() == ip;
            if (known)
                continue;

            QUdpSocket* socket = new QUdpSocket();
            // Listeners connect only to the main socket, so data arriving at a helper has to be
            // announced there.
            connect(socket, &QUdpSocket::readyRead, this, &CUdpSocket::OnBroadcastReceive);
            m_broadcastSockets.append(socket);
            // A failed bind leaves a socket that never sends nor receives.
            socket->bind(ip, port, ShareAddress);
            // The position n is shared by all addresses of one interface, which is how
            // readDatagramAndInterface() groups them. The address is taken after the bind so that
            // it equals what the helper reports on a read.
            m_broadcastInterfaces.append(qMakePair(socket->localAddress(), n));
        }
    }
}

void CUdpSocket::ResetBroadcast()
{
    while (!m_broadcastSockets.isEmpty()) {
        QUdpSocket* socket = m_broadcastSockets.takeFirst();
        // Forget the helper before deleting it, or the next size query would use a dangling
        // pointer.
        if (m_pendingSocket == socket)
            m_pendingSocket = nullptr;
        delete socket;
    }
}

void CUdpSocket::OnBroadcastReceive()
{
    emit readyRead();
}

void CUdpSocket::connectToHost(const QString& hostName, quint16 port, OpenMode mode,
                               NetworkLayerProtocol protocol)
{
    // Host and port are remembered for open(). close() leaves them alone, so a closed socket can
    // be opened again to the same host.
    m_hostName = hostName;
    m_hostPort = port;
    QUdpSocket::connectToHost(hostName, port, mode, protocol);
}

void CUdpSocket::connectToHost(const QHostAddress& address, quint16 port, OpenMode mode)
{
    m_hostName = address.toString();
    m_hostPort = port;
    QUdpSocket::connectToHost(address, port, mode);
}

bool CUdpSocket::open(OpenMode mode)
{
    // Without a remembered host there is nothing to open.
    if (m_hostName.isEmpty() || m_hostPort == 0)
        return false;
    connectToHost(m_hostName, m_hostPort, mode);
    // Blocks the caller for up to 100 milliseconds and returns false if the socket is not
    // connected by then.
    return waitForConnected(100);
}

} // namespace kxlib

#include "moc_UdpSocket.cpp"
