#ifndef KXLIB_LIGHTHEADLEDCIRCUIT_H
#define KXLIB_LIGHTHEADLEDCIRCUIT_H

#include <string>
#include <vector>

#include "api/IKxLightheadCircuit.h"
#include "model/RangeValue.h"
#include "signature/DIDLightheadFormat.h"

namespace kxlib {

// One LED circuit of a lighthead: the channels that drive it, its current,
// voltage and timing limits, and a thermal model of its LEDs. The circuit
// current is shared equally by the parallel strings.
//
// A record that cannot describe a circuit (a count outside 1-255, a
// negative, infinite or NaN number) gives a circuit whose five ranges are
// [0, 0]: it still claims its channels, so the parameter check holds them at
// zero current, and every calculation returns a safe bound.
class CLightheadLEDCircuit : public IKxLightheadCircuit, private CLightheadLEDData
{
public:
    explicit CLightheadLEDCircuit(const CLightheadLEDData& data);

    const std::string& GetDescription() const override;
    const std::vector<int>& GetJoinedChannels() const override;
    IRangeValue* GetPulseCurrentRange() const override;
    IRangeValue* GetDCCurrentRange() const override;
    IRangeValue* GetVoltageRange() const override;
    IRangeValue* GetOnTimeRange() const override;
    IRangeValue* GetOffTimeRange() const override;
    double CalcMaxPulseCurrent(double onTime, double offTime) const override;
    double CalcMaxOnTime(double current, double offTime) const override;
    double CalcMinOffTime(double current, double onTime) const override;
    double CalcVoltage(double current) const override;
    double CalcCurrent(double voltage) const override;

    double CalcLEDPowerFromCurrent(double current) const;
    double CalcLEDCurrentFromPower(double power) const;

    // False for a record that cannot describe a circuit (see above).
    bool IsUsable() const { return m_usable; }

private:
    static bool IsRecordUsable(const CLightheadLEDData& data);

    std::vector<int> m_joinedChannels;
    // Hosts receive these through non-const handles; the library reads only
    // their bounds.
    mutable CRangeValue m_pulseCurrentRange;
    mutable CRangeValue m_dcCurrentRange;
    mutable CRangeValue m_voltageRange;
    mutable CRangeValue m_onTimeRange;
    mutable CRangeValue m_offTimeRange;
    bool m_usable;
};

} // namespace kxlib

#endif
