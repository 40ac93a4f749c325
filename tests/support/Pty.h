#ifndef KXTEST_PTY_H
#define KXTEST_PTY_H

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <termios.h>

namespace kxtest {

// A pseudo-terminal pair standing in for a serial device. The code under test
// opens SlavePath() like a serial port; the test plays the device on the
// master side. The helper keeps its own slave descriptor open so that the
// pair lives on while the port is closed, and so the line's settings can be
// read back at any time. The slave starts in raw mode (no echo, no line
// editing) so that bytes pass unchanged in both directions.
class CPty
{
public:
    CPty();
    ~CPty();
    CPty(const CPty&) = delete;
    CPty& operator=(const CPty&) = delete;

    bool IsOpen() const { return m_master >= 0; }
    int MasterFd() const { return m_master; }
    int SlaveFd() const { return m_slave; }
    QString SlavePath() const { return m_slavePath; }
    // Device number of the slave (for a node made elsewhere) .
    dev_t SlaveDevice() const;

    // Device side: writes everything (false on time-out or error).
    bool Write(const QByteArray& data, int timeoutMs = 2000);
    // Device side: collects bytes until `count` arrived or the time-out
    // passed; returns what arrived.
    QByteArray Read(int count, int timeoutMs);
    // Device side: everything that arrives until the line stays quiet for
    // quietMs (or timeoutMs passed in all).
    QByteArray ReadUntilQuiet(int quietMs, int timeoutMs = 5000);

    // The line settings as the terminal holds them now.
    bool GetSettings(termios* settings) const;
    bool SetSettings(const termios& settings);

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

} // namespace kxtest

#endif
