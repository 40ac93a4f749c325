/*
 * Exercises CKxLibAPI::WaitForMsgUdp, which sends a request and waits for a matching answer, over
 * real UDP sockets inside a private network namespace. CResponder plays the device on its own
 * thread: it counts and stores what arrives and sends its scripted replies to the sender. A test
 * binds a CUdpSocket, passes it on with the device's port, the tries and the seconds per try, then
 * checks the result and often the number of requests the device saw. The kernel picks the ports,
 * so they are read back after binding.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api/KxLibAPI.h"
#include "support/NetNamespace.h"
#include "udp/UdpSocket.h"

using namespace kxlib;
using kxtest::CNetNamespace;

namespace {

// Returns a UDP socket bound to ip, or -1 if the bind fails. The zeroed address leaves the port at
// 0, so the kernel picks a free one, which PortOf reads back.
int BoundUdp(const char* ip, bool broadcast = false)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (broadcast) {
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

quint16 PortOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A device on a loopback or test-interface address: for every request it
// receives it sends the scripted replies back to the requester, each either
// from its own port or from a second socket with another port.
class CResponder
{
public:
    struct Reply
    {
        bool fromDevicePort;
        std::string data;
    };

    // The two sockets share the address but get different ports, which is how a reply can come
    // from the right host and the wrong port. The thread starts last, when both sockets exist.
    explicit CResponder(const char* ip = "127.0.0.1", std::vector<Reply> replies = {})
        : m_replies(std::move(replies))
    {
        m_fd = BoundUdp(ip);
        m_other = BoundUdp(ip);
        m_thread = std::thread([this] { Run(); });
    }
    ~CResponder()
    {
        // Run looks at the flag about every 10 ms while idle, so the join is short. The sockets
        // are closed after it because the thread uses them until then.
        m_stop = true;
        m_thread.join();
        close(m_fd);
        close(m_other);
    }
    quint16 Port() const { return PortOf(m_fd); }
    int Requests() const { return m_requests; }
    std::string LastRequest() const { return m_lastRequest; }

    // Sends one datagram from the device's port, unasked.
    void SendUnasked(const char* ip, quint16 port, const std::string& data)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, ip, &to.sin_addr);
        sendto(m_fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0)
                continue;
            char buf[2048];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n =
                recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                continue;
            // Stored before the atomic count rises, so a test that has seen the count may read the
            // text while no further request comes in.
            m_lastRequest.assign(buf, static_cast<size_t>(n));
            ++m_requests;
            for (const Reply& r : m_replies)
                sendto(r.fromDevicePort ? m_fd : m_other, r.data.data(), r.data.size(), 0,
                       reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    std::vector<Reply> m_replies;
    int m_fd = -1;
    int m_other = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::string m_lastRequest;
    std::thread m_thread;
};

class WaitForMsgUdpNs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty string means the namespace is private; otherwise the fatal assertion keeps the
        // test body from running on the machine's own network.
        const std::string why = CNetNamespace::CheckPrivate();
        ASSERT_TRUE(why.empty()) << "needs a private network namespace: " << why;
    }
    const QHostAddress loop{QStringLiteral("127.0.0.1")};
};

} // namespace

TEST_F(WaitForMsgUdpNs, TextAnswerFromTheTargetPort)
{
    CResponder device("127.0.0.1",
                      {{false, "OK from elsewhere"}, {true, "noise"}, {true, "xx OK yy"}});
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0, QAbstractSocket::ShareAddress));
    EXPECT_TRUE(CKxLibAPI::WaitForMsgUdp(loop, device.Port(), 3, 0.5, &socket, QString("REQ#1"),
                                         QString("OK")));
    // One request is enough because the wait goes on reading after datagrams that do not match.
    // The text needs to be contained in the answer, so "xx OK yy" counts.
    EXPECT_EQ(device.Requests(), 1);
    EXPECT_EQ(device.LastRequest(), "REQ#1");
}

TEST_F(WaitForMsgUdpNs, AnswerFromAnotherPortIsDropped)
{
    CResponder device("127.0.0.1", {{false, "OK"}});
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(CKxLibAPI::WaitForMsgUdp(loop, device.Port(), 2, 0.1, &socket, QString("REQ"),
                                          QString("OK")));
    // Two tries of 0.1 s must both run out: 200 ms in all, with one request sent per try.
    EXPECT_GE(t.elapsed(), 200);
    EXPECT_LT(t.elapsed(), 1500);
    EXPECT_EQ(device.Requests(), 2);
    EXPECT_FALSE(socket.hasPendingDatagrams()) << "datagrams read on the way are consumed";
}

TEST_F(WaitForMsgUdpNs, ByteAnswerMustMatchExactly)
{
    {
        CResponder device("127.0.0.1", {{true, std::string("\xC1\x00\x01extra", 8)}});
        CUdpSocket socket;
        ASSERT_TRUE(socket.bind(0));
        EXPECT_FALSE(CKxLibAPI::WaitForMsgUdp(loop, device.Port(), 1, 0.15, &socket,
                                              QByteArray("\x41", 1),
                                              QByteArray("\xC1\x00\x01", 3)));
    }
    {
        // The length is given because the data holds a zero byte; without it the string would end
        // after C1.
        CResponder device("127.0.0.1", {{true, std::string("\xC1\x00\x01", 3)}});
        CUdpSocket socket;
        ASSERT_TRUE(socket.bind(0));
        EXPECT_TRUE(CKxLibAPI::WaitForMsgUdp(loop, device.Port(), 1, 0.5, &socket,
                                             QByteArray("\x41", 1), QByteArray("\xC1\x00\x01", 3)));
    }
}

TEST_F(WaitForMsgUdpNs, ZeroTriesStillSendsOnce)
{
    CResponder device("127.0.0.1");
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));
    EXPECT_FALSE(CKxLibAPI::WaitForMsgUdp(loop, device.Port(), 0, 0.05, &socket, QString("R"),
                                          QString("A")));
    // Gives the responder's thread time to count the request, since the call may return before the
    // datagram is handled.
    QThread::msleep(30);
    EXPECT_EQ(device.Requests(), 1);
    EXPECT_FALSE(CKxLibAPI::WaitForMsgUdp(loop, device.Port(), 1, 0.05, nullptr, QString("R"),
                                          QString("A")));
}

TEST_F(WaitForMsgUdpNs, StaleAnswersOnEverySocketAreDiscarded)
{
    CNetNamespace ns;
    ASSERT_TRUE(ns.AddLink("kxt0", "198.18.1.1/24")) << ns.Error();
    CResponder device("127.0.0.1"); // never answers
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0));

    // Answers to some earlier request wait on the socket itself and on the
    // interface socket; they must not pass for the answer to this one.
    device.SendUnasked("127.0.0.1", socket.localPort(), "OK");
    // Both datagrams come from the device's own port, so a check of the port would let them
    // through; what sets them apart is that they came before the request.
    device.SendUnasked("198.18.1.1", socket.localPort(), "OK");
    QElapsedTimer t;
    t.start();
    // The QUdpSocket version is called by name, so the loop ends when the plain socket itself
    // holds the stale answer, or after 1 s.
    while (t.elapsed() < 1000 && !(socket.QUdpSocket::hasPendingDatagrams()))
        QThread::msleep(2);
    EXPECT_FALSE(CKxLibAPI::WaitForMsgUdp(loop, device.Port(), 1, 0.1, &socket, QString("REQ"),
                                          QString("OK")));
    EXPECT_EQ(device.Requests(), 1);
}

TEST_F(WaitForMsgUdpNs, BroadcastRequestAnsweredOnAnInterface)
{
    CNetNamespace ns;
    ASSERT_TRUE(ns.AddLink("kxt0", "198.18.1.1/24")) << ns.Error();
    // The device sits on the test interface and answers the interface
    // socket that sent the broadcast.
    CResponder device("0.0.0.0", {{true, "Tolvane#OK"}});
    CUdpSocket socket;
    ASSERT_TRUE(socket.bind(0, QAbstractSocket::ShareAddress));
    // The answer comes from a unicast address, not from the broadcast address that was asked, and
    // still has to be accepted.
    EXPECT_TRUE(CKxLibAPI::WaitForMsgUdp(QHostAddress(QHostAddress::Broadcast), device.Port(), 2,
                                         0.5, &socket, QString("Tolvane#D"), QString("#OK")));
    EXPECT_EQ(device.LastRequest(), "Tolvane#D");
}
