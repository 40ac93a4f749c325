#ifndef KXLIB_RANGEVALUE_H
#define KXLIB_RANGEVALUE_H

#include "api/IRangeValue.h"

namespace kxlib {

// A double kept inside [minimum, maximum]; out-of-range input is clamped,
// never reported. A NaN value is ignored (the value stays as it was); a NaN
// bound fails every comparison and so limits nothing.
class CRangeValue : public IRangeValue
{
public:
    CRangeValue() = default;

    double GetMin() const override { return m_min; }
    double GetMax() const override { return m_max; }
    double GetValue() const override { return m_value; }
    void SetValue(double value) override;
    double LimitRange(double value) const override;

    void SetRange(double minimum, double maximum);
    void Reset();

private:
    void MakeConsistent();

    double m_min = 0.0;
    double m_max = 0.0;
    double m_value = 0.0;
};

} // namespace kxlib

#endif
