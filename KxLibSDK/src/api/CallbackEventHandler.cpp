#include "api/CallbackEventHandler.h"

#include "api/IKxLibAPI.h"
#include "api/ThreadLocalStorage.h"

namespace kxlib {

CCallbackEventHandler s_callbackHandler;

namespace {

enum
{
    CALLBACK_INFO_CONNECT = 0,
    CALLBACK_INFO_DISCONNECT = 1,
    CALLBACK_INFO_LOG = 2
};

// Nonzero while this thread runs the host callback. A registration change
// from inside the callback would wait for the worker that is busy calling it
// (and for the registration lock a host thread may hold while it waits for
// that same worker): it is refused at once instead.
thread_local int t_callbackDepth = 0;

class CCallbackScope
{
public:
    CCallbackScope() { ++t_callbackDepth; }
    ~CCallbackScope() { --t_callbackDepth; }
    CCallbackScope(const CCallbackScope&) = delete;
    CCallbackScope& operator=(const CCallbackScope&) = delete;
};

} // namespace

void CCallbackEventHandler::Load(kxlib_CallbackFunction& function, void*& api)
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    function = m_function;
    api = m_api;
}

bool CCallbackEventHandler::IsRegistered()
{
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    return m_function != nullptr;
}

void CCallbackEventHandler::CallHost(IKxController* controller, unsigned int eventCode,
                                     int infoIndex, const _EventMessage* message)
{
    kxlib_CallbackFunction function;
    void* api;
    Load(function, api);
    if (function == nullptr)
        return;
    _kxlib_CallbackInfo* info = s_threadLocalStorage.GetCallbackInfo(infoIndex);
    if (message != nullptr) {
        // The texts point into the caller's copy of the message: valid until
        // the callback returns.
        info->priority = static_cast<uint32_t>(message->priority);
        info->time = static_cast<int64_t>(message->time);
        info->type = static_cast<uint32_t>(message->type);
        info->code = message->code;
        info->message = message->message.c_str();
        info->source = message->source.c_str();
    }
    CCallbackScope scope;
    function(api, controller, eventCode, info);
}

void CCallbackEventHandler::OnConnect(IKxController* controller)
{
    CallHost(controller, KXLIB_EVENT_CONNECT, CALLBACK_INFO_CONNECT, nullptr);
}

void CCallbackEventHandler::OnDisconnect(IKxController* controller)
{
    CallHost(controller, KXLIB_EVENT_DISCONNECT, CALLBACK_INFO_DISCONNECT, nullptr);
}

void CCallbackEventHandler::OnLog(IKxController* controller, _EventMessage message)
{
    CallHost(controller, KXLIB_EVENT_LOG, CALLBACK_INFO_LOG, &message);
}

bool CCallbackEventHandler::Register(IKxLibAPI* api, kxlib_CallbackFunction function)
{
    if (t_callbackDepth > 0)
        return false;
    std::lock_guard<std::mutex> registration(m_registrationMutex);
    if (IsRegistered())
        return false;
    if (api == nullptr || function == nullptr)
        return false;
    if (!api->RegisterCallback(this))
        return false;
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_function = function;
    m_api = api;
    return true;
}

bool CCallbackEventHandler::Unregister(IKxLibAPI* api)
{
    if (t_callbackDepth > 0)
        return false;
    std::lock_guard<std::mutex> registration(m_registrationMutex);
    if (!IsRegistered())
        return false;
    if (api == nullptr || !api->UnregisterCallback(this))
        return false;
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_function = nullptr;
    m_api = nullptr;
    return true;
}

void CCallbackEventHandler::Reset()
{
    std::lock_guard<std::mutex> registration(m_registrationMutex);
    std::lock_guard<std::mutex> lock(m_fieldsMutex);
    m_function = nullptr;
    m_api = nullptr;
}

} // namespace kxlib
