/*
 * Describes one circuit of a lighthead: its joined channels, its limits as ranges, and
 * calculations between current, voltage and pulse times.
 */
#ifndef KXLIB_IKXLIGHTHEADCIRCUIT_H
#define KXLIB_IKXLIGHTHEADCIRCUIT_H

#include <string>
#include <vector>

#include "IVirtual.h"
#include "api/IRangeValue.h"

namespace kxlib {

class IKxLightheadCircuit : public IVirtual
{
public:
    virtual const std::string& GetDescription() const = 0;
    virtual const std::vector<int>& GetJoinedChannels() const = 0;
    // The range getters are const yet return non-const pointers, so SetValue can be called even
    // through a const circuit.
    virtual IRangeValue* GetPulseCurrentRange() const = 0;
    virtual IRangeValue* GetDCCurrentRange() const = 0;
    virtual IRangeValue* GetVoltageRange() const = 0;
    virtual IRangeValue* GetOnTimeRange() const = 0;
    virtual IRangeValue* GetOffTimeRange() const = 0;
    // This and the next two calculations share current, on time and off time: each takes two of
    // them and returns the limit for the third.
    virtual double CalcMaxPulseCurrent(double onTime, double offTime) const = 0;
    virtual double CalcMaxOnTime(double current, double offTime) const = 0;
    virtual double CalcMinOffTime(double current, double onTime) const = 0;
    virtual double CalcVoltage(double current) const = 0;
    virtual double CalcCurrent(double voltage) const = 0;
};

} // namespace kxlib

#endif
