#ifndef KXLIB_DIDLIGHTHEADFORMAT_H
#define KXLIB_DIDLIGHTHEADFORMAT_H

#include <string>
#include <vector>

#include "signature/DIDLightheadLayout.h"

namespace kxlib {

class CEepromSignature;

// One LED circuit of a digital lighthead: how it is wired to the controller's
// outputs and the electrical and thermal data of its LEDs.
class CLightheadLEDData
{
public:
    std::string description; // at most 8 characters in the EEPROM
    unsigned short user_data = 0;
    int first_channel = 0;        // computed: sum of the joined counts before this circuit
    int joined_channel_count = 0; // consecutive outputs driving the circuit together
    int serial_count = 0;         // LEDs in series in one string
    int parallel_count = 0;       // strings in parallel
    unsigned short led_type_id = 0;
    double led_wavelength = 0.0;        // units of 10 nm
    double led_uf = 0.0;                // V, threshold voltage of one LED
    double led_rf = 0.0;                // ohm, dynamic resistance of one LED
    double led_max_dc_current = 0.0;    // A per string
    double led_max_pulse_current = 0.0; // A per string
    double led_max_dc_power = 0.0;      // W per LED
    double led_rc_thermal = 0.0;        // s, thermal time constant
    double led_max_on_time = 0.0;       // s
};

// The digital lighthead ID record and its conversion to and from the pages
// of the lighthead EEPROM image.
class CDIDLightheadFormat
{
public:
    // Largest values the count fields of a circuit page can hold.
    static const int MAX_COUNT = static_cast<int>(didlayout::kJoinedCount.Maximum());
    // Every page of the largest EEPROM family (80 pages) from the first
    // circuit page on is one circuit.
    static const int MAX_CIRCUITS = 80 - didlayout::kFirstCircuitPage;

    CDIDLightheadFormat();

    void Reset();

    // Reads a full image into the record; false (record untouched) for an
    // image that is not full, otherwise whether the image carries the header.
    bool ImportSignatureData(const CEepromSignature& signature);

    // Writes the record into the image (a new 16-page image when the target
    // is not full). Refuses, leaving image and record untouched, when a
    // number of a stored circuit does not fit its field.
    bool ExportSignatureData(CEepromSignature& signature);

    // Sets first_channel of every circuit to the sum of the joined counts of
    // the circuits before it.
    void UpdateFirstChannels();

    bool signature_valid = false;
    std::string id_string;
    std::string vendor;
    std::string model;
    std::string serial_number;
    std::vector<CLightheadLEDData> circuits;
};

} // namespace kxlib

#endif
