#ifndef KXCLIENT_CALLBACKEVENTHANDLER_H
#define KXCLIENT_CALLBACKEVENTHANDLER_H

#include <QMetaType>
#include <QObject>

#include "binding/EventMessage.h"
#include "binding/KxLibInterfaces.h"

namespace kxlib {

// What the program hears from the library. The operations run on the
// library's worker thread and must not call a blocking library function.
class ICallbackEvent
{
public:
    virtual ~ICallbackEvent() {}
    virtual void OnConnect(IKxController device) { (void)device; }
    virtual void OnDisconnect(IKxController device) { (void)device; }
    virtual void OnLog(IKxController device, _EventMessage message)
    {
        (void)device;
        (void)message;
    }
};

class CCallbackEventHandler;

// Turns the library's events into the signals of its owner.
class CPrivateHandler : public ICallbackEvent
{
public:
    explicit CPrivateHandler(CCallbackEventHandler* parent) : m_parent(parent) {}
    void OnConnect(IKxController device) override;
    void OnDisconnect(IKxController device) override;
    void OnLog(IKxController device, _EventMessage message) override;

private:
    CCallbackEventHandler* m_parent;
};

// Relay of library events to the GUI thread: the handler's signals are
// emitted on the worker and, the receivers living on the GUI thread, Qt
// queues them there in the order they were raised.
class CCallbackEventHandler : public QObject
{
    Q_OBJECT
public:
    explicit CCallbackEventHandler(QObject* parent = nullptr);
    ICallbackEvent* GetHandler() { return &m_privateHandler; }

signals:
    void Connect(kxlib::IKxController device);
    void Disconnect(kxlib::IKxController device);
    void LogEventMessage(kxlib::IKxController device, kxlib::EventMessage eMessage);

private:
    friend class CPrivateHandler;
    CPrivateHandler m_privateHandler;
};

// The C function registered with the library: finds the interface registered
// for the API handle and calls it with typed arguments.
int CallbackEvent_Function(void* api, void* controller, unsigned int event,
                           const _kxlib_CallbackInfo* info);

// Registers the two signal argument types; needed before queued connections.
void RegisterEventMetaTypes();

} // namespace kxlib

Q_DECLARE_METATYPE(kxlib::IKxController)
Q_DECLARE_METATYPE(kxlib::EventMessage)

#endif
