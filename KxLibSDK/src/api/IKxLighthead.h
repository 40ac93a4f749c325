/*
 * Describes one lighthead: identity texts, its signature's index and id, a temperature that may be
 * unsupported, and its circuits, reached by index. Only the circuit access has a non-const form.
 */
#ifndef KXLIB_IKXLIGHTHEAD_H
#define KXLIB_IKXLIGHTHEAD_H

#include <string>

#include "IVirtual.h"
#include "api/IKxLightheadCircuit.h"

namespace kxlib {

class IKxLighthead : public IVirtual
{
public:
    virtual const std::string& GetVendor() const = 0;
    virtual const std::string& GetModel() const = 0;
    virtual const std::string& GetSerialNumber() const = 0;
    virtual int GetSignatureIndex() const = 0;
    virtual const std::string& GetSignatureIdString() const = 0;
    virtual bool IsTemperatureSupported() const = 0;
    // Ask IsTemperatureSupported first; the number alone cannot tell that there is no reading.
    virtual double GetTemperature() const = 0;
    virtual int GetCircuitCount() const = 0;
    virtual IKxLightheadCircuit* GetCircuit(int index) = 0;
    virtual const IKxLightheadCircuit* GetCircuit(int index) const = 0;
};

} // namespace kxlib

#endif
