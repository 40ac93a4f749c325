#ifndef KXLIB_IRANGEVALUE_H
#define KXLIB_IRANGEVALUE_H

#include "IVirtual.h"

namespace kxlib {

// A bounded double: every trigger time, output current, supply voltage and
// LED circuit limit is one.
class IRangeValue : public IVirtual
{
public:
    virtual double GetMin() const = 0;
    virtual double GetMax() const = 0;
    virtual double GetValue() const = 0;
    virtual void SetValue(double value) = 0;
    virtual double LimitRange(double value) const = 0;
};

} // namespace kxlib

#endif
