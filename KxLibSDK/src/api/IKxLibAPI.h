/*
 * Entry point of the library: finds controllers, hands them out, sets the shared time budget,
 * registers the event receiver and converts addresses. In CKxLibAPI, searches and callback
 * registration wait for the worker thread, while list queries and conversions run on the caller's
 * thread.
 */
#ifndef KXLIB_IKXLIBAPI_H
#define KXLIB_IKXLIBAPI_H

#include <string>
#include <vector>

#include "IVirtual.h"
#include "api/EventMessage.h"
#include "api/IKxController.h"

namespace kxlib {

class IKxLibAPI : public IVirtual
{
public:
    virtual std::string GetSupportedControllers() const = 0;
    virtual bool FindControllers(int connectionType, const std::string& models) = 0;
    virtual bool FindControllersOnIp(const std::string& models, unsigned int minIp,
                                     unsigned int maxIp) = 0;
    virtual IKxController* CreateDummyController(const std::string& model,
                                                 const std::string& unique) = 0;
    virtual const std::vector<IKxController*>& GetAllControllers() const = 0;
    virtual IKxController* GetControllerByUnique(const std::string& unique) = 0;
    virtual std::vector<IKxController*> GetControllers(int connectionType,
                                                       const std::string& param) = 0;
    // A value of 0 selects the implementation's fallback budget. A request reads the setting once,
    // when its turn comes.
    virtual void SetOperationTimeout(double seconds) = 0;
    virtual double GetOperationTimeout() const = 0;
    virtual bool RegisterCallback(ICallbackEvent* callback) = 0;
    virtual bool UnregisterCallback(ICallbackEvent* callback) = 0;
    virtual std::string IPAddressToString(unsigned int ip) const = 0;
    virtual unsigned int StringToIPAddress(const std::string& text) const = 0;
    virtual std::string MACAddressToString(unsigned long long mac) const = 0;
    virtual std::string GetAPIVersion() const = 0;
};

} // namespace kxlib

#endif
