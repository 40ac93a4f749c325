#ifndef KXCLIENT_EVENTMESSAGE_H
#define KXCLIENT_EVENTMESSAGE_H

#include <cstdint>
#include <string>

namespace kxlib {

// The program's own copy of a library log event: the library's texts are
// valid only during its callback, so they are copied into strings.
struct _EventMessage
{
    uint32_t priority = 0; // an EM_PRIORITY value
    uint32_t time = 0;     // seconds since the epoch
    uint32_t type = 0;     // an EM_TYPE value
    uint32_t code = 0;
    std::string message;
    std::string source;
};

typedef _EventMessage EventMessage;

} // namespace kxlib

#endif
