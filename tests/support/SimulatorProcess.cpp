/*
 * Starts a Python script with its standard input and output on two pipes and exchanges JSON lines
 * with it. Start() forks, waits for the ready line and undoes everything through Stop() if that
 * fails. Command() writes one line and takes the next line from ReadLine(), which keeps surplus
 * bytes in m_buffer for the following call.
 */
#include "support/SimulatorProcess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxtest {

CSimulatorProcess::~CSimulatorProcess()
{
    Stop();
}

QString CSimulatorProcess::SimDir()
{
    const char* dir = std::getenv("KXTEST_SIM_DIR");
    // An empty variable counts as unset.
    if (dir && *dir)
        return QString::fromLocal8Bit(dir);
    return QString::fromLocal8Bit(KXTEST_SOURCE_DIR) + "/sim";
}

bool CSimulatorProcess::Start(const QString& script, const QStringList& args, double timeoutSeconds,
                              bool showLog)
{
    Stop();
    int in[2], out[2];
    // Close-on-exec matters for other child processes: a copy of the write end held by one of them
    // would keep the script from seeing EOF. The dup2() copies made below do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    // Converted before the fork and kept in local variables, because argv only points into these
    // byte arrays.
    QByteArray path = (SimDir() + "/" + script).toLocal8Bit();
    std::vector<QByteArray> argBytes;
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());

    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (!showLog) {
            int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0)
                dup2(devNull, STDERR_FILENO);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("python3"));
        // Unbuffered output, so that a reply line reaches the pipe at once.
        argv.push_back(const_cast<char*>("-u"));
        argv.push_back(path.data());
        for (QByteArray& a : argBytes)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("python3", argv.data());
        // Reached only when python3 could not be started. The parent then reads EOF instead of a
        // ready line and Start() returns false.
        _exit(127);
    }
    // The parent must drop the child's ends: while it held out[1] itself, the death of the script
    // would not show up as EOF.
    close(in[0]);
    close(out[1]);
    if (pid < 0) {
        close(in[1]);
        close(out[0]);
        return false;
    }
    m_pid = pid;
    m_toChild = in[1];
    m_fromChild = out[0];
    m_buffer.clear();

    QByteArray line;
    if (!ReadLine(line, timeoutSeconds)) {
        Stop();
        return false;
    }
    m_ready = QJsonDocument::fromJson(line).object();
    if (!m_ready.value("ready").toBool()) {
        Stop();
        return false;
    }
    return true;
}

// Closing the script's input comes first, as that is its signal to leave. It gets about 1 s (100
// steps of 10 ms) before SIGKILL, and waitpid() reaps it either way. Its output pipe is closed
// last, so it can still write while leaving.
void CSimulatorProcess::Stop()
{
    if (m_toChild >= 0) {
        close(m_toChild);
        m_toChild = -1;
    }
    if (m_pid > 0) {
        // Give the script a moment to leave on EOF, then make sure it is gone.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            usleep(10000);
        }
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    if (m_fromChild >= 0) {
        close(m_fromChild);
        m_fromChild = -1;
    }
}

bool CSimulatorProcess::ReadLine(QByteArray& line, double timeoutSeconds)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        int nl = m_buffer.indexOf('\n');
        if (nl >= 0) {
            // With "{}\n{" in the buffer, nl is 2: the line is "{}" and "{" stays for the next
            // call.
            line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 1);
            return true;
        }
        // The limit covers the whole line, however many reads it takes.
        qint64 left = qint64(timeoutSeconds * 1000) - timer.elapsed();
        if (left <= 0 || m_fromChild < 0)
            return false;
        pollfd p{m_fromChild, POLLIN, 0};
        int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buf[4096];
        ssize_t n = read(m_fromChild, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_buffer.append(buf, int(n));
    }
}

QJsonObject CSimulatorProcess::Command(const QJsonObject& command, double timeoutSeconds)
{
    if (m_toChild < 0)
        return {};
    // Compact JSON contains no line breaks, so the newline marks the end of the command.
    QByteArray data = QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n";
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        ssize_t n = write(m_toChild, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        p += n;
        left -= n;
    }
    QByteArray line;
    if (!ReadLine(line, timeoutSeconds))
        return {};
    return QJsonDocument::fromJson(line).object();
}

QJsonObject CSimulatorProcess::Command(const QString& name, QJsonObject args, double timeoutSeconds)
{
    // Replaces any "cmd" already in args.
    args.insert("cmd", name);
    return Command(args, timeoutSeconds);
}

} // namespace kxtest
