#ifndef KXTEST_FIFOTRAP_H
#define KXTEST_FIFOTRAP_H

// A named pipe for tests of code that must never open one: a reader would
// block in open() until someone writes. The trap plays that writer from a
// thread of its own, so a reader that opened the pipe goes on (it reads an
// empty file) instead of hanging the test, and the trap tells that it did.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kxtest {

class CFifoTrap
{
public:
    explicit CFifoTrap(const QString& path) : m_path(path.toLocal8Bit())
    {
        m_made = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_writer = std::thread([this] { ReleaseReaders(); });
    }
    ~CFifoTrap()
    {
        m_stop = true;
        if (m_writer.joinable())
            m_writer.join();
    }
    CFifoTrap(const CFifoTrap&) = delete;
    CFifoTrap& operator=(const CFifoTrap&) = delete;

    bool IsMade() const { return m_made; }
    QString Path() const { return QString::fromLocal8Bit(m_path); }
    // Someone opened the pipe for reading.
    bool WasOpened() const { return m_released > 0; }

private:
    // A write end opens without blocking only while a reader holds the pipe
    // (ENXIO otherwise); closing it at once gives that reader end of file.
    void ReleaseReaders()
    {
        while (!m_stop) {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                ++m_released;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_released{0};
    std::thread m_writer;
};

} // namespace kxtest

#endif
