#ifndef KXLIB_TCPSOCKET_H
#define KXLIB_TCPSOCKET_H

#include <QAbstractSocket>
#include <QHostAddress>
#include <QTcpSocket>

#include "api/TcpState.h"
#include "connection/ConnectionBase.h"

namespace kxlib {

// Keep-alive tuning applied to every controller connection.
class CTcpPlatformSpecific
{
public:
    // Enables or disables keep-alive probes; idle time and probe interval in
    // milliseconds, applied in whole seconds. False when any option failed.
    static bool SetTCPKeepAlive(int descriptor, bool enable, int idleMs, int intervalMs);
};

// TCP connection to a network controller. The socket belongs to the thread
// that creates the connection and must only be used there.
class CTcpSocket : public CConnectionBase
{
    Q_OBJECT
public:
    CTcpSocket(const QHostAddress& address, unsigned short port);
    ~CTcpSocket() override;

    bool Connect(double seconds) override;
    void Disconnect(double seconds) override;
    bool IsConnected() const override;
    void Flush() override;

Q_SIGNALS:
    // Raised whenever the socket becomes unconnected: a lost link, a completed
    // disconnect or a failed connect attempt.
    void signalConnectionStateChange(kxlib::TCP_STATE state);

public Q_SLOTS:
    void OnStateChanges(QAbstractSocket::SocketState state);
    void OnError(QAbstractSocket::SocketError error);

private:
    QHostAddress m_address;
    quint16 m_port;
    QTcpSocket* m_socket;
};

} // namespace kxlib

#endif
