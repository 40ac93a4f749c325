// The TCP connection against a loopback server: keep-alive options read back
// from the socket, data both ways, and the unconnected-state signal.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "api/TcpSocket.h"
#include "support/QtEnvironment.h"

using kxlib::CTcpPlatformSpecific;
using kxlib::CTcpSocket;

namespace {

// Registration happens during static initialization, before the tests run, and GoogleTest takes
// ownership of the environment. The variable exists only to make the call happen.
testing::Environment* const g_qt = testing::AddGlobalTestEnvironment(new kxtest::CQtEnvironment);

// Returns -1000 when the option cannot be read, a value that no expectation in this file uses, so
// a failed read cannot pass for a real setting.
int IntOption(int fd, int level, int name)
{
    int value = -1;
    socklen_t len = sizeof(value);
    if (getsockopt(fd, level, name, &value, &len) != 0)
        return -1000;
    return value;
}

// The descriptor of this process's socket connected from localPort to
// remotePort on loopback.
int FindClientDescriptor(quint16 localPort, quint16 remotePort)
{
    // Tries each descriptor number below 1024. Closed descriptors and files that are not sockets
    // fail getsockname and are skipped.
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in local{}, remote{};
        socklen_t len = sizeof(local);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0
            || local.sin_family != AF_INET)
            continue;
        len = sizeof(remote);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &len) != 0)
            continue;
        // Both ports must match in this direction. The server's accepted socket lives in the same
        // process and has the same two ports swapped, so comparing only one port or ignoring the
        // direction could return the wrong end.
        if (ntohs(local.sin_port) == localPort && ntohs(remote.sin_port) == remotePort)
            return fd;
    }
    return -1;
}

// A loopback port on which nothing listens.
quint16 ClosedPort()
{
    // The zero port in the address lets the system pick a free one, which getsockname then reads
    // back. The socket never listens and is closed before returning, so a connection to that port
    // is refused.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Holds a listening server, the connection under test and the server's end of it, all in one
// thread. Every state signal is counted from before the first connect, so tests can check for
// missing reports as well as surplus ones.
class TcpSocketTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 takes any free port, so parallel runs do not collide; the connection then gets
        // the real number from serverPort().
        ASSERT_TRUE(m_server.listen(QHostAddress(QHostAddress::LocalHost), 0));
        m_connection = std::make_unique<CTcpSocket>(QHostAddress(QHostAddress::LocalHost),
                                                    m_server.serverPort());
        QObject::connect(m_connection.get(), &CTcpSocket::signalConnectionStateChange,
                         [this](kxlib::TCP_STATE state) {
                             ++m_signals;
                             m_lastState = state;
                         });
    }

    // Connects and takes the server's end.
    void ConnectPair()
    {
        ASSERT_TRUE(m_connection->Connect(2.0));
        ASSERT_TRUE(m_server.waitForNewConnection(2000));
        // May be called again after a disconnect: reset() deletes the previous server end before
        // keeping the new one.
        m_peer.reset(m_server.nextPendingConnection());
        ASSERT_TRUE(m_peer);
    }

    // Lets the connection notice what happened on the wire, in the way the
    // worker does: its own short waits, plus queued events.
    bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        // The condition is tested before each wait and once more after the loop, so a change that
        // arrives in the last 20 ms round still counts.
        while (!done() && t.elapsed() < timeoutMs) {
            m_connection->WaitForReadyRead(0.02);
            QCoreApplication::processEvents();
        }
        return done();
    }

    QTcpServer m_server;
    std::unique_ptr<CTcpSocket> m_connection;
    // Declared after m_server and therefore destroyed first. The server is the Qt parent of this
    // socket, and a child deleted early removes itself from its parent, so it is not deleted
    // twice.
    std::unique_ptr<QTcpSocket> m_peer;
    int m_signals = 0;
    int m_lastState = -1;
};

} // namespace

TEST_F(TcpSocketTest, ConnectionProbesAfterFiveIdleSecondsEverySecond)
{
    ConnectPair();
    EXPECT_TRUE(m_connection->IsConnected());
    // The peer port seen by the server's end is the client's local port, which identifies the
    // client's descriptor.
    const int fd = FindClientDescriptor(m_peer->peerPort(), m_server.serverPort());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(1, IntOption(fd, SOL_SOCKET, SO_KEEPALIVE));
    EXPECT_EQ(5, IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE));
    EXPECT_EQ(1, IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL));
    // A successful connect raises no state signal; only the loss of a connection is reported.
    EXPECT_EQ(0, m_signals);
}

TEST(TcpKeepAlive, OptionsInWholeSeconds)
{
    // The first three fields are the input and the rest the expected outcome. An idle of -1 means
    // that the socket must keep the value it had before the call.
    struct Case
    {
        bool enable;
        int idleMs, intervalMs;
        bool ok;
        int keepAlive, idle, interval;
    };
    const Case cases[] = {
        {true, 5000, 1000, true, 1, 5, 1},
        {true, 5999, 1999, true, 1, 5, 1}, // truncated, not rounded
        {false, 7000, 2500, true, 0, 7, 2},
        // Zero seconds is refused by the system; the other options are
        // still applied and the result says that one failed.
        {true, 500, 3000, false, 1, -1, 3},
    };
    for (const Case& c : cases) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // The default idle time is a system setting that differs between machines, so it is read
        // here instead of being written into the table.
        const int idleBefore = IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE);
        SCOPED_TRACE(testing::Message() << c.idleMs << "/" << c.intervalMs);
        EXPECT_EQ(c.ok,
                  CTcpPlatformSpecific::SetTCPKeepAlive(fd, c.enable, c.idleMs, c.intervalMs));
        EXPECT_EQ(c.keepAlive, IntOption(fd, SOL_SOCKET, SO_KEEPALIVE));
        EXPECT_EQ(c.idle < 0 ? idleBefore : c.idle, IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE));
        EXPECT_EQ(c.interval, IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL));
        close(fd);
    }
}

TEST(TcpKeepAlive, NoDescriptorAndNonSockets)
{
    // A missing descriptor counts as success because there is nothing to set, while a real
    // descriptor that is not a socket, such as a pipe, is a failure.
    EXPECT_TRUE(CTcpPlatformSpecific::SetTCPKeepAlive(-1, true, 5000, 1000));
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    EXPECT_FALSE(CTcpPlatformSpecific::SetTCPKeepAlive(pipeFds[0], true, 5000, 1000));
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST_F(TcpSocketTest, BytesBothWays)
{
    ConnectPair();
    EXPECT_EQ(5, m_connection->Write("ping\r"));
    ASSERT_TRUE(m_peer->waitForReadyRead(2000));
    EXPECT_EQ(QByteArray("ping\r"), m_peer->readAll());

    // The explicit length is needed because the data contains a zero byte; without it the array
    // would end after "pong".
    m_peer->write(QByteArray("pong\x00\xff", 6));
    ASSERT_TRUE(m_peer->waitForBytesWritten(2000));
    // TCP may deliver the six bytes in pieces, so the checks wait for all of them. Peek(2) must
    // leave the count at 6, and Read(4) then leaves the last two.
    ASSERT_TRUE(SpinUntil([&] { return m_connection->BytesAvailable() >= 6; }));
    EXPECT_EQ(QByteArray("po"), m_connection->Peek(2));
    EXPECT_EQ(6, m_connection->BytesAvailable());
    EXPECT_EQ(QByteArray("pong"), m_connection->Read(4));
    // A size far beyond what is pending reads what is there.
    EXPECT_EQ(QByteArray("\x00\xff", 2), m_connection->Read(~quint64(0)));
    EXPECT_TRUE(m_connection->ReadAll().isEmpty());
}

TEST_F(TcpSocketTest, RefusedConnectFailsAndReportsUnconnected)
{
    CTcpSocket refused(QHostAddress(QHostAddress::LocalHost), ClosedPort());
    int reports = 0;
    QObject::connect(&refused, &CTcpSocket::signalConnectionStateChange,
                     [&](kxlib::TCP_STATE state) {
                         EXPECT_EQ(kxlib::TCP_STATE_DISCONNECTED, state);
                         ++reports;
                     });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(refused.Connect(2.0));
    // The 2 s connect budget plus half a second of slack.
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_FALSE(refused.IsConnected());
    EXPECT_GE(reports, 1);
}

TEST_F(TcpSocketTest, PeerThatClosesIsReported)
{
    ConnectPair();
    ASSERT_EQ(0, m_signals);
    m_peer->close();
    EXPECT_TRUE(SpinUntil([&] { return m_signals > 0; }));
    EXPECT_EQ(kxlib::TCP_STATE_DISCONNECTED, m_lastState);
    EXPECT_FALSE(m_connection->IsConnected());
}

TEST_F(TcpSocketTest, DisconnectIsReportedAndConnectWorksAgain)
{
    ConnectPair();
    m_connection->Disconnect(1.0);
    EXPECT_FALSE(m_connection->IsConnected());
    // Checked without running the event loop, so the signal must have been raised by the time
    // Disconnect returns, and exactly once.
    EXPECT_EQ(1, m_signals);
    EXPECT_EQ(kxlib::TCP_STATE_DISCONNECTED, m_lastState);

    ConnectPair();
    EXPECT_TRUE(m_connection->IsConnected());
    // Still the one signal from the disconnect: reconnecting the same object adds none.
    EXPECT_EQ(1, m_signals);
}

TEST_F(TcpSocketTest, DestroyingAConnectedSocketReportsNothing)
{
    ConnectPair();
    // Destruction must close the link without a signal. The wait below returns false if the peer
    // has already noticed the close, which is why its state is accepted too.
    m_connection.reset();
    EXPECT_EQ(0, m_signals);
    // The server's end sees the connection go away.
    EXPECT_TRUE(m_peer->waitForDisconnected(2000)
                || m_peer->state() == QAbstractSocket::UnconnectedState);
}
