// A FIFO that tells whether anyone opened it for reading. Rich text whose
// <img> names a file makes Qt open and read that file on the GUI thread; for
// a FIFO that open would block the window for good. A watcher thread opens
// the write side whenever a reader waits, which lets the reader go on (it
// reads an empty file), and counts those opens.
#ifndef KXCLIENT_TEST_FIFOWATCH_H
#define KXCLIENT_TEST_FIFOWATCH_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <thread>

namespace kxtest {

class CFifoWatch
{
public:
    // Makes the FIFO at `path` (which must not exist yet) and starts watching.
    explicit CFifoWatch(const QString& path);
    ~CFifoWatch();
    CFifoWatch(const CFifoWatch&) = delete;
    CFifoWatch& operator=(const CFifoWatch&) = delete;

    bool IsValid() const { return m_valid; }
    QString Path() const { return QFile::decodeName(m_path); }
    // How often a reader was found waiting on the FIFO.
    int ReaderOpens() const { return m_readerOpens.load(); }

private:
    void Watch();

    QByteArray m_path;
    bool m_valid = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_readerOpens{0};
    std::thread m_thread;
};

} // namespace kxtest

#endif
