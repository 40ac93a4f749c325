/*
 * Runs a simulated controller as a child Python process and talks to it in JSON lines over two
 * pipes. Start forks the script and returns true only after its first line parsed and said it is
 * ready. From then on Command writes one line and waits for one line back, so commands must be
 * sent one at a time to keep answers paired with them. Bytes read past a line stay in m_buffer for
 * the next read. Stop undoes Start in any state, which is why the destructor, a restart and a
 * failed start share it.
 */
#include "BenchSim.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kxbench {

CBenchSim::~CBenchSim()
{
    Stop();
}

bool CBenchSim::Start(const std::string& simDir, const std::string& script,
                      const std::vector<std::string>& args, bool showLog, double timeoutSeconds)
{
    Stop();
    int in[2], out[2];
    // O_CLOEXEC keeps these pipe ends out of programs started later. A second simulator that
    // inherited the write end would hold it open, and closing it here would no longer end the
    // first script.
    if (pipe2(in, O_CLOEXEC) != 0)
        return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    const std::string path = simDir + "/" + script;
    std::vector<std::string> argStore = {"python3", "-u", path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    // execvp needs a null-terminated array of pointers. They point into argStore, so that vector
    // must not change after this loop.
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (!showLog) {
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0)
                dup2(devNull, STDERR_FILENO);
        }
        execvp("python3", argv.data());
        _exit(127);
    }
    // The parent drops the child's ends, otherwise its own copy of out[1] would keep read from
    // seeing end of file when the script exits.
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

    std::string line;
    if (!ReadLine(line, timeoutSeconds) || !ParseJson(line, m_ready) || !m_ready.IsTrue("ready")) {
        Stop();
        return false;
    }
    return true;
}

void CBenchSim::Stop()
{
    if (m_toChild >= 0) {
        close(m_toChild);
        m_toChild = -1;
    }
    if (m_pid > 0) {
        // The script leaves when its standard input closes; wait a moment,
        // then end it for sure.
        for (int i = 0; i < 100 && m_pid > 0; ++i) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                m_pid = -1;
            else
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

bool CBenchSim::ReadLine(std::string& line, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(long(timeoutSeconds * 1000));
    for (;;) {
        const size_t nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return true;
        }
        // The remaining time is worked out anew on each pass, so a line that arrives in pieces
        // cannot stretch the wait past the deadline.
        const long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   deadline - std::chrono::steady_clock::now())
                                   .count());
        if (left <= 0 || m_fromChild < 0)
            return false;
        pollfd p{m_fromChild, POLLIN, 0};
        const int r = poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        char buf[8192];
        const ssize_t n = read(m_fromChild, buf, sizeof buf);
        if (n <= 0)
            return false;
        m_buffer.append(buf, size_t(n));
    }
}

bool CBenchSim::Command(const std::string& json, CJsonValue& reply, double timeoutSeconds)
{
    if (m_toChild < 0)
        return false;
    const std::string data = json + "\n";
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(m_toChild, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    std::string line;
    return ReadLine(line, timeoutSeconds) && ParseJson(line, reply);
}

bool CBenchSim::CommandOk(const std::string& json)
{
    CJsonValue reply;
    return Command(json, reply) && reply.IsTrue("ok");
}

} // namespace kxbench
