#ifndef KXLIB_CALLBACKEVENTHANDLER_H
#define KXLIB_CALLBACKEVENTHANDLER_H

#include <mutex>

#include "api/EventMessage.h"
#include "kxlib.h"

namespace kxlib {

class IKxLibAPI;

// Turns the library's events into calls of the one C function a host
// registered, with an event code and a plain C record from the calling
// (worker) thread's storage.
//
// Two locks: m_registrationMutex serialises whole register/unregister
// sequences of host threads (it is held while the worker serves the request,
// and the worker never takes it); m_fieldsMutex guards the two stored fields
// and is held only to copy or store them, never while the host callback runs.
class CCallbackEventHandler : public ICallbackEvent
{
public:
    constexpr CCallbackEventHandler() {}
    CCallbackEventHandler(const CCallbackEventHandler&) = delete;
    CCallbackEventHandler& operator=(const CCallbackEventHandler&) = delete;

    void OnConnect(IKxController* controller) override;
    void OnDisconnect(IKxController* controller) override;
    void OnLog(IKxController* controller, _EventMessage message) override;

    // The exported registration: false when a callback is already stored or
    // the API object refuses; on success the function and the API handle are
    // stored. The API object is asked before the fields are stored, so an
    // event raised in between finds no C callback and is dropped. Called from
    // inside the host callback, both refuse at once (false).
    bool Register(IKxLibAPI* api, kxlib_CallbackFunction function);
    // False when none is stored or the API object refuses; otherwise both
    // fields are cleared.
    bool Unregister(IKxLibAPI* api);

    bool IsRegistered();

    // Forget a registration whose API object no longer exists (after the
    // library's exit), so that a new API object can take a callback again.
    void Reset();

private:
    void Load(kxlib_CallbackFunction& function, void*& api);
    // Calls the stored C function, if any, with the event code and this
    // thread's record of kind infoIndex, filled from `message` when given.
    void CallHost(IKxController* controller, unsigned int eventCode, int infoIndex,
                  const _EventMessage* message);

    std::mutex m_registrationMutex;
    std::mutex m_fieldsMutex;
    kxlib_CallbackFunction m_function = nullptr;
    void* m_api = nullptr;
};

extern CCallbackEventHandler s_callbackHandler;

} // namespace kxlib

#endif
