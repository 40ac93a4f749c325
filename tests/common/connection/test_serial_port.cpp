// The serial port against pseudo-terminals: the test plays the device on the
// master side and reads the line settings back from the terminal.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "connection/SerialPort.h"
#include "support/Pty.h"
#include "support/Timing.h"

using kxlib::CSerialPort;
using kxlib::PortSettings;

namespace {

PortSettings Settings9600()
{
    return {kxlib::BAUD_9600,
            kxlib::DATA_BITS_8,
            kxlib::PARITY_NONE,
            kxlib::STOP_BITS_1,
            kxlib::FLOW_NONE,
            0,
            0};
}

termios LineOf(CSerialPort& port)
{
    termios t{};
    EXPECT_EQ(0, tcgetattr(port.Device()->FileDescriptor(), &t));
    return t;
}

int OpenDescriptorCount()
{
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++count;
        closedir(d);
    }
    return count;
}

// A cooked terminal with values no raw open would leave in place.
termios CookedSettings(const termios& base)
{
    termios t = base;
    t.c_lflag |= (ICANON | ECHO | ISIG | IEXTEN);
    t.c_iflag |= (ICRNL | BRKINT);
    t.c_oflag |= OPOST;
    t.c_cc[VTIME] = 7;
    t.c_cc[VMIN] = 3;
    cfsetispeed(&t, B4800);
    cfsetospeed(&t, B4800);
    return t;
}

// Collects qDebug/qWarning output while alive.
class CMessageCapture
{
public:
    CMessageCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&Handler);
    }
    ~CMessageCapture() { qInstallMessageHandler(m_previous); }
    static QStringList Messages() { return s_messages; }

private:
    static void Handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        s_messages << msg;
    }
    static QStringList s_messages;
    QtMessageHandler m_previous;
};
QStringList CMessageCapture::s_messages;

} // namespace

// ---------------------------------------------------------------------------
// The settings open derives for the line (pure computation)

TEST(SerialLineSettings, SpeedCodes)
{
    struct Case
    {
        qint32 code;
        speed_t speed;
    };
    const Case cases[] = {
        {8, B1200},    {9, B1800},    {10, B2400},  {11, B4800},  {12, B9600}, {13, B9600},
        {14, B19200},  {15, B38400},  {16, B38400}, {17, B57600}, {18, B0},    {19, B115200},
        {20, B115200}, {21, B115200}, {0, B0},      {7, B0},      {22, B0},    {-1, B0},
    };
    termios start{};
    cfsetispeed(&start, B2400);
    cfsetospeed(&start, B2400);
    for (const Case& c : cases) {
        PortSettings s = Settings9600();
        s.baudRate = static_cast<kxlib::BaudRateType>(c.code);
        const termios t = CSerialPort::CDevice::LineSettings(start, s);
        EXPECT_EQ(c.speed, cfgetospeed(&t)) << "code " << c.code;
        EXPECT_EQ(c.speed, cfgetispeed(&t)) << "code " << c.code;
    }
}

TEST(SerialLineSettings, FrameFormat)
{
    struct Case
    {
        qint32 dataBits, parity, stopBits;
        tcflag_t size;
        bool parenb, parodd, cstopb;
    };
    const Case cases[] = {
        {kxlib::DATA_BITS_5, kxlib::PARITY_NONE, kxlib::STOP_BITS_1, CS5, false, false, false},
        {kxlib::DATA_BITS_6, kxlib::PARITY_ODD, kxlib::STOP_BITS_2, CS6, true, true, true},
        {kxlib::DATA_BITS_7, kxlib::PARITY_EVEN, kxlib::STOP_BITS_1, CS7, true, false, false},
        {kxlib::DATA_BITS_8, kxlib::PARITY_EVEN, kxlib::STOP_BITS_2, CS8, true, false, true},
    };
    // Start from the opposite of each case so that every bit has to change.
    for (const Case& c : cases) {
        termios start{};
        start.c_cflag = (c.size == CS5 ? CS8 : CS5) | (c.parenb ? 0 : PARENB)
                        | (c.parodd ? 0 : PARODD) | (c.cstopb ? 0 : CSTOPB);
        PortSettings s = Settings9600();
        s.dataBits = static_cast<kxlib::DataBitsType>(c.dataBits);
        s.parityMode = static_cast<kxlib::ParityType>(c.parity);
        s.stopBits = static_cast<kxlib::StopBitsType>(c.stopBits);
        const termios t = CSerialPort::CDevice::LineSettings(start, s);
        SCOPED_TRACE(testing::Message()
                     << "bits " << c.dataBits << " parity " << c.parity << " stop " << c.stopBits);
        EXPECT_EQ(c.size, t.c_cflag & CSIZE);
        EXPECT_EQ(c.parenb, (t.c_cflag & PARENB) != 0);
        EXPECT_EQ(c.parodd, (t.c_cflag & PARODD) != 0);
        EXPECT_EQ(c.cstopb, (t.c_cflag & CSTOPB) != 0);
    }
}

TEST(SerialLineSettings, UnknownFrameCodesKeepTheLineValue)
{
    // Stop-bits code 1 is not a stop-bit setting; unknown data bits, parity
    // and flow codes likewise leave what the line had.
    for (const bool cstopb : {false, true}) {
        termios start{};
        start.c_cflag = CS6 | PARENB | (cstopb ? CSTOPB : 0);
        PortSettings s = Settings9600();
        s.stopBits = static_cast<kxlib::StopBitsType>(1);
        s.dataBits = static_cast<kxlib::DataBitsType>(9);
        s.parityMode = static_cast<kxlib::ParityType>(5);
        const termios t = CSerialPort::CDevice::LineSettings(start, s);
        EXPECT_EQ(cstopb, (t.c_cflag & CSTOPB) != 0);
        // cfmakeraw itself forces 8 bits without parity; the unknown codes
        // change nothing on top of that.
        EXPECT_EQ(tcflag_t(CS8), t.c_cflag & CSIZE);
        EXPECT_EQ(0u, t.c_cflag & PARENB);
    }
}

TEST(SerialLineSettings, FlowControl)
{
    struct Case
    {
        qint32 flow;
        bool crtscts;
        bool soft;
    };
    const Case cases[] = {
        {kxlib::FLOW_NONE, false, false},
        {kxlib::FLOW_HARDWARE, true, false},
        {kxlib::FLOW_XONXOFF, false, true},
    };
    for (const Case& c : cases) {
        for (const bool startOn : {false, true}) {
            termios start{};
            if (startOn) {
                start.c_cflag |= CRTSCTS;
                start.c_iflag |= (IXON | IXOFF | IXANY);
            }
            PortSettings s = Settings9600();
            s.flowControl = static_cast<kxlib::FlowType>(c.flow);
            const termios t = CSerialPort::CDevice::LineSettings(start, s);
            SCOPED_TRACE(testing::Message() << "flow " << c.flow << " start " << startOn);
            EXPECT_EQ(c.crtscts, (t.c_cflag & CRTSCTS) != 0);
            EXPECT_EQ(c.soft ? tcflag_t(IXON | IXOFF | IXANY) : 0u,
                      t.c_iflag & (IXON | IXOFF | IXANY));
        }
    }
}

TEST(SerialLineSettings, RawModeAndReadTimeout)
{
    struct Case
    {
        quint32 seconds, milliseconds;
        cc_t vtime;
    };
    const Case cases[] = {
        {0, 0, 0},
        {1, 0, 10},
        {0, 99, 0},
        {0, 250, 2},
        {2, 599, 25},
        {25, 500, 255},
        // Longer than a byte of tenths: held at the longest, never wrapped.
        {30, 0, 255},
        {0, 100000, 255},
    };
    termios cooked{};
    cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    cooked.c_iflag = ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | IGNPAR | BRKINT | IGNBRK;
    cooked.c_oflag = OPOST;
    cooked.c_cc[VMIN] = 5;
    for (const Case& c : cases) {
        PortSettings s = Settings9600();
        s.timeoutSeconds = c.seconds;
        s.timeoutMilliseconds = c.milliseconds;
        const termios t = CSerialPort::CDevice::LineSettings(cooked, s);
        EXPECT_EQ(c.vtime, t.c_cc[VTIME]) << c.seconds << " s " << c.milliseconds << " ms";
        EXPECT_EQ(0, t.c_cc[VMIN]);
        EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
        EXPECT_EQ(
            0u, t.c_iflag
                    & (ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | IGNPAR | BRKINT | IGNBRK));
        EXPECT_EQ(0u, t.c_oflag & OPOST);
        EXPECT_EQ(tcflag_t(CLOCAL | CREAD), t.c_cflag & (CLOCAL | CREAD));
    }
}

// ---------------------------------------------------------------------------
// Opening and closing a line

class SerialPortOnPty : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_pty.IsOpen()) << "no pseudo-terminal available"; }

    std::unique_ptr<CSerialPort> MakePort(const PortSettings& s = Settings9600())
    {
        return std::make_unique<CSerialPort>(m_pty.SlavePath(), s);
    }

    kxtest::CPty m_pty;
};

TEST_F(SerialPortOnPty, OpenAppliesSettingsToTheLine)
{
    struct Case
    {
        qint32 speedCode;
        speed_t speed;
        qint32 stopBits;
        qint32 flow;
        quint32 sec, ms;
    };
    const Case cases[] = {
        {12, B9600, kxlib::STOP_BITS_1, kxlib::FLOW_NONE, 0, 0},
        {13, B9600, kxlib::STOP_BITS_2, kxlib::FLOW_XONXOFF, 1, 500},
        {18, B0, kxlib::STOP_BITS_1, kxlib::FLOW_HARDWARE, 0, 300},
        {19, B115200, kxlib::STOP_BITS_2, kxlib::FLOW_HARDWARE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed code " << c.speedCode);
        PortSettings s = Settings9600();
        s.baudRate = static_cast<kxlib::BaudRateType>(c.speedCode);
        s.stopBits = static_cast<kxlib::StopBitsType>(c.stopBits);
        s.flowControl = static_cast<kxlib::FlowType>(c.flow);
        s.timeoutSeconds = c.sec;
        s.timeoutMilliseconds = c.ms;
        auto port = MakePort(s);
        ASSERT_TRUE(port->Connect(1.0));
        ASSERT_TRUE(port->IsConnected());
        const termios t = LineOf(*port);
        EXPECT_EQ(c.speed, cfgetospeed(&t));
        EXPECT_EQ(c.stopBits == kxlib::STOP_BITS_2, (t.c_cflag & CSTOPB) != 0);
        // Hardware handshaking never stays on, whatever was asked for.
        EXPECT_EQ(0u, t.c_cflag & CRTSCTS);
        EXPECT_EQ(c.flow == kxlib::FLOW_XONXOFF, (t.c_iflag & IXON) != 0);
        EXPECT_EQ(cc_t(c.sec * 10 + c.ms / 100), t.c_cc[VTIME]);
        EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO));
        port->Disconnect(1.0);
        EXPECT_FALSE(port->IsConnected());
    }
}

TEST_F(SerialPortOnPty, LineWithoutModemControlStillOpens)
{
    // A pseudo-terminal refuses the modem-line calls used to raise RTS.
    int lines = 0;
    ASSERT_NE(0, ioctl(m_pty.SlaveFd(), TIOCMGET, &lines));
    auto port = MakePort();
    EXPECT_TRUE(port->Connect(1.0));
    EXPECT_TRUE(port->IsConnected());
}

TEST_F(SerialPortOnPty, FailedOpenLeavesNoDescriptor)
{
    const int before = OpenDescriptorCount();
    // A path that does not exist, and a device that is not a terminal.
    for (const char* path : {"/nonexistent/ttyUSB0", "/dev/null"}) {
        CSerialPort port(QString::fromLatin1(path), Settings9600());
        EXPECT_FALSE(port.Connect(1.0)) << path;
        EXPECT_FALSE(port.IsConnected()) << path;
        EXPECT_EQ(-1, port.Device()->FileDescriptor()) << path;
    }
    EXPECT_EQ(before, OpenDescriptorCount());
}

TEST_F(SerialPortOnPty, CloseAndDestructionRestoreTheSavedSettings)
{
    termios original{};
    ASSERT_TRUE(m_pty.GetSettings(&original));
    const termios cooked = CookedSettings(original);
    ASSERT_TRUE(m_pty.SetSettings(cooked));

    auto check = [&](const char* when) {
        termios now{};
        ASSERT_TRUE(m_pty.GetSettings(&now));
        SCOPED_TRACE(when);
        EXPECT_EQ(cfgetospeed(&cooked), cfgetospeed(&now));
        EXPECT_EQ(cooked.c_lflag, now.c_lflag);
        EXPECT_EQ(cooked.c_iflag, now.c_iflag);
        EXPECT_EQ(cooked.c_oflag, now.c_oflag);
        EXPECT_EQ(cooked.c_cc[VTIME], now.c_cc[VTIME]);
        EXPECT_EQ(cooked.c_cc[VMIN], now.c_cc[VMIN]);
    };

    auto port = MakePort();
    ASSERT_TRUE(port->Connect(1.0));
    termios open{};
    ASSERT_TRUE(m_pty.GetSettings(&open));
    EXPECT_EQ(B9600, cfgetospeed(&open));
    EXPECT_EQ(0u, open.c_lflag & ICANON);
    port->Disconnect(1.0);
    check("after Disconnect");

    // Opening again takes the line over afresh ...
    ASSERT_TRUE(port->Connect(1.0));
    ASSERT_TRUE(m_pty.GetSettings(&open));
    EXPECT_EQ(0u, open.c_lflag & ICANON);
    // ... and deleting the open port through its root interface restores too.
    kxlib::IVirtual* root = port.release();
    delete root;
    check("after delete");
}

TEST_F(SerialPortOnPty, ConnectOnAnOpenPortChangesNoSetting)
{
    auto port = MakePort();
    ASSERT_TRUE(port->Connect(1.0));
    termios changed = LineOf(*port);
    cfsetispeed(&changed, B1200);
    cfsetospeed(&changed, B1200);
    changed.c_cc[VTIME] = 9;
    ASSERT_TRUE(m_pty.SetSettings(changed));

    ASSERT_TRUE(m_pty.Write("stale bytes"));
    QElapsedTimer wait;
    wait.start();
    while (port->BytesAvailable() == 0 && wait.elapsed() < 1000)
        usleep(5000);
    ASSERT_GT(port->BytesAvailable(), 0);

    EXPECT_TRUE(port->Connect(1.0));
    const termios t = LineOf(*port);
    EXPECT_EQ(B1200, cfgetospeed(&t));
    EXPECT_EQ(9, t.c_cc[VTIME]);
    // Only the drain passes ran: the pending input is gone.
    EXPECT_EQ(0, port->BytesAvailable());
}

// One port holds a line at a time: a second port on it does not open, and
// its attempt leaves the holder's line as it was (settings, unread input,
// both directions of traffic). The line opens again once the holder lets
// go, by closing or by being destroyed.
TEST_F(SerialPortOnPty, LineHeldByAnotherPortDoesNotOpen)
{
    auto holder = MakePort();
    ASSERT_TRUE(holder->Connect(1.0));
    ASSERT_TRUE(m_pty.Write("P#1\r"));
    QElapsedTimer wait;
    wait.start();
    while (holder->BytesAvailable() < 4 && wait.elapsed() < 1000)
        usleep(5000);
    ASSERT_EQ(4, holder->BytesAvailable());

    PortSettings other = Settings9600();
    other.baudRate = kxlib::BAUD_1200;
    auto second = MakePort(other);
    const int descriptors = OpenDescriptorCount();
    EXPECT_FALSE(second->Connect(1.0));
    EXPECT_FALSE(second->IsConnected());
    EXPECT_EQ(-1, second->Device()->FileDescriptor());
    EXPECT_EQ(descriptors, OpenDescriptorCount());

    const termios held = LineOf(*holder);
    EXPECT_EQ(B9600, cfgetospeed(&held));
    EXPECT_EQ(QByteArray("P#1\r"), holder->ReadAll());
    EXPECT_EQ(3, holder->Write("PC\r"));
    EXPECT_EQ(QByteArray("PC\r"), m_pty.Read(3, 1000));

    holder->Disconnect(1.0);
    ASSERT_TRUE(second->Connect(1.0));
    const termios taken = LineOf(*second);
    EXPECT_EQ(B1200, cfgetospeed(&taken));
    EXPECT_FALSE(holder->Connect(1.0));
    second.reset();
    EXPECT_TRUE(holder->Connect(1.0));
}

// A program started while a port holds its line does not keep the line
// (and its lock) after the port closed it.
TEST_F(SerialPortOnPty, LineOpensAgainWhileAProgramStartedMeanwhileRuns)
{
    auto port = MakePort();
    ASSERT_TRUE(port->Connect(1.0));
    char sleepName[] = "sleep";
    char seconds[] = "10";
    char* argv[] = {sleepName, seconds, nullptr};
    pid_t child = -1;
    ASSERT_EQ(0, posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ));
    port->Disconnect(1.0);

    // The spawn returns while the program's start may still be dropping the
    // descriptors it must not keep; that takes a moment, not its run time.
    QElapsedTimer wait;
    wait.start();
    bool reopened = port->Connect(1.0);
    while (!reopened && wait.elapsed() < 1000) {
        usleep(10000);
        reopened = port->Connect(1.0);
    }
    EXPECT_TRUE(reopened);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Data transfer

TEST_F(SerialPortOnPty, BytesPassUnchangedBothWays)
{
    auto port = MakePort();
    ASSERT_TRUE(port->Connect(1.0));

    const QByteArray out("RV\r\n\x00\xff*", 8);
    EXPECT_EQ(out.size(), port->Write(out));
    EXPECT_EQ(out, m_pty.Read(out.size(), 1000));

    const QByteArray in("P#1\r\x00\x80\n", 7);
    ASSERT_TRUE(m_pty.Write(in));
    ASSERT_TRUE(port->WaitForReadyRead(1.0));
    QElapsedTimer wait;
    wait.start();
    while (port->BytesAvailable() < in.size() && wait.elapsed() < 1000)
        usleep(5000);
    EXPECT_EQ(in.left(3), port->Peek(3));
    EXPECT_EQ(in.size(), port->BytesAvailable());
    EXPECT_EQ(in.left(4), port->Read(4));
    EXPECT_EQ(in.mid(4), port->ReadAll());
    EXPECT_EQ(0, port->BytesAvailable());
}

TEST_F(SerialPortOnPty, ReadingAnEmptyLineIsNotAnError)
{
    auto port = MakePort();
    ASSERT_TRUE(port->Connect(1.0));
    CMessageCapture capture;
    EXPECT_TRUE(port->ReadAll().isEmpty());
    EXPECT_TRUE(port->Read(16).isEmpty());
    EXPECT_TRUE(port->Peek(16).isEmpty());
    char buf[8];
    EXPECT_EQ(0, port->Device()->read(buf, sizeof(buf)));
    EXPECT_EQ(0, port->Device()->LastError());
    EXPECT_FALSE(CMessageCapture::Messages().contains(QStringLiteral("readData() error")))
        << CMessageCapture::Messages().join(QLatin1Char('\n')).toStdString();
}

TEST_F(SerialPortOnPty, LargeWriteCompletesBeforeReportingSuccess)
{
    auto port = MakePort();
    ASSERT_TRUE(port->Connect(1.0));

    // Far more than the terminal queues hold: the first write() only takes
    // part of it.
    QByteArray block(256 * 1024, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 7 + i / 251) & 0xff);

    QByteArray received;
    std::thread device([&] { received = m_pty.Read(block.size(), 10000); });
    const qint64 written = port->Write(block);
    device.join();
    EXPECT_EQ(block.size(), written);
    EXPECT_EQ(0, port->Device()->LastError());
    EXPECT_TRUE(received == block) << "received " << received.size() << " of " << block.size();
}

TEST_F(SerialPortOnPty, WriteThatCannotCompleteReportsFailure)
{
    auto port = MakePort();
    ASSERT_TRUE(port->Connect(1.0));
    // Nobody reads the device side, so the output queue fills and stays full.
    CMessageCapture capture;
    const QByteArray block(256 * 1024, 'x');
    EXPECT_EQ(-1, port->Write(block));
    EXPECT_EQ(14, port->Device()->LastError());
    EXPECT_TRUE(CMessageCapture::Messages().contains(QStringLiteral("writeData() error")));
}

// ---------------------------------------------------------------------------
// Waits and counts

TEST_F(SerialPortOnPty, WaitForReadyReadPollsTheByteCount)
{
    auto port = MakePort();
    ASSERT_TRUE(port->Connect(1.0));

    // Without time, the answer comes at once, not after even one poll. The
    // fastest of a few runs counts, so that a loaded machine holding one run
    // back does not.
    EXPECT_LT(kxtest::FastestRun([&] { EXPECT_FALSE(port->WaitForReadyRead(0.0)); }, 5), 0.015);

    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(port->WaitForReadyRead(0.1));
    EXPECT_GE(t.elapsed(), 90);
    EXPECT_LT(t.elapsed(), 600);

    std::thread device([&] {
        usleep(100000);
        m_pty.Write("A");
    });
    t.restart();
    EXPECT_TRUE(port->WaitForReadyRead(2.0));
    const qint64 waited = t.elapsed();
    device.join();
    EXPECT_GE(waited, 60);
    EXPECT_LT(waited, 1000);

    // Data already pending: true at once, even with no time at all.
    EXPECT_LT(kxtest::FastestRun([&] { EXPECT_TRUE(port->WaitForReadyRead(0.0)); }, 5), 0.015);
}

TEST_F(SerialPortOnPty, BytesAvailableCountsDriverAndBufferedBytes)
{
    auto port = MakePort();
    EXPECT_EQ(0, port->BytesAvailable()); // never opened
    ASSERT_TRUE(port->Connect(1.0));
    ASSERT_TRUE(m_pty.Write("hello"));
    ASSERT_TRUE(port->WaitForReadyRead(1.0));
    QElapsedTimer wait;
    wait.start();
    while (port->BytesAvailable() < 5 && wait.elapsed() < 1000)
        usleep(5000);
    // A peek moves the bytes from the driver into the device's own buffer;
    // they are still available.
    EXPECT_EQ(QByteArray("he"), port->Peek(2));
    EXPECT_EQ(5, port->BytesAvailable());

    ASSERT_TRUE(m_pty.Write("more"));
    port->Disconnect(1.0);
    EXPECT_EQ(0, port->BytesAvailable());
    EXPECT_EQ(0, port->Device()->bytesAvailable());
}

TEST_F(SerialPortOnPty, WaitForBytesWrittenReturnsFalseAtOnce)
{
    auto port = MakePort();
    ASSERT_TRUE(port->Connect(1.0));
    ASSERT_EQ(3, port->Write("abc"));
    // Far below the second it was given; the fastest of a few runs counts.
    EXPECT_LT(kxtest::FastestRun([&] { EXPECT_FALSE(port->WaitForBytesWritten(1.0)); }), 0.25);
}

TEST_F(SerialPortOnPty, DeviceThatKeepsSendingIsDrainedForAboutASecond)
{
    // The device side writes without pause, so input is pending at every
    // drain pass: Connect gives up after its ten passes of 100 ms instead of
    // waiting for a quiet line. (Right at the first open the line's input was
    // just discarded and the terminal hands new bytes over asynchronously, so
    // the already open port is where the passes can be timed reliably.)
    std::atomic<bool> stop{false};
    std::thread device([&] {
        while (!stop) {
            if (::write(m_pty.MasterFd(), "n", 1) != 1)
                sched_yield();
        }
    });
    auto port = MakePort();
    const bool opened = port->Connect(1.0);
    QElapsedTimer wait;
    wait.start();
    while (port->BytesAvailable() == 0 && wait.elapsed() < 1000)
        usleep(1000);
    const bool pending = port->BytesAvailable() > 0;

    QElapsedTimer t;
    t.start();
    const bool reopened = port->Connect(1.0);
    const qint64 took = t.elapsed();
    stop = true;
    device.join();
    EXPECT_TRUE(opened);
    ASSERT_TRUE(pending);
    EXPECT_TRUE(reopened);
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 3000);
}

TEST_F(SerialPortOnPty, QuietDeviceOpensAtOnce)
{
    // Each open finds the line quiet and skips the drain passes that take a
    // second on a talking line; the fastest of a few opens counts, so that a
    // loaded machine holding one back does not. Every run opens the line
    // afresh on a new port (an open port skips the line's opening), and the
    // previous port closes before its time starts.
    std::unique_ptr<CSerialPort> port;
    const double fastest =
        kxtest::FastestRun([&] { ASSERT_TRUE(port->Connect(1.0)); }, 3, [&] { port = MakePort(); });
    EXPECT_LT(fastest, 0.4);
    EXPECT_EQ(m_pty.SlavePath(), port->GetPortName());
}
