#ifndef KXBENCH_BENCHRAW_H
#define KXBENCH_BENCHRAW_H

#include <string>
#include <vector>

namespace kxbench {

// A plain TCP client that replays the request bytes of one transaction to a
// simulated controller, to give the round-trip floor a transaction of the
// library is compared with.
class CRawReplay
{
public:
    ~CRawReplay();

    bool Connect(const std::string& address, unsigned short port);
    void Close();

    // Sends each request alone and takes what comes back until the line has
    // been quiet for quietSeconds: the answer size of every request.
    bool Learn(const std::vector<std::string>& requests, double quietSeconds);

    // One replay: requests without an answer travel together with the next
    // request that has one, and each answer is awaited to its learned size,
    // so the replay makes as few round trips as the exchange allows.
    // Returns the seconds it took, or a negative value on failure.
    double ReplayOnce(double timeoutSeconds);

    int RoundTrips() const;

private:
    bool SendAll(const std::string& data);
    bool ReceiveExactly(size_t count, double timeoutSeconds);
    size_t DrainFor(double quietSeconds);

    int m_fd = -1;
    std::vector<std::string> m_requests;
    std::vector<size_t> m_answerSizes;
};

} // namespace kxbench

#endif
