/*
 * Exercises CUdpSocket against real interfaces in a private network namespace. Besides its own
 * socket it works with one socket per non-loopback interface address, made by bind and removed by
 * close. Broadcasts leave through those interface sockets and unicast through the socket itself,
 * while reads draw on both and report the addresses of the receiving interface. The fixture
 * supplies the namespace and a plain QUdpSocket as the other end, and tests that need interfaces
 * call MakeInterfaces before bind.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>
#include <QUdpSocket>

#include "support/NetNamespace.h"
#include "udp/UdpSocket.h"

using namespace kxlib;
using kxtest::CNetNamespace;

namespace {

// Test addresses live on interfaces of this test's own namespace.
const char kIfA[] = "kxt0";
const char kIfB[] = "kxt1";
const QHostAddress kAddrA1("198.18.1.1");
const QHostAddress kAddrA2("198.18.1.2");
const QHostAddress kAddrB("198.18.2.1");
const QHostAddress kLoop("127.0.0.1");

// Waits until the plain socket's queue holds a datagram (loopback delivery
// may lag the send by a moment).
bool WaitQueued(QUdpSocket& socket, int ms = 1000)
{
    QElapsedTimer t;
    t.start();
    // The qualified call asks the plain Qt queue. CUdpSocket's own hasPendingDatagrams discards
    // empty datagrams, so using it here would remove what a test is waiting for.
    while (!socket.QUdpSocket::hasPendingDatagrams()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Polls CUdpSocket's own view, which includes its interface sockets. Empty datagrams are thrown
// away along the way and do not end the wait.
bool WaitPending(CUdpSocket& socket, int ms = 1000)
{
    QElapsedTimer t;
    t.start();
    while (!socket.hasPendingDatagrams()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(2);
    }
    return true;
}

struct Datagram
{
    QByteArray data;
    QHostAddress sender;
    quint16 port = 0;
    QList<QHostAddress> interFace;
};

// Reads one datagram with its sender and receiving interface. Call it once a datagram is pending,
// as the buffer is sized from pendingDatagramSize.
Datagram ReadWithInterface(CUdpSocket& socket)
{
    Datagram d;
    const qint64 size = socket.pendingDatagramSize();
    d.data.resize(static_cast<int>(size));
    const qint64 n =
        socket.readDatagramAndInterface(d.data.data(), size, &d.sender, &d.interFace, &d.port);
    // A failed read may return a negative count, so it is raised to 0 before it is used as a size.
    d.data.resize(static_cast<int>(qMax<qint64>(n, 0)));
    return d;
}

// Turns addresses into text, so that a comparison is by spelling and a failure prints readable
// values.
QStringList Texts(const QList<QHostAddress>& list)
{
    QStringList r;
    for (const QHostAddress& a : list)
        r << a.toString();
    return r;
}

// The namespace check runs before each test, and peer is then bound to a free loopback port that
// tests use as sender or target.
class UdpSocketNs : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Qt allows one application object per process, so an existing one is reused. It keeps a
        // reference to argc and uses argv for its whole life, hence the static storage; it is
        // deliberately left undeleted.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_udp_socket_ns";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    void SetUp() override
    {
        const std::string why = CNetNamespace::CheckPrivate();
        // The tests add links and addresses, which must not happen in the host's own network. A
        // fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(why.empty()) << "needs a private network namespace: " << why;
        ASSERT_TRUE(peer.bind(kLoop, 0));
    }

    // Two interfaces, the first with two IPv4 addresses.
    void MakeInterfaces()
    {
        // The link has to exist before a second address can be added to it. A fatal assertion here
        // leaves only this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(ns.AddLink(kIfA, "198.18.1.1/24")) << ns.Error();
        ASSERT_TRUE(ns.AddAddress(kIfA, "198.18.1.2/24")) << ns.Error();
        ASSERT_TRUE(ns.AddLink(kIfB, "198.18.2.1/24")) << ns.Error();
    }

    // Declared before peer, so it is constructed first and destroyed after it.
    CNetNamespace ns;
    QUdpSocket peer;
};

} // namespace

TEST_F(UdpSocketNs, LoopbackOnlyHostHasNoInterfaceSocket)
{
    ASSERT_EQ(CNetNamespace::InterfaceNames(), std::vector<std::string>{"lo"});
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    EXPECT_EQ(socket.localAddress().toString(), "0.0.0.0");
    // A broadcast has only interface sockets to leave through, and with just "lo" present there
    // are none, so it reports 0 bytes.
    EXPECT_EQ(socket.BroadcastDatagram("x", peer.localPort()), 0);
    EXPECT_EQ(socket.WriteDatagram("x", QHostAddress::Broadcast, peer.localPort()), 0);

    // Datagrams still arrive on the socket itself, reported as "0.0.0.0",
    // with a plain IPv4 sender.
    ASSERT_EQ(peer.writeDatagram("ping", kLoop, socket.localPort()), 4);
    ASSERT_TRUE(WaitPending(socket));
    Datagram d = ReadWithInterface(socket);
    EXPECT_EQ(d.data, "ping");
    EXPECT_EQ(d.sender.toString(), "127.0.0.1");
    EXPECT_EQ(d.port, peer.localPort());
    EXPECT_EQ(Texts(d.interFace), QStringList{"0.0.0.0"});
    EXPECT_FALSE(socket.hasPendingDatagrams());
}

// With nothing queued, reads return 0 rather than an error and leave both the buffer and the
// interface list untouched. The same goes for a read on a socket that was never bound.
TEST_F(UdpSocketNs, NoPendingDatagramReadsNothing)
{
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    char buf[8] = "unused";
    QList<QHostAddress> iface;
    EXPECT_EQ(socket.pendingDatagramSize(), 0);
    EXPECT_EQ(socket.readDatagram(buf, sizeof buf), 0);
    EXPECT_EQ(socket.readDatagramAndInterface(buf, sizeof buf, nullptr, &iface), 0);
    EXPECT_TRUE(iface.isEmpty());
    EXPECT_STREQ(buf, "unused");

    CUdpSocket unbound;
    EXPECT_FALSE(unbound.hasPendingDatagrams());
    EXPECT_EQ(unbound.readDatagram(buf, sizeof buf), 0);
}

TEST_F(UdpSocketNs, EmptyDatagramIsDiscardedNotLeftPending)
{
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    ASSERT_EQ(peer.writeDatagram(QByteArray(), kLoop, socket.localPort()), 0);
    // WaitPending would not do here: it would discard the empty datagram and then time out.
    ASSERT_TRUE(WaitQueued(socket));
    EXPECT_FALSE(socket.hasPendingDatagrams());
    EXPECT_EQ(socket.pendingDatagramSize(), 0);
    EXPECT_FALSE(socket.QUdpSocket::hasPendingDatagrams()) << "the empty datagram is still queued";

    // An empty datagram ahead of a real one does not hide it.
    peer.writeDatagram(QByteArray(), kLoop, socket.localPort());
    peer.writeDatagram("abc", kLoop, socket.localPort());
    ASSERT_TRUE(WaitPending(socket));
    // The size is that of "abc", so the empty datagram in front has already been dropped.
    EXPECT_EQ(socket.pendingDatagramSize(), 3);
    char buf[8] = {};
    EXPECT_EQ(socket.readDatagram(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "abc");
}

TEST_F(UdpSocketNs, BroadcastLeavesThroughEveryInterfaceAddress)
{
    ASSERT_NO_FATAL_FAILURE(MakeInterfaces());
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::AnyIPv4), 0));

    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0, QAbstractSocket::ShareAddress));
    // Three copies go out, yet the result is the length of one datagram, 5, not 15.
    EXPECT_EQ(socket.BroadcastDatagram("hello", receiver.localPort()), 5);

    // Each interface socket sends one copy, from its own address.
    QSet<QString> senders;
    int count = 0;
    QElapsedTimer t;
    t.start();
    // The loop runs the full half second instead of stopping at three datagrams, so that a surplus
    // copy would be counted as well.
    while (t.elapsed() < 500) {
        while (receiver.hasPendingDatagrams()) {
            QByteArray data(static_cast<int>(receiver.pendingDatagramSize()), 0);
            QHostAddress from;
            quint16 port = 0;
            receiver.readDatagram(data.data(), data.size(), &from, &port);
            EXPECT_EQ(data, "hello");
            // The interface sockets share the main socket's port, so a receiver can answer any
            // copy on the same port.
            EXPECT_EQ(port, socket.localPort());
            senders.insert(from.toString());
            ++count;
        }
        QThread::msleep(5);
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(senders, (QSet<QString>{"198.18.1.1", "198.18.1.2", "198.18.2.1"}));
}

TEST_F(UdpSocketNs, UnicastLeavesThroughTheSocketItself)
{
    ASSERT_NO_FATAL_FAILURE(MakeInterfaces());
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    EXPECT_EQ(socket.WriteDatagram("uni", kLoop, peer.localPort()), 3);
    ASSERT_TRUE(WaitQueued(peer));
    QByteArray data(16, 0);
    QHostAddress from;
    quint16 port = 0;
    data.resize(static_cast<int>(peer.readDatagram(data.data(), data.size(), &from, &port)));
    EXPECT_EQ(data, "uni");
    EXPECT_EQ(from.toString(), "127.0.0.1"); // not an interface socket's address
    EXPECT_EQ(port, socket.localPort());
    // Leaves time for a second copy to arrive, in case the interface sockets had sent the datagram
    // too.
    QThread::msleep(50);
    EXPECT_FALSE(peer.hasPendingDatagrams());
}

TEST_F(UdpSocketNs, DatagramReportsTheInterfaceItArrivedOn)
{
    ASSERT_NO_FATAL_FAILURE(MakeInterfaces());
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    const quint16 port = socket.localPort();

    struct Case
    {
        QHostAddress to;
        QStringList interFace;
    } cases[] = {
        {kAddrB, {"198.18.2.1"}},
        {kAddrA2, {"198.18.1.1", "198.18.1.2"}}, // every address of that interface
        {kAddrA1, {"198.18.1.1", "198.18.1.2"}},
        {kLoop, {"0.0.0.0"}},
    };
    for (const Case& c : cases) {
        // The expected count is the 3 characters of "to " plus the length of the address text.
        ASSERT_EQ(peer.writeDatagram("to " + c.to.toString().toLatin1(), c.to, port),
                  3 + c.to.toString().size());
        ASSERT_TRUE(WaitPending(socket)) << c.to.toString().toStdString();
        Datagram d = ReadWithInterface(socket);
        EXPECT_EQ(d.data, "to " + c.to.toString().toLatin1());
        // The sender is the same in all cases because peer is bound to loopback, so only the
        // interface list tells them apart.
        EXPECT_EQ(d.sender.toString(), "127.0.0.1");
        EXPECT_EQ(d.port, peer.localPort());
        EXPECT_EQ(Texts(d.interFace), c.interFace) << c.to.toString().toStdString();
    }
    EXPECT_FALSE(socket.hasPendingDatagrams());
}

TEST_F(UdpSocketNs, SocketItselfIsServedFirst)
{
    ASSERT_NO_FATAL_FAILURE(MakeInterfaces());
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    peer.writeDatagram("via B", kAddrB, socket.localPort());
    peer.writeDatagram("via lo", kLoop, socket.localPort());
    // A fixed pause lets both datagrams arrive; WaitPending would return at the first one and
    // leave the order to chance.
    QThread::msleep(50);
    QStringList order;
    while (socket.hasPendingDatagrams())
        order << QString::fromLatin1(ReadWithInterface(socket).data);
    // "via B" was sent first but is read last, so the order comes from the sockets being served,
    // not from arrival.
    EXPECT_EQ(order, (QStringList{"via lo", "via B"}));
}

TEST_F(UdpSocketNs, InterfaceSocketsRaiseReadyReadOfTheSocket)
{
    ASSERT_NO_FATAL_FAILURE(MakeInterfaces());
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    int ready = 0;
    // The handler is attached to the main socket only, while the datagram goes to an interface
    // address, so the signal must be passed on.
    QObject::connect(&socket, &QUdpSocket::readyRead, [&ready] { ++ready; });
    peer.writeDatagram("x", kAddrB, socket.localPort());
    QElapsedTimer t;
    t.start();
    while (ready == 0 && t.elapsed() < 1000) {
        // Qt notices incoming data through its event loop, so without this call the signal would
        // not be raised.
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_GT(ready, 0);
}

TEST_F(UdpSocketNs, CloseRemovesInterfaceSocketsAndBindMakesThemAgain)
{
    ASSERT_NO_FATAL_FAILURE(MakeInterfaces());
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    peer.writeDatagram("pending", kAddrB, socket.localPort());
    ASSERT_TRUE(WaitPending(socket)); // remembers the interface socket
    socket.close();
    EXPECT_EQ(socket.BroadcastDatagram("x", peer.localPort()), 0);
    // The datagram still waiting on the interface socket must be gone after close, and the
    // remembered socket must not be used again.
    EXPECT_FALSE(socket.hasPendingDatagrams());
    char buf[16];
    EXPECT_EQ(socket.readDatagram(buf, sizeof buf), 0);

    ASSERT_TRUE(socket.bind(0));
    // The result 1, the length of "x", shows that the new bind has created interface sockets
    // again.
    EXPECT_EQ(socket.BroadcastDatagram("x", peer.localPort()), 1);
}

// open needs a host from an earlier connectToHost. That host survives close, so a later open
// connects to it again and write works without naming a target.
TEST_F(UdpSocketNs, OpenConnectsToTheRememberedHost)
{
    CUdpSocket socket;
    EXPECT_FALSE(socket.open(QIODevice::ReadWrite)) << "no host remembered yet";
    socket.connectToHost(kLoop, peer.localPort(), QIODevice::ReadWrite);
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.close();
    ASSERT_TRUE(socket.open(QIODevice::ReadWrite));
    EXPECT_EQ(socket.write("conn"), 4);
    ASSERT_TRUE(WaitQueued(peer));
    QByteArray data(8, 0);
    data.resize(static_cast<int>(peer.readDatagram(data.data(), data.size())));
    EXPECT_EQ(data, "conn");
}
