/*
 * Carries library events from a C callback to Qt signals. Registration stores an interface under
 * its API handle in a map; the callback finds it there, wraps the raw controller pointer and calls
 * the matching operation. When that interface is a CPrivateHandler, the operation emits a signal
 * of its owner.
 */
#include "binding/CallbackEventHandler.h"

#include <map>

namespace kxlib {

namespace {

// API handle -> the interface registered for it. Written only at
// registration, which happens before the library can raise an event.
std::map<void*, ICallbackEvent*> s_callbackLookup;

} // namespace

// The private handler merely stores this pointer, so it can be passed before construction has
// finished.
CCallbackEventHandler::CCallbackEventHandler(QObject* parent)
    : QObject(parent), m_privateHandler(this)
{}

void CPrivateHandler::OnConnect(IKxController device)
{
    if (m_parent != nullptr)
        emit m_parent->Connect(device);
}

void CPrivateHandler::OnDisconnect(IKxController device)
{
    if (m_parent != nullptr)
        emit m_parent->Disconnect(device);
}

void CPrivateHandler::OnLog(IKxController device, _EventMessage message)
{
    if (m_parent != nullptr) {
        EventMessage copy(message);
        emit m_parent->LogEventMessage(device, copy);
    }
}

int CallbackEvent_Function(void* api, void* controller, unsigned int event,
                           const _kxlib_CallbackInfo* info)
{
    auto found = s_callbackLookup.find(api);
    if (found == s_callbackLookup.end() || found->second == nullptr)
        return 0;
    ICallbackEvent* target = found->second;
    const IKxController device(controller);
    switch (event) {
    case KXLIB_EVENT_CONNECT:
        target->OnConnect(device);
        break;
    case KXLIB_EVENT_DISCONNECT:
        target->OnDisconnect(device);
        break;
    // Every event number other than connect and disconnect is treated as a log event.
    default: {
        // A log event without its record has nothing to show.
        if (info == nullptr)
            return 0;
        _EventMessage message;
        message.priority = info->priority;
        // Keeps the low 32 bits of the time: 4294967301 becomes 5.
        message.time = static_cast<uint32_t>(static_cast<uint64_t>(info->time) & 0xFFFFFFFFu);
        message.type = info->type;
        message.code = info->code;
        message.message = info->message ? info->message : "";
        message.source = info->source ? info->source : "";
        target->OnLog(device, message);
        break;
    }
    }
    return 0;
}

bool IKxLibAPIInterface::RegisterCallback(ICallbackEvent* event)
{
    if (s_callbackLookup.count(m_handle) != 0)
        return false;
    if (!kxlib_IKxLibAPI_RegisterCallback(m_handle, CallbackEvent_Function))
        return false;
    // Stored after the library has accepted the callback, so a refused registration leaves no
    // entry that would block a later attempt.
    s_callbackLookup[m_handle] = event;
    return true;
}

bool IKxLibAPIInterface::UnregisterCallback(ICallbackEvent* event)
{
    auto found = s_callbackLookup.find(m_handle);
    // An interface can remove its own registration but not another's. If the library then refuses,
    // the entry stays and events are still delivered.
    if (found == s_callbackLookup.end() || found->second != event)
        return false;
    if (!kxlib_IKxLibAPI_UnregisterCallback(m_handle, CallbackEvent_Function))
        return false;
    s_callbackLookup.erase(found);
    return true;
}

void RegisterEventMetaTypes()
{
    // Qt finds queued argument types by name, so these texts must match the spelling in the signal
    // declarations, including the namespace and the typedef name.
    qRegisterMetaType<kxlib::EventMessage>("kxlib::EventMessage");
    qRegisterMetaType<kxlib::IKxController>("kxlib::IKxController");
}

} // namespace kxlib
