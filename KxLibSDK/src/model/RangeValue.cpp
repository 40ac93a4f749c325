#include "model/RangeValue.h"

#include <cmath>

namespace kxlib {

void CRangeValue::SetValue(double value)
{
    // NaN is no set point: it would pass every clamp and reach the device
    // as NaN or as 0. The value stays as it was.
    if (std::isnan(value))
        return;
    m_value = value;
    MakeConsistent();
}

double CRangeValue::LimitRange(double value) const
{
    if (value > m_max)
        return m_max;
    if (value < m_min)
        return m_min;
    return value;
}

void CRangeValue::SetRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = maximum;
    MakeConsistent();
}

void CRangeValue::Reset()
{
    m_min = 0.0;
    m_max = 0.0;
    m_value = 0.0;
}

void CRangeValue::MakeConsistent()
{
    // The maximum wins over a larger minimum.
    if (m_min > m_max)
        m_min = m_max;
    if (m_min > m_value)
        m_value = m_min;
    else if (m_value > m_max)
        m_value = m_max;
}

} // namespace kxlib
