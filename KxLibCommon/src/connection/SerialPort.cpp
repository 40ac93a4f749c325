#include "connection/SerialPort.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kxlib {

namespace {

// Error codes kept by the device after a failed transfer.
const int kReadError = 13;
const int kWriteError = 14;

// How long a write may find the terminal's output queue full without any
// progress before it gives up.
const int kWriteStallMs = 2000;

speed_t SpeedForCode(qint32 code)
{
    switch (code) {
    case 8:
        return B1200;
    case 9:
        return B1800;
    case 10:
        return B2400;
    case 11:
        return B4800;
    case 12:
    case 13:
        return B9600;
    case 14:
        return B19200;
    case 15:
    case 16:
        return B38400;
    case 17:
        return B57600;
    case 19:
    case 20:
    case 21:
        return B115200;
    default:
        qWarning("CSerialPort: unknown speed code %d, line speed set to 0", int(code));
        return B0;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CSerialPort::CDevice

CSerialPort::CDevice::CDevice(const QString& portName, const PortSettings& settings)
    : QIODevice(nullptr), m_portName(portName), m_settings(settings), m_lastError(0), m_fd(-1)
{
    std::memset(&m_currentTermios, 0, sizeof(m_currentTermios));
    std::memset(&m_savedTermios, 0, sizeof(m_savedTermios));
}

CSerialPort::CDevice::~CDevice()
{
    close();
}

termios CSerialPort::CDevice::LineSettings(const termios& current, const PortSettings& settings)
{
    termios t = current;
    cfmakeraw(&t);
    t.c_cflag |= (CLOCAL | CREAD);
    t.c_lflag &= ~(ISIG | ICANON | ECHO | IEXTEN);
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON
                   | IXANY | IXOFF);
    t.c_oflag &= ~OPOST;
    t.c_cc[VMIN] = 0;
    // VTIME is one byte of tenths of a second; a longer time-out is held at
    // the longest one the byte can express rather than wrapping to a short one.
    const quint64 tenths =
        quint64(settings.timeoutSeconds) * 10u + quint64(settings.timeoutMilliseconds) / 100u;
    t.c_cc[VTIME] = cc_t(tenths > 255u ? 255u : tenths);

    const speed_t speed = SpeedForCode(settings.baudRate);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);

    switch (settings.dataBits) {
    case DATA_BITS_5:
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS5;
        break;
    case DATA_BITS_6:
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS6;
        break;
    case DATA_BITS_7:
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS7;
        break;
    case DATA_BITS_8:
        t.c_cflag = (t.c_cflag & ~CSIZE) | CS8;
        break;
    default:
        qWarning("CSerialPort: unknown data bits code %d ignored", int(settings.dataBits));
    }

    switch (settings.stopBits) {
    case STOP_BITS_1:
        t.c_cflag &= ~CSTOPB;
        break;
    case STOP_BITS_2:
        t.c_cflag |= CSTOPB;
        break;
    default:
        qWarning("CSerialPort: unknown stop bits code %d ignored", int(settings.stopBits));
    }

    switch (settings.parityMode) {
    case PARITY_NONE:
        t.c_cflag &= ~(PARENB | PARODD);
        break;
    case PARITY_ODD:
        t.c_cflag |= (PARENB | PARODD);
        break;
    case PARITY_EVEN:
        t.c_cflag |= PARENB;
        t.c_cflag &= ~PARODD;
        break;
    default:
        qWarning("CSerialPort: unknown parity code %d ignored", int(settings.parityMode));
    }

    switch (settings.flowControl) {
    case FLOW_NONE:
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        break;
    case FLOW_HARDWARE:
        t.c_cflag |= CRTSCTS;
        t.c_iflag &= ~(IXON | IXOFF | IXANY);
        break;
    case FLOW_XONXOFF:
        t.c_cflag &= ~CRTSCTS;
        t.c_iflag |= (IXON | IXOFF | IXANY);
        break;
    default:
        qWarning("CSerialPort: unknown flow control code %d ignored", int(settings.flowControl));
    }
    return t;
}

void CSerialPort::CDevice::CloseDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CSerialPort::CDevice::OpenLine()
{
    const QByteArray path = QFile::encodeName(m_portName);
    // Close-on-exec: a program started later must not inherit the line, and
    // with it the lock below, past this port's close.
    m_fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        m_fd = -1;
        return false;
    }
    // A terminal can be opened any number of times, and every holder then
    // reads and writes the same line. One port object owns a line at a time
    // (a controller, a search's probe, the firmware updater): a line that
    // another one holds does not open, and is left exactly as it was. The
    // lock goes with the descriptor's close.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        CloseDescriptor();
        return false;
    }
    ::fcntl(m_fd, F_SETFL, O_NONBLOCK);

    if (tcgetattr(m_fd, &m_savedTermios) != 0) {
        CloseDescriptor();
        return false;
    }
    m_currentTermios = LineSettings(m_savedTermios, m_settings);

    tcflush(m_fd, TCIFLUSH);
    if (tcsetattr(m_fd, TCSANOW, &m_currentTermios) != 0) {
        CloseDescriptor();
        return false;
    }

    // Raise RTS. Lines without modem control (pseudo-terminals, some
    // adapters) refuse this; the line is usable all the same.
    int modemLines = 0;
    if (ioctl(m_fd, TIOCMGET, &modemLines) == 0) {
        modemLines |= TIOCM_RTS;
        ioctl(m_fd, TIOCMSET, &modemLines);
    }

    // Hardware handshaking is never left on: the controllers do not drive CTS.
    if (tcgetattr(m_fd, &m_currentTermios) != 0) {
        CloseDescriptor();
        return false;
    }
    m_currentTermios.c_cflag &= ~CRTSCTS;
    if (tcsetattr(m_fd, TCSANOW, &m_currentTermios) != 0) {
        CloseDescriptor();
        return false;
    }
    return true;
}

bool CSerialPort::CDevice::open(OpenMode mode)
{
    if (mode == NotOpen)
        return isOpen();

    if (!isOpen()) {
        if (!OpenLine())
            return false;
        QIODevice::open(mode);
    }

    // Drop whatever the device keeps sending, for at most ten passes.
    for (int pass = 0; pass < 10; ++pass) {
        if (bytesAvailable() <= 0)
            break;
        flush();
        readAll();
        QThread::msleep(100);
    }
    return isOpen();
}

void CSerialPort::CDevice::close()
{
    if (!isOpen())
        return;
    flush();
    if (m_fd >= 0) {
        tcflush(m_fd, TCIOFLUSH);
        if (tcsetattr(m_fd, TCSAFLUSH, &m_savedTermios) != 0)
            qDebug("close->tcsetattr() failed");
    }
    CloseDescriptor();
    QIODevice::close();
}

void CSerialPort::CDevice::flush()
{
    if (isOpen() && m_fd >= 0)
        tcdrain(m_fd);
}

qint64 CSerialPort::CDevice::size() const
{
    if (m_fd < 0)
        return 0;
    int pending = 0;
    if (ioctl(m_fd, FIONREAD, &pending) != 0 || pending < 0)
        return 0;
    return pending;
}

qint64 CSerialPort::CDevice::bytesAvailable() const
{
    if (!isOpen())
        return 0;
    return size() + QIODevice::bytesAvailable();
}

qint64 CSerialPort::CDevice::readData(char* data, qint64 maxSize)
{
    Q_ASSERT_X(isOpen(), "CSerialPort::CDevice::readData", "isOpen()");
    if (m_fd < 0 || maxSize <= 0)
        return m_fd < 0 ? -1 : 0;
    for (;;) {
        const ssize_t n = ::read(m_fd, data, size_t(maxSize));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // Non-blocking line with nothing waiting: an empty read, not an error.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        m_lastError = kReadError;
        qDebug("readData() error");
        return -1;
    }
}

qint64 CSerialPort::CDevice::writeData(const char* data, qint64 size)
{
    Q_ASSERT_X(isOpen(), "CSerialPort::CDevice::writeData", "isOpen()");
    if (m_fd < 0) {
        m_lastError = kWriteError;
        qDebug("writeData() error");
        return -1;
    }
    // The descriptor is non-blocking: a write may take only part of the data
    // when the output queue is full. Keep writing until all of it is queued,
    // so that success always means every byte went out.
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd p;
            p.fd = m_fd;
            p.events = POLLOUT;
            p.revents = 0;
            const int ready = ::poll(&p, 1, kWriteStallMs);
            if (ready > 0 && (p.revents & POLLOUT))
                continue;
            if (ready < 0 && errno == EINTR)
                continue;
        }
        m_lastError = kWriteError;
        qDebug("writeData() error");
        return -1;
    }
    return done;
}

// ---------------------------------------------------------------------------
// CSerialPort

CSerialPort::CSerialPort(const QString& portName, const PortSettings& settings)
    : CConnectionBase(nullptr), m_serialDevice(new CDevice(portName, settings))
{
    m_device = m_serialDevice;
}

CSerialPort::~CSerialPort()
{
    m_device = nullptr;
    delete m_serialDevice;
}

bool CSerialPort::Connect(double /*seconds*/)
{
    return m_serialDevice->open(QIODevice::ReadWrite);
}

void CSerialPort::Disconnect(double /*seconds*/)
{
    m_serialDevice->close();
}

bool CSerialPort::IsConnected() const
{
    return m_serialDevice->isOpen();
}

void CSerialPort::Flush()
{
    m_serialDevice->flush();
}

bool CSerialPort::WaitForReadyRead(double seconds)
{
    double elapsed = 0.0;
    for (;;) {
        if (BytesAvailable() != 0)
            return true;
        if (!(elapsed < seconds)) // also ends a NaN wait
            return false;
        QThread::msleep(20);
        elapsed += 0.02;
    }
}

QString CSerialPort::GetPortName() const
{
    return m_serialDevice->GetPortName();
}

QStringList CSerialPort::GetAllPortNames()
{
    QDir dev(QStringLiteral("/dev"));
    const QStringList entries =
        dev.entryList(QStringList() << QStringLiteral("ttyS*") << QStringLiteral("ttyUSB*"),
                      QDir::System, QDir::NoSort);
    QStringList ports;
    for (const QString& name : entries)
        ports << QStringLiteral("/dev/") + name;
    return ports;
}

} // namespace kxlib

#include "moc_SerialPort.cpp"
