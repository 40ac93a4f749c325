#ifndef KXTEST_LOOPBACKLISTENER_H
#define KXTEST_LOOPBACKLISTENER_H

namespace kxtest {

// A listening TCP socket on 127.0.0.1 with a port chosen by the kernel, for a
// test that plays the device end of a connection itself. Closed when
// destroyed.
struct LoopbackListener
{
    int fd = -1;
    unsigned short port = 0;

    // False when the socket could not be made, bound or put to listen.
    bool Open(int backlog = 2);
    ~LoopbackListener();
};

} // namespace kxtest

#endif
