// Listing the serial ports, in a private mount namespace whose /dev holds
// only what each test puts there.

#include <gtest/gtest.h>

#include <QSet>

#include <sys/sysmacros.h>

#include "connection/SerialPort.h"
#include "support/PrivateDev.h"
#include "support/Pty.h"

using kxlib::CSerialPort;

namespace {

// The scan order is not part of the checks, so lists are compared as sets. A set also merges
// duplicates, which is why the first test checks the list size as well.
QSet<QString> AsSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

TEST(SerialPortNames, OnlyDevicesNamedLikeSerialPortsAreListed)
{
    kxtest::CPty pty;
    ASSERT_TRUE(pty.IsOpen());

    kxtest::CPrivateDev dev;
    // Character device 1:3 is the Linux null device; here it only supplies entries of the right
    // kind, and no test opens one.
    const dev_t null = makedev(1, 3);
    dev.AddBind(QStringLiteral("ttyUSB0"), pty.SlavePath());
    dev.AddCharDevice(QStringLiteral("ttyS3"), null);
    // The bare prefix with no number after it must be listed too.
    dev.AddCharDevice(QStringLiteral("ttyS"), null);
    dev.AddCharDevice(QStringLiteral("ttyUSB12"), null);
    // Names that must not match.
    dev.AddCharDevice(QStringLiteral("ttyACM0"), null);
    dev.AddCharDevice(QStringLiteral("tty0"), null);
    // The serial prefix counts only at the start of a name, not further inside it.
    dev.AddCharDevice(QStringLiteral("xttyS1"), null);
    dev.AddCharDevice(QStringLiteral("console"), null);
    // Matching names that are not devices.
    dev.AddFile(QStringLiteral("ttyUSB9"));
    // A name alone is not enough: the regular file and the directory must both be left out,
    // leaving four of the ten entries.
    dev.AddDirectory(QStringLiteral("ttyS7"));
    QString error;
    ASSERT_TRUE(dev.Mount(&error)) << error.toStdString();

    const QStringList ports = CSerialPort::GetAllPortNames();
    EXPECT_EQ(4, ports.size()) << ports.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(AsSet({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyS3"),
                     QStringLiteral("/dev/ttyS"), QStringLiteral("/dev/ttyUSB12")}),
              AsSet(ports));
}

TEST(SerialPortNames, NoMatchingEntryGivesAnEmptyList)
{
    kxtest::CPrivateDev dev;
    dev.AddCharDevice(QStringLiteral("ttyACM0"), makedev(1, 3));
    // Each entry fails for a different reason: ttyACM0 is a device with the wrong name, ttyS0 has
    // a right name but is a regular file.
    dev.AddFile(QStringLiteral("ttyS0"));
    QString error;
    ASSERT_TRUE(dev.Mount(&error)) << error.toStdString();
    EXPECT_TRUE(CSerialPort::GetAllPortNames().isEmpty());
}

TEST(SerialPortNames, ListedPseudoTerminalOpensAsAPort)
{
    // A pty opened before /dev was replaced stays reachable under its port
    // name, and the port talks to the test's side of it.
    kxtest::CPty pty;
    ASSERT_TRUE(pty.IsOpen());
    kxtest::CPrivateDev dev;
    dev.AddBind(QStringLiteral("ttyUSB0"), pty.SlavePath());
    QString error;
    ASSERT_TRUE(dev.Mount(&error)) << error.toStdString();

    const QStringList ports = CSerialPort::GetAllPortNames();
    ASSERT_EQ(QStringList{QStringLiteral("/dev/ttyUSB0")}, ports);

    CSerialPort port(ports.first(), {kxlib::BAUD_9600, kxlib::DATA_BITS_8, kxlib::PARITY_NONE,
                                     kxlib::STOP_BITS_1, kxlib::FLOW_NONE, 0, 0});
    ASSERT_TRUE(port.Connect(1.0));
    EXPECT_EQ(2, port.Write("*\r"));
    EXPECT_EQ(QByteArray("*\r"), pty.Read(2, 1000));
    ASSERT_TRUE(pty.Write("P#1\r"));
    ASSERT_TRUE(port.WaitForReadyRead(1.0));
    QByteArray in;
    // The four bytes may arrive in pieces, so they are gathered over up to 50 waits of 0.02 s,
    // about one second in total, instead of by a single read.
    for (int i = 0; i < 50 && in.size() < 4; ++i) {
        port.WaitForReadyRead(0.02);
        in += port.ReadAll();
    }
    EXPECT_EQ(QByteArray("P#1\r"), in);
}
