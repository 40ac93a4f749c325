#include "support/FifoWatch.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxtest {

CFifoWatch::CFifoWatch(const QString& path) : m_path(QFile::encodeName(path))
{
    m_valid = ::mkfifo(m_path.constData(), 0600) == 0;
    if (m_valid)
        m_thread = std::thread([this] { Watch(); });
}

CFifoWatch::~CFifoWatch()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_valid)
        ::unlink(m_path.constData());
}

void CFifoWatch::Watch()
{
    while (!m_stop) {
        // A non-blocking open of the write side succeeds only while a reader
        // has the FIFO open (or waits in its open); closing it again gives
        // that reader an end of file.
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ++m_readerOpens;
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace kxtest
