#ifndef KXCLIENT_IKXOBSERVER_H
#define KXCLIENT_IKXOBSERVER_H

#include "binding/KxLibInterfaces.h"

namespace kxlib {

// What the main window asks of every parameter view (and of itself): attach
// a controller, detach it, copy the model into the widgets and back. A view
// never talks to the device; the main window runs the transactions.
class IKxObserver
{
public:
    virtual void ConnectModel(IKxController model) = 0;
    virtual void DisconnectModel(IKxController model) = 0;
    virtual void GetParamsFromModel(const IKxController& model) = 0;
    virtual void SetParamsToModel(IKxController model) = 0;
};

} // namespace kxlib

#endif
