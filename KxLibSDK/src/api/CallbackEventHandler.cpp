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

void CCallbackEventHandler::OnConnect(IKxController* controller)
{
    kxlib_CallbackFunction function;
    void* api;
    Load(function, api);
    if (function == nullptr)
        return;
    function(api, controller, KXLIB_EVENT_CONNECT,
             s_threadLocalStorage.GetCallbackInfo(CALLBACK_INFO_CONNECT));
}

void CCallbackEventHandler::OnDisconnect(IKxController* controller)
{
    kxlib_CallbackFunction function;
    void* api;
    Load(function, api);
    if (function == nullptr)
        return;
    function(api, controller, KXLIB_EVENT_DISCONNECT,
             s_threadLocalStorage.GetCallbackInfo(CALLBACK_INFO_DISCONNECT));
}

void CCallbackEventHandler::OnLog(IKxController* controller, _EventMessage message)
{
    kxlib_CallbackFunction function;
    void* api;
    Load(function, api);
    if (function == nullptr)
        return;
    // The texts point into this call's copy of the message: valid until the
    // callback returns.
    _kxlib_CallbackInfo* info = s_threadLocalStorage.GetCallbackInfo(CALLBACK_INFO_LOG);
    info->priority = static_cast<uint32_t>(message.priority);
    info->time = static_cast<int64_t>(message.time);
    info->type = static_cast<uint32_t>(message.type);
    info->code = message.code;
    info->message = message.message.c_str();
    info->source = message.source.c_str();
    function(api, controller, KXLIB_EVENT_LOG, info);
}

bool CCallbackEventHandler::Register(IKxLibAPI* api, kxlib_CallbackFunction function)
{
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
