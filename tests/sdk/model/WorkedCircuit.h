#ifndef KXTEST_WORKEDCIRCUIT_H
#define KXTEST_WORKEDCIRCUIT_H

#include "signature/DIDLightheadFormat.h"

namespace kxtest {

// The lighthead circuit the model tests work with: two LEDs in series, three
// strings in parallel, on channels firstChannel and firstChannel + 1.
inline kxlib::CLightheadLEDData WorkedCircuit(int firstChannel = 4)
{
    kxlib::CLightheadLEDData d;
    d.description = "worked";
    d.serial_count = 2;
    d.parallel_count = 3;
    d.led_uf = 3.0;
    d.led_rf = 0.5;
    d.led_max_dc_current = 1.0;
    d.led_max_pulse_current = 5.0;
    d.led_max_dc_power = 3.0;
    d.led_rc_thermal = 0.01;
    d.led_max_on_time = 0.001;
    d.first_channel = firstChannel;
    d.joined_channel_count = 2;
    return d;
}

} // namespace kxtest

#endif
