/*
 * Electrical outputs of a controller, split into voltage supplies and current channels, each group
 * with its own count and index. Set points are changed through the returned IRangeValue, while
 * autosense and a channel's trigger have setters here.
 */
#ifndef KXLIB_IKXPHYSOUTPUT_H
#define KXLIB_IKXPHYSOUTPUT_H

#include "IVirtual.h"
#include "api/IRangeValue.h"

namespace kxlib {

class IKxPhysOutput : public IVirtual
{
public:
    virtual int GetVoltageOutputsCount() const = 0;
    virtual IRangeValue* GetVoltageOutputParams(int supply) = 0;
    // Chosen on a const object: SetValue is not const, so this range can be read but not changed.
    virtual const IRangeValue* GetVoltageOutputParams(int supply) const = 0;
    virtual void SetVoltageOutputAutosense(int supply, bool on) = 0;
    virtual bool GetVoltageOutputAutosense(int supply) const = 0;
    virtual double GetVoltageOutputOptimal(int supply) const = 0;
    virtual double GetVoltageOutputMeasure(int supply) const = 0;
    virtual int GetCurrentOutputsCount() const = 0;
    virtual IRangeValue* GetCurrentOutputParams(int channel) = 0;
    virtual const IRangeValue* GetCurrentOutputParams(int channel) const = 0;
    virtual double GetLoadCurrentMeasure(int channel) const = 0;
    virtual double GetLoadVoltageMeasure(int channel) const = 0;
    virtual int GetTriggerIndex(int channel) const = 0;
    virtual void SetTriggerIndex(int channel, int trigger) = 0;
    // Two numbers come back through the references, which leaves the bool to report whether they
    // apply.
    virtual bool GetCircuitIndex(int channel, int& lighthead, int& circuit) const = 0;
};

} // namespace kxlib

#endif
