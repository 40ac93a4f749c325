// Line reading and request/answer exchanges on a real connection: a serial
// port on a pseudo-terminal and a TCP connection on loopback. A thread plays
// the device on the other end of each.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "api/KxLibAPI.h"
#include "api/TcpSocket.h"
#include "connection/SerialPort.h"
#include "support/LoopbackListener.h"
#include "support/Pty.h"
#include "support/QtEnvironment.h"
#include "support/Timing.h"

using kxlib::CKxLibAPI;
using kxlib::IConnection;

namespace {

// The initialiser runs before main, so the environment is registered by the time the tests start.
// Googletest owns the object and deletes it; nothing here may.
testing::Environment* const g_qt = testing::AddGlobalTestEnvironment(new kxtest::CQtEnvironment);

// Loops because write may take only part of the data. It returns true once every byte is handed
// over, which for empty data is at once, and false on an error other than EAGAIN or EINTR.
bool WriteAll(int fd, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // Waits up to 100 ms for room. The result of poll does not matter, since the loop
            // tries the write again either way.
            pollfd p = {fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

// The device end: records what arrives and answers each request it
// recognises with the configured reply parts (sent 60 ms apart).
class CDevicePeer
{
public:
    explicit CDevicePeer(int fd) : m_fd(fd), m_thread([this] { Run(); }) {}
    // Run tests the flag between polls, so an idle thread ends after about 10 ms, while a reply
    // being sent is finished first. The descriptor has to stay open until the join returns.
    ~CDevicePeer()
    {
        m_stop = true;
        m_thread.join();
    }

    // Request and reply change under one lock, so Run cannot pair a new request with an old reply.
    // With an empty request, the initial state, input is recorded but not answered.
    void Answer(const QByteArray& request, const QList<QByteArray>& replyParts)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_request = request;
        m_reply = replyParts;
    }
    QByteArray Received()
    {
        // The result is built before the lock is released, so the caller holds a snapshot that
        // later input does not change.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void Run()
    {
        // Offset in m_received just past the last request answered. As the input is kept whole, a
        // request split over two reads is still found once complete, and none is answered twice:
        // "RV\r" found at 0 moves this to 3.
        int scanned = 0;
        while (!m_stop) {
            pollfd p = {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
                continue;
            char buf[1024];
            const ssize_t n = ::read(m_fd, buf, sizeof(buf));
            if (n <= 0) {
                // read can report end of input or an error again and again without blocking; the
                // pause keeps the loop from spinning.
                usleep(10000);
                continue;
            }
            // Replies are gathered under the lock but sent after it is released, so Answer and
            // Received are not held up by the 60 ms pauses.
            QList<QByteArray> toSend;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received.append(buf, int(n));
                if (m_request.isEmpty())
                    continue;
                int at;
                while ((at = m_received.indexOf(m_request, scanned)) >= 0) {
                    scanned = at + m_request.size();
                    toSend += m_reply;
                    // For the parts "P", "#", "1\r" the list becomes those three and an empty one:
                    // a pause comes before "#" and before "1\r", but none before the next reply.
                    // An empty part therefore cannot be used as reply data.
                    toSend += QByteArray(); // marks the end of one reply
                }
            }
            bool first = true;
            for (const QByteArray& part : toSend) {
                if (part.isEmpty()) {
                    first = true;
                    continue;
                }
                if (!first)
                    usleep(60000);
                first = false;
                WriteAll(m_fd, part);
            }
        }
    }

    // Borrowed: this class does not close it.
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_request;
    QList<QByteArray> m_reply;
    QByteArray m_received;
    // Declared last so that it is initialised last: the thread uses the flag, the mutex and the
    // buffers as soon as it starts.
    std::thread m_thread;
};

enum class Transport
{
    Serial,
    Tcp
};

// One connection and the device's end of it.
class MessageIoTest : public testing::TestWithParam<Transport>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Transport::Serial) {
            m_pty = std::make_unique<kxtest::CPty>();
            ASSERT_TRUE(m_pty->IsOpen());
            m_connection = std::make_unique<kxlib::CSerialPort>(
                m_pty->SlavePath(),
                kxlib::PortSettings{kxlib::BAUD_9600, kxlib::DATA_BITS_8, kxlib::PARITY_NONE,
                                    kxlib::STOP_BITS_1, kxlib::FLOW_NONE, 0, 0});
            ASSERT_TRUE(m_connection->Connect(1.0));
            m_deviceFd = m_pty->MasterFd();
        } else {
            ASSERT_TRUE(m_listener.Open(1));
            m_connection = std::make_unique<kxlib::CTcpSocket>(
                QHostAddress(QHostAddress::LocalHost), m_listener.port);
            // This succeeds before accept4 is called, because the system completes the handshake
            // for a listening socket by itself. One thread can thus set up both ends in turn.
            ASSERT_TRUE(m_connection->Connect(2.0));
            m_deviceFd = accept4(m_listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
            ASSERT_GE(m_deviceFd, 0);
        }
    }

    void TearDown() override
    {
        // The peer goes first, since its thread reads and writes m_deviceFd until joined. Only the
        // descriptor from accept4 is closed here; the serial one came from m_pty. This also runs
        // after a failed SetUp, hence the check for a negative descriptor.
        m_peer.reset();
        m_connection.reset();
        if (GetParam() == Transport::Tcp) {
            if (m_deviceFd >= 0)
                close(m_deviceFd);
        }
    }

    // The device sends; the bytes have reached this side's system buffers
    // when this returns, but the connection has not been asked for them.
    void DeviceSends(const QByteArray& data)
    {
        // A failed assertion here leaves only this helper; the calling test is marked as failed
        // but runs on.
        ASSERT_TRUE(WriteAll(m_deviceFd, data));
        usleep(50000);
    }

    // The thread starts on first use, so tests that only call DeviceSends have nobody reading the
    // device end. From then on the peer consumes whatever the connection sends.
    CDevicePeer& Peer()
    {
        if (!m_peer)
            m_peer = std::make_unique<CDevicePeer>(m_deviceFd);
        return *m_peer;
    }

    // Everything the connection holds or receives within a short while.
    QByteArray Remaining()
    {
        QByteArray out;
        // A fixed number of rounds, rather than stopping at the first empty read, also catches
        // bytes that arrive late. With nothing arriving it takes about 200 ms.
        for (int i = 0; i < 10; ++i) {
            m_connection->WaitForReadyRead(0.02);
            out += m_connection->ReadAll();
        }
        return out;
    }

    std::unique_ptr<kxtest::CPty> m_pty;
    kxtest::LoopbackListener m_listener;
    int m_deviceFd = -1;
    std::unique_ptr<IConnection> m_connection;
    std::unique_ptr<CDevicePeer> m_peer;
};

INSTANTIATE_TEST_SUITE_P(Transports, MessageIoTest,
                         testing::Values(Transport::Serial, Transport::Tcp),
                         [](const testing::TestParamInfo<Transport>& info) {
                             return info.param == Transport::Serial ? "Serial" : "Tcp";
                         });

} // namespace

// ---------------------------------------------------------------------------
// Reading one line

TEST_P(MessageIoTest, LineKeepsItsTerminatorAndCrLeavesLfPending)
{
    DeviceSends("OK#1\r\nREST");
    QString line = QStringLiteral("junk");
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(m_connection.get(), line, QStringLiteral("\r")));
    EXPECT_EQ(QStringLiteral("OK#1\r"), line);
    EXPECT_EQ(QByteArray("\nREST"), Remaining());
}

TEST_P(MessageIoTest, EveryCharacterOfTheSetEndsALine)
{
    DeviceSends("AB\nCD\rEF");
    QString line;
    const QString set = QStringLiteral("\r\n");
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(m_connection.get(), line, set));
    EXPECT_EQ(QStringLiteral("AB\n"), line);
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(m_connection.get(), line, set));
    EXPECT_EQ(QStringLiteral("CD\r"), line);
    // "EF" has no terminator, so the read fails, and it must also clear the "CD\r" left in line by
    // the previous call.
    EXPECT_FALSE(CKxLibAPI::ReadCmdFromIODevice(m_connection.get(), line, set));
    EXPECT_TRUE(line.isEmpty());
}

TEST_P(MessageIoTest, TextWithoutTerminatorStaysPending)
{
    DeviceSends("partial");
    QString line = QStringLiteral("junk");
    // A failed read clears the caller's string but must leave the bytes in the connection, or the
    // later read could not return the line from its start.
    EXPECT_FALSE(CKxLibAPI::ReadCmdFromIODevice(m_connection.get(), line, QStringLiteral("\r")));
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(QByteArray("partial"), m_connection->Peek(1024));

    // The rest arrives: the whole line comes out.
    DeviceSends(" line\r");
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(m_connection.get(), line, QStringLiteral("\r")));
    EXPECT_EQ(QStringLiteral("partial line\r"), line);
}

TEST_P(MessageIoTest, NothingPendingIsFalseAtOnce)
{
    // The fastest of a few reads counts, so that a loaded machine holding
    // one back does not.
    const double took = kxtest::FastestRun([&] {
        QString line = QStringLiteral("junk");
        EXPECT_FALSE(
            CKxLibAPI::ReadCmdFromIODevice(m_connection.get(), line, QStringLiteral("\r")));
        EXPECT_TRUE(line.isEmpty());
    });
    EXPECT_LT(took, 0.1);
}

TEST_P(MessageIoTest, LineBytesMapOneToOneOntoCharacters)
{
    // A NUL byte and a byte above 127 inside a line: the line is cut at its
    // terminator, not at the NUL, and each byte is one character.
    DeviceSends(QByteArray("A\0B\xe9\rX", 6));
    QString line;
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(m_connection.get(), line, QStringLiteral("\r")));
    // Six bytes were sent: A, NUL, B, E9, CR and X. The line takes the first five, terminator
    // included, which puts the NUL at index 1 and E9 at index 3.
    ASSERT_EQ(5, line.size());
    EXPECT_EQ(QChar(0), line.at(1));
    EXPECT_EQ(QChar(0xe9), line.at(3));
    EXPECT_EQ(QByteArray("X"), Remaining());
}

TEST(MessageIo, NoConnectionIsFalse)
{
    QString line = QStringLiteral("junk");
    // Even without a connection the output string is cleared, so a caller never sees old text
    // after a failure.
    EXPECT_FALSE(CKxLibAPI::ReadCmdFromIODevice(nullptr, line, QStringLiteral("\r")));
    EXPECT_TRUE(line.isEmpty());
    EXPECT_FALSE(
        CKxLibAPI::WaitForMsg(1, 0.1, nullptr, QStringLiteral("*\r"), QStringLiteral("*")));
    EXPECT_FALSE(CKxLibAPI::WaitForMsg(1, 0.1, nullptr, QByteArray("*"), QByteArray("*")));
}

// ---------------------------------------------------------------------------
// Request and answer

TEST_P(MessageIoTest, ExpectedTextInsideALongerReplyIsFoundAndLeftPending)
{
    Peer().Answer("RV\r", {"xx#OK#yy\r"});
    // The text form looks for the expected text anywhere in the pending input and does not consume
    // it, so the read below still gets the whole reply.
    EXPECT_TRUE(CKxLibAPI::WaitForMsg(3, 1.0, m_connection.get(), QStringLiteral("RV\r"),
                                      QStringLiteral("OK")));
    QString line;
    ASSERT_TRUE(CKxLibAPI::ReadCmdFromIODevice(m_connection.get(), line, QStringLiteral("\r")));
    EXPECT_EQ(QStringLiteral("xx#OK#yy\r"), line);
    // Gives the peer's thread time to record a repeated request, which would otherwise go
    // unnoticed.
    usleep(50000);
    EXPECT_EQ(QByteArray("RV\r"), Peer().Received()); // one request: the first was answered
}

TEST_P(MessageIoTest, AnswerSplitOverSeveralReadsIsFound)
{
    // The parts take about 120 ms to arrive, well within the one-second wait. No single part
    // contains "P#1", so the match has to be made on the input collected so far.
    Peer().Answer("*\r", {"P", "#", "1\r"});
    EXPECT_TRUE(CKxLibAPI::WaitForMsg(1, 1.0, m_connection.get(), QStringLiteral("*\r"),
                                      QStringLiteral("P#1")));
}

TEST_P(MessageIoTest, SilentDeviceCostsTriesTimesTheWaitAndGetsEveryTry)
{
    struct Case
    {
        int tries;
        int requests;
    };
    // Zero tries still send one request and wait once. Three tries at 0.15 s give 450 ms, accepted
    // from 440 up to but not including 850.
    const Case cases[] = {{0, 1}, {1, 1}, {3, 3}};
    Peer(); // records, never answers
    // Grows across the cases because the peer never forgets input: one request after the first
    // case, two after the second, five after the third.
    QByteArray expectedRequests;
    for (const Case& c : cases) {
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(CKxLibAPI::WaitForMsg(c.tries, 0.15, m_connection.get(), QStringLiteral("*\r"),
                                           QStringLiteral("*")));
        const qint64 took = t.elapsed();
        EXPECT_GE(took, 150 * c.requests - 10) << c.tries << " tries";
        EXPECT_LT(took, 150 * c.requests + 400) << c.tries << " tries";
        usleep(50000);
        expectedRequests += QByteArray("*\r").repeated(c.requests);
        EXPECT_EQ(expectedRequests, Peer().Received()) << c.tries << " tries";
    }
}

TEST_P(MessageIoTest, StaleInputIsNotTakenForTheAnswer)
{
    // An old answer already waiting before the request, and a device that
    // does not answer this time.
    DeviceSends("old OK\r");
    // Started without an answer, so it only records. The waiting "old OK\r" contains the expected
    // text, and the call would succeed if earlier input counted.
    Peer();
    EXPECT_FALSE(CKxLibAPI::WaitForMsg(1, 0.2, m_connection.get(), QStringLiteral("RV\r"),
                                       QStringLiteral("OK")));
}

TEST_P(MessageIoTest, TextComparisonIsCaseSensitive)
{
    Peer().Answer("RV\r", {"ok\r"});
    EXPECT_FALSE(CKxLibAPI::WaitForMsg(1, 0.2, m_connection.get(), QStringLiteral("RV\r"),
                                       QStringLiteral("OK")));
}

TEST_P(MessageIoTest, ByteAnswerMustEqualThePendingInput)
{
    // Both arrays contain a zero byte, so their lengths are given; without them the data would end
    // at that byte.
    const QByteArray request("\x7e\x01\x00\x7f", 4);
    const QByteArray answer("\x7e\x81\x00\x7d\x5e\x7f", 6);
    struct Case
    {
        const char* what;
        QByteArray reply;
        bool found;
    };
    // The byte form compares the whole pending input. Seven bytes that begin with the six-byte
    // answer fail, where a search like that of the text form would succeed.
    const Case cases[] = {
        {"exact", answer, true},
        {"extra byte after it", answer + QByteArray(1, '\0'), false},
        {"only a prefix", answer.left(5), false},
        {"another answer", QByteArray("\x7e\x82\x00\x7d\x5e\x7f", 6), false},
    };
    for (const Case& c : cases) {
        Peer().Answer(request, {c.reply});
        EXPECT_EQ(c.found, CKxLibAPI::WaitForMsg(1, 0.3, m_connection.get(), request, answer))
            << c.what;
        if (c.found) {
            EXPECT_EQ(answer, m_connection->Peek(1024)) << "the answer stays pending";
        }
        // Empties the connection before the next case, since neither a match nor a mismatch can be
        // relied on to remove the reply.
        m_connection->WaitForReadyRead(0.05);
        m_connection->ReadAll();
    }
}
