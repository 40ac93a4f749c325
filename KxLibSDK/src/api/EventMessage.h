#ifndef KXLIB_EVENTMESSAGE_H
#define KXLIB_EVENTMESSAGE_H

#include <cstdint>
#include <ctime>
#include <string>

#include "kxlib.h"

// One event of a controller, as the library raises it on its worker thread.
struct _EventMessage
{
    EM_PRIORITY priority = EM_PRIORITY_DEFAULT;
    time_t time = 0;
    EM_TYPE type = EM_TYPE_INFO;
    uint32_t code = 0;
    std::string message;
    std::string source;
};

namespace kxlib {

class IKxController;

// The library's side of the host callback. No virtual destructor: the one
// implementation is a static object of the library.
class ICallbackEvent
{
public:
    virtual void OnConnect(IKxController* controller) = 0;
    virtual void OnDisconnect(IKxController* controller) = 0;
    virtual void OnLog(IKxController* controller, _EventMessage message) = 0;

protected:
    ~ICallbackEvent() {}
};

} // namespace kxlib

#endif
