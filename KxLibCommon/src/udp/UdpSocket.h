#ifndef KXLIB_UDPSOCKET_H
#define KXLIB_UDPSOCKET_H

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QUdpSocket>

namespace kxlib {

// A UDP socket that, whenever it is bound, adds one socket per local IPv4
// interface address, bound to that address and the same port. Broadcasts
// leave through every interface socket (a wildcard socket would use one
// interface only), and datagrams are read from whichever socket holds one,
// together with the addresses of the interface they arrived on.
//
// bind, readDatagram, hasPendingDatagrams and pendingDatagramSize hide the
// non-virtual operations of QUdpSocket: hold the socket as a CUdpSocket.
class CUdpSocket : public QUdpSocket
{
    Q_OBJECT
public:
    explicit CUdpSocket(QObject* parent = nullptr);
    ~CUdpSocket() override;

    qint64 WriteDatagram(const QByteArray& data, const QHostAddress& address, quint16 port);
    qint64 BroadcastDatagram(const QByteArray& data, quint16 port);

    void connectToHost(const QString& hostName, quint16 port, OpenMode mode = ReadWrite,
                       NetworkLayerProtocol protocol = AnyIPProtocol) override;
    void connectToHost(const QHostAddress& address, quint16 port,
                       OpenMode mode = ReadWrite) override;
    bool open(OpenMode mode) override;

public Q_SLOTS:
    bool bind(const QHostAddress& address, quint16 port);
    bool bind(quint16 port = 0);
    bool bind(const QHostAddress& address, quint16 port, BindMode mode);
    bool bind(quint16 port, BindMode mode);

    qint64 readDatagram(char* data, qint64 maxSize, QHostAddress* address = nullptr,
                        quint16* port = nullptr);
    qint64 readDatagramAndInterface(char* data, qint64 maxSize, QHostAddress* address = nullptr,
                                    QList<QHostAddress>* interFace = nullptr,
                                    quint16* port = nullptr);
    bool hasPendingDatagrams();
    qint64 pendingDatagramSize();

    void close() override;

    void InitBroadcast();
    void ResetBroadcast();

    // Re-emits readyRead() of an interface socket as this socket's own.
    void OnBroadcastReceive();

private:
    qint64 PendingSizeOf(QUdpSocket* socket);

    // (local address after bind, position in QNetworkInterface::allInterfaces())
    QList<QPair<QHostAddress, int>> m_broadcastInterfaces;
    QList<QUdpSocket*> m_broadcastSockets;
    QString m_hostName;
    quint16 m_hostPort = 0;
    QUdpSocket* m_pendingSocket = nullptr;
};

} // namespace kxlib

#endif
