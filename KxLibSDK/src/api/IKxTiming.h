/*
 * Trigger settings of a controller: one edge for the whole object, and a mode, an active setting,
 * several times and an event count per trigger index. The times have no setters here; they are
 * changed with SetValue on the returned IRangeValue, which also carries the bounds.
 */
#ifndef KXLIB_IKXTIMING_H
#define KXLIB_IKXTIMING_H

#include "IVirtual.h"
#include "api/IRangeValue.h"
#include "kxlib.h"

namespace kxlib {

class IKxTiming : public IVirtual
{
public:
    virtual _TrgEdge GetTriggerEdge() const = 0;
    virtual void SetTriggerEdge(_TrgEdge edge) = 0;
    virtual int GetTriggerInputCount() const = 0;
    virtual _TriggerMode GetTriggerMode(int trigger) const = 0;
    virtual void SetTriggerMode(int trigger, _TriggerMode mode) = 0;
    virtual bool IsTriggerActiveAvailable() const = 0;
    // Has the same type as the trigger mode but is a separate setting; ask
    // IsTriggerActiveAvailable before using it.
    virtual _TriggerMode GetTriggerActive(int trigger) const = 0;
    virtual void SetTriggerActive(int trigger, _TriggerMode active) = 0;
    virtual IRangeValue* GetTriggerDelayTime(int trigger) = 0;
    // The const overloads of the time getters give ranges whose value can be read and limited, but
    // not set.
    virtual const IRangeValue* GetTriggerDelayTime(int trigger) const = 0;
    virtual IRangeValue* GetTriggerDelayOutTime(int trigger) = 0;
    virtual const IRangeValue* GetTriggerDelayOutTime(int trigger) const = 0;
    virtual IRangeValue* GetTriggerOnTime(int trigger) = 0;
    virtual const IRangeValue* GetTriggerOnTime(int trigger) const = 0;
    virtual IRangeValue* GetTriggerOnOutTime(int trigger) = 0;
    virtual const IRangeValue* GetTriggerOnOutTime(int trigger) const = 0;
    virtual IRangeValue* GetTriggerOffTime(int trigger) = 0;
    virtual const IRangeValue* GetTriggerOffTime(int trigger) const = 0;
    virtual unsigned int GetTriggerEventCount(int trigger) const = 0;
};

} // namespace kxlib

#endif
