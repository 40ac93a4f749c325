/*
 * Replays a list of requests over a loopback TCP connection and times the exchange. Learn has to
 * succeed first on a connected socket: it sends the requests one by one and notes how many bytes
 * each brings back. ReplayOnce then waits for those byte counts instead of for silence, so the
 * quiet periods do not enter the measured time. Answers are counted and discarded, not compared.
 */
#include "BenchRaw.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kxbench {

namespace {

// A steady clock is immune to wall clock changes; only differences between two readings have a
// meaning.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CRawReplay::~CRawReplay()
{
    Close();
}

bool CRawReplay::Connect(const std::string& address, unsigned short port)
{
    Close();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // Loopback only: the benchmark never talks to another machine.
    if (inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1
        || (ntohl(peer.sin_addr.s_addr) >> 24) != 127)
        return false;
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    // Without this, small requests could be held back until earlier data is acknowledged, which
    // would distort the timing.
    const int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        Close();
        return false;
    }
    return true;
}

void CRawReplay::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

bool CRawReplay::SendAll(const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE.
        const ssize_t n = send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// The quiet period starts anew after each chunk, so the call lasts until the peer pauses that
// long, closes or fails.
size_t CRawReplay::DrainFor(double quietSeconds)
{
    size_t total = 0;
    char buf[65536];
    for (;;) {
        pollfd p{m_fd, POLLIN, 0};
        const int r = poll(&p, 1, int(quietSeconds * 1000));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return total;
        const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            return total;
        total += size_t(n);
    }
}

bool CRawReplay::ReceiveExactly(size_t count, double timeoutSeconds)
{
    const double deadline = Now() + timeoutSeconds;
    char buf[65536];
    while (count > 0) {
        const double left = deadline - Now();
        if (left <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        // Adding 1 rounds up: with 0.4 ms left, poll waits 1 ms instead of returning at once.
        const int r = poll(&p, 1, int(left * 1000) + 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        // Reads no more than is still due, so bytes of a later answer stay in the socket.
        const ssize_t n = recv(m_fd, buf, count < sizeof buf ? count : sizeof buf, 0);
        if (n <= 0)
            return false;
        count -= size_t(n);
    }
    return true;
}

bool CRawReplay::Learn(const std::vector<std::string>& requests, double quietSeconds)
{
    if (m_fd < 0)
        return false;
    m_requests = requests;
    m_answerSizes.clear();
    // Discards bytes already waiting, which would otherwise count towards the first answer.
    DrainFor(quietSeconds);
    for (const std::string& request : m_requests) {
        if (!SendAll(request))
            return false;
        m_answerSizes.push_back(DrainFor(quietSeconds));
    }
    return RoundTrips() > 0;
}

int CRawReplay::RoundTrips() const
{
    int trips = 0;
    for (size_t size : m_answerSizes)
        trips += size > 0 ? 1 : 0;
    return trips;
}

double CRawReplay::ReplayOnce(double timeoutSeconds)
{
    // The sizes differ when Learn stopped partway through its requests.
    if (m_fd < 0 || m_requests.size() != m_answerSizes.size())
        return -1.0;
    const double start = Now();
    std::string pending;
    for (size_t i = 0; i < m_requests.size(); ++i) {
        pending += m_requests[i];
        // Requests without an answer are held and sent along with the next answered one. For sizes
        // 0, 12, 0 the first two go out together, 12 bytes are awaited, and the third is sent
        // after the loop without waiting.
        if (m_answerSizes[i] == 0)
            continue;
        if (!SendAll(pending) || !ReceiveExactly(m_answerSizes[i], timeoutSeconds))
            return -1.0;
        pending.clear();
    }
    if (!pending.empty() && !SendAll(pending))
        return -1.0;
    return Now() - start;
}

} // namespace kxbench
