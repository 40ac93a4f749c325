/*
 * Opens a pseudo-terminal pair and moves bytes through its master side under time limits. The
 * master is non-blocking, so Write() and Read() try the transfer first and wait in poll() only
 * when nothing moved. ReadUntilQuiet() is built from repeated Read() calls, while the settings
 * methods work on the slave descriptor.
 */
#include "support/Pty.h"

#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxtest {

CPty::CPty()
{
    char name[256] = {0};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    termios t;
    if (tcgetattr(m_slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(m_slave, TCSANOW, &t);
    }
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // Close-on-exec keeps programs started by the test from inheriting the descriptors and holding
    // the pair open.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
}

CPty::~CPty()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

// st_rdev is the number of the device the node stands for; st_dev would be that of the file system
// holding it.
dev_t CPty::SlaveDevice() const
{
    struct stat st;
    if (m_slave < 0 || fstat(m_slave, &st) != 0)
        return 0;
    return st.st_rdev;
}

bool CPty::Write(const QByteArray& data, int timeoutMs)
{
    if (m_master < 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(m_master, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        // The time is checked only after a write that made no progress. The result of poll() is
        // not needed, since the loop simply tries again.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        pollfd p = {m_master, POLLOUT, 0};
        ::poll(&p, 1, int(left));
    }
    return true;
}

QByteArray CPty::Read(int count, int timeoutMs)
{
    QByteArray out;
    if (m_master < 0)
        return out;
    QElapsedTimer timer;
    timer.start();
    while (out.size() < count) {
        char buf[4096];
        // The request is capped so that no more than count bytes are taken: for a count of 5000,
        // at most 4096 and then the remaining 904.
        const ssize_t n =
            ::read(m_master, buf, qMin<size_t>(sizeof(buf), size_t(count - out.size())));
        if (n > 0) {
            out.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            break;
        // Checked only after an empty read, so bytes already waiting are returned even with a
        // time-out of 0.
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            break;
        // EIO means no slave is open right now; poll would report it at
        // once, so sleep a step instead.
        if (n < 0 && errno == EIO) {
            usleep(10000);
            continue;
        }
        pollfd p = {m_master, POLLIN, 0};
        ::poll(&p, 1, int(qMin<qint64>(left, 50)));
    }
    return out;
}

// Each Read() runs for the full quietMs unless 4096 bytes arrive sooner, and an empty window ends
// the loop. With quietMs 100 and one byte after 30 ms, the first window ends at 100 ms, the second
// at 200 ms. The total is checked between windows, so it can be exceeded by about one window.
QByteArray CPty::ReadUntilQuiet(int quietMs, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < timeoutMs) {
        const QByteArray chunk = Read(4096, quietMs);
        if (chunk.isEmpty())
            break;
        out.append(chunk);
    }
    return out;
}

bool CPty::GetSettings(termios* settings) const
{
    return m_slave >= 0 && settings && tcgetattr(m_slave, settings) == 0;
}

bool CPty::SetSettings(const termios& settings)
{
    return m_slave >= 0 && tcsetattr(m_slave, TCSANOW, &settings) == 0;
}

} // namespace kxtest
