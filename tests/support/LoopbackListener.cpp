/*
 * Opens a loopback TCP socket and publishes its descriptor and port for tests to accept on.
 */
#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kxtest {

bool LoopbackListener::Open(int backlog)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // sin_port stays 0, which makes bind() take a free port; getsockname() then reads back which
    // one.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0
        || ::listen(fd, backlog) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return false;
    port = ntohs(addr.sin_port);
    return true;
}

LoopbackListener::~LoopbackListener()
{
    // Also covers an Open() that failed after creating the socket.
    if (fd >= 0)
        ::close(fd);
}

} // namespace kxtest
