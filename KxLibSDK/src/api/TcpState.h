#ifndef KXLIB_TCPSTATE_H
#define KXLIB_TCPSTATE_H

namespace kxlib {

// Argument of the TCP connection's state signal; only the unconnected state
// is ever reported.
enum TCP_STATE
{
    TCP_STATE_DISCONNECTED = 0
};

} // namespace kxlib

#endif
