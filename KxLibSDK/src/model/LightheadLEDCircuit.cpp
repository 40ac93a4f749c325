#include "model/LightheadLEDCircuit.h"

#include <climits>
#include <cmath>

namespace kxlib {

namespace {

// The shortest pulse the pulse current range is rated for.
const double kShortestPulse = 1e-5;
// The off-time range spans this many thermal time constants.
const double kOffTimeConstants = 3.0;

bool IsCount(int count)
{
    return count >= 1 && count <= CDIDLightheadFormat::MAX_COUNT;
}

bool IsQuantity(double value)
{
    return std::isfinite(value) && value >= 0.0;
}

} // namespace

bool CLightheadLEDCircuit::IsRecordUsable(const CLightheadLEDData& d)
{
    if (!IsCount(d.serial_count) || !IsCount(d.parallel_count) || !IsCount(d.joined_channel_count))
        return false;
    const double quantities[] = {
        d.led_uf,           d.led_rf,         d.led_max_dc_current, d.led_max_pulse_current,
        d.led_max_dc_power, d.led_rc_thermal, d.led_max_on_time};
    for (double q : quantities) {
        if (!IsQuantity(q))
            return false;
    }
    return true;
}

CLightheadLEDCircuit::CLightheadLEDCircuit(const CLightheadLEDData& data)
    : CLightheadLEDData(data), m_usable(IsRecordUsable(data))
{
    // The channels are claimed whenever they can be listed, also for an
    // unusable circuit, so that its outputs are held at zero.
    if (first_channel >= 0 && joined_channel_count > 0
        && joined_channel_count <= CDIDLightheadFormat::MAX_COUNT
        && first_channel <= INT_MAX - joined_channel_count) {
        for (int k = 0; k < joined_channel_count; ++k)
            m_joinedChannels.push_back(first_channel + k);
    }
    if (!m_usable)
        return; // every range stays [0, 0]

    m_pulseCurrentRange.SetRange(0.0, led_max_pulse_current * parallel_count);
    m_dcCurrentRange.SetRange(0.0, led_max_dc_current * parallel_count);
    m_onTimeRange.SetRange(0.0, led_max_on_time);
    m_offTimeRange.SetRange(0.0, kOffTimeConstants * led_rc_thermal);
    m_voltageRange.SetRange(0.0, CalcVoltage(m_pulseCurrentRange.GetMax()));
    // The largest current of the shortest pulse after the longest rest.
    m_pulseCurrentRange.SetRange(0.0, CalcMaxPulseCurrent(kShortestPulse, m_offTimeRange.GetMax()));

    const double limits[] = {m_pulseCurrentRange.GetMax(), m_dcCurrentRange.GetMax(),
                             m_voltageRange.GetMax(), m_onTimeRange.GetMax(),
                             m_offTimeRange.GetMax()};
    for (double limit : limits) {
        if (!IsQuantity(limit)) {
            // Data so large that the products overflow: refuse the circuit.
            m_usable = false;
            m_pulseCurrentRange.Reset();
            m_dcCurrentRange.Reset();
            m_voltageRange.Reset();
            m_onTimeRange.Reset();
            m_offTimeRange.Reset();
            return;
        }
    }
}

const std::string& CLightheadLEDCircuit::GetDescription() const
{
    return description;
}

const std::vector<int>& CLightheadLEDCircuit::GetJoinedChannels() const
{
    return m_joinedChannels;
}

IRangeValue* CLightheadLEDCircuit::GetPulseCurrentRange() const
{
    return &m_pulseCurrentRange;
}

IRangeValue* CLightheadLEDCircuit::GetDCCurrentRange() const
{
    return &m_dcCurrentRange;
}

IRangeValue* CLightheadLEDCircuit::GetVoltageRange() const
{
    return &m_voltageRange;
}

IRangeValue* CLightheadLEDCircuit::GetOnTimeRange() const
{
    return &m_onTimeRange;
}

IRangeValue* CLightheadLEDCircuit::GetOffTimeRange() const
{
    return &m_offTimeRange;
}

double CLightheadLEDCircuit::CalcLEDPowerFromCurrent(double current) const
{
    return led_uf * current + led_rf * current * current;
}

double CLightheadLEDCircuit::CalcLEDCurrentFromPower(double power) const
{
    if (led_rf > 0.0)
        return (std::sqrt(led_uf * led_uf + 4.0 * led_rf * power) - led_uf) / (2.0 * led_rf);
    // Without a resistive part the power is linear in the current.
    return led_uf > 0.0 ? power / led_uf : 0.0;
}

double CLightheadLEDCircuit::CalcVoltage(double current) const
{
    if (!m_usable)
        return 0.0;
    return serial_count * (led_uf + led_rf * current / parallel_count);
}

double CLightheadLEDCircuit::CalcCurrent(double voltage) const
{
    if (!m_usable || led_rf == 0.0)
        return 0.0;
    return parallel_count * (voltage / serial_count - led_uf) / led_rf;
}

double CLightheadLEDCircuit::CalcMaxPulseCurrent(double onTime, double offTime) const
{
    double current = 0.0;
    const double tau = led_rc_thermal;
    if (m_usable && onTime > 0.0 && m_onTimeRange.GetMax() >= onTime && led_max_dc_power > 0.0
        && tau > 0.0 && led_rf > 0.0) {
        const double power = led_max_dc_power * (1.0 - std::exp(-(onTime + offTime) / tau))
                             / (1.0 - std::exp(-onTime / tau));
        current = parallel_count * CalcLEDCurrentFromPower(power);
    }
    // An off-time that makes the model meaningless (negative, NaN) allows
    // no current rather than an undefined one.
    if (std::isnan(current))
        current = 0.0;
    return m_pulseCurrentRange.LimitRange(current);
}

double CLightheadLEDCircuit::CalcMaxOnTime(double current, double offTime) const
{
    const double tau = led_rc_thermal;
    if (!m_usable || !(led_max_dc_power > 0.0) || !(tau > 0.0))
        return m_onTimeRange.LimitRange(0.0);

    const double i = m_pulseCurrentRange.LimitRange(current) / parallel_count;
    if (std::isnan(i))
        return m_onTimeRange.GetMin();
    const double f = CalcLEDPowerFromCurrent(i) / led_max_dc_power;
    // Within the continuous power the LEDs never overheat: only the on-time
    // range limits the pulse.
    if (f <= 1.0)
        return m_onTimeRange.GetMax();

    const double h = std::exp(-m_offTimeRange.LimitRange(offTime) / tau);
    const double t = -tau * std::log((1.0 - f) / (h - f));
    if (std::isnan(t))
        return m_onTimeRange.GetMin();
    return m_onTimeRange.LimitRange(t);
}

double CLightheadLEDCircuit::CalcMinOffTime(double current, double onTime) const
{
    const double tau = led_rc_thermal;
    if (!m_usable || !(led_max_dc_power > 0.0) || !(tau > 0.0))
        return m_offTimeRange.LimitRange(0.0);

    const double i = m_pulseCurrentRange.LimitRange(current) / parallel_count;
    const double f = CalcLEDPowerFromCurrent(i) / led_max_dc_power;
    const double h = std::exp(-m_onTimeRange.LimitRange(onTime) / tau);
    const double t = -tau * std::log(f + (1.0 - f) / h);
    // No real off-time cools the LEDs enough (or the input was NaN): demand
    // the longest rest the circuit knows.
    if (std::isnan(t))
        return m_offTimeRange.GetMax();
    return m_offTimeRange.LimitRange(t);
}

} // namespace kxlib
