#ifndef KXTEST_SIMULATORPROCESS_H
#define KXTEST_SIMULATORPROCESS_H

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace kxtest {

// The simulated devices' scripts, for CSimulatorProcess::Start.
inline constexpr const char* kTextSimulator = "text_controller.py";
inline constexpr const char* kBinarySimulator = "binary_controller.py";
inline constexpr const char* kSerialSimulator = "kx_controller.py";

// Runs one simulated device (a Python script under tests/sim) as a child
// process and talks to its control channel: the script prints one JSON line
// when it is ready, then answers every JSON command line written to its
// standard input with one JSON line. Closing stdin makes it exit.
class CSimulatorProcess
{
public:
    CSimulatorProcess() = default;
    ~CSimulatorProcess();
    CSimulatorProcess(const CSimulatorProcess&) = delete;
    CSimulatorProcess& operator=(const CSimulatorProcess&) = delete;

    // script: file name below tests/sim; returns false when the script did not
    // report ready within the time-out. ReadyInfo() holds its ready line.
    // showLog false sends the script's standard error to /dev/null.
    bool Start(const QString& script, const QStringList& args = {}, double timeoutSeconds = 10.0,
               bool showLog = true);
    void Stop();
    bool IsRunning() const { return m_pid > 0; }

    const QJsonObject& ReadyInfo() const { return m_ready; }

    // Sends one command object and returns the reply (empty on time-out or EOF).
    QJsonObject Command(const QJsonObject& command, double timeoutSeconds = 10.0);
    QJsonObject Command(const QString& name, QJsonObject args = {}, double timeoutSeconds = 10.0);

    static QString SimDir();

private:
    bool ReadLine(QByteArray& line, double timeoutSeconds);

    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    QByteArray m_buffer;
    QJsonObject m_ready;
};

} // namespace kxtest

#endif
