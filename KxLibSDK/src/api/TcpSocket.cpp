/*
 * Wraps a Qt TCP socket as a connection whose open and close calls block for a limited time. The
 * constructor routes the socket's signals into the object, Connect opens the link and then sets
 * keep-alive on the live descriptor, and a change to the unconnected state is passed on as the
 * single state signal. The destructor cuts that routing before it deletes the socket.
 */
#include "api/TcpSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kxlib {

bool CTcpPlatformSpecific::SetTCPKeepAlive(int descriptor, bool enable, int idleMs, int intervalMs)
{
    // Without a descriptor there is nothing to set, which counts as success.
    if (descriptor == -1)
        return true;

    bool ok = true;
    const int keepAlive = enable ? 1 : 0;
    if (setsockopt(descriptor, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, sizeof(keepAlive)) != 0)
        ok = false;
    // Integer division drops the rest: 1500 ms becomes 1 s, and less than 1000 ms becomes 0.
    const int interval = intervalMs / 1000;
    if (setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof(interval)) != 0)
        ok = false;
    const int idle = idleMs / 1000;
    if (setsockopt(descriptor, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle)) != 0)
        ok = false;
    return ok;
}

CTcpSocket::CTcpSocket(const QHostAddress& address, unsigned short port)
    : CConnectionBase(nullptr), m_address(address), m_port(port), m_socket(new QTcpSocket(nullptr))
{
    m_device = m_socket;
    connect(m_socket, &QAbstractSocket::stateChanged, this, &CTcpSocket::OnStateChanges);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &CTcpSocket::OnError);
}

CTcpSocket::~CTcpSocket()
{
    // Destroying a live socket aborts it; the owner is going away too, so
    // that last state change is not reported.
    m_socket->disconnect(this);
    m_device = nullptr;
    delete m_socket;
}

bool CTcpSocket::Connect(double seconds)
{
    m_socket->connectToHost(m_address, m_port, QIODevice::ReadWrite);
    const bool ok = m_socket->waitForConnected(ToMilliseconds(seconds));
    const qintptr descriptor = m_socket->socketDescriptor();
    // The result of the option calls does not change what Connect returns.
    if (descriptor != -1)
        CTcpPlatformSpecific::SetTCPKeepAlive(int(descriptor), true, 5000, 1000);
    return ok;
}

void CTcpSocket::Disconnect(double seconds)
{
    m_socket->disconnectFromHost();
    // The close may already be complete here, and waiting in the unconnected state is an error in
    // Qt.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(ToMilliseconds(seconds));
}

bool CTcpSocket::IsConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void CTcpSocket::Flush()
{
    m_socket->flush();
}

void CTcpSocket::OnStateChanges(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::UnconnectedState)
        emit signalConnectionStateChange(TCP_STATE_DISCONNECTED);
}

void CTcpSocket::OnError(QAbstractSocket::SocketError /*error*/) {}

} // namespace kxlib

#include "moc_TcpSocket.cpp"
