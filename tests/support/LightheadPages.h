#ifndef KXTEST_LIGHTHEADPAGES_H
#define KXTEST_LIGHTHEADPAGES_H

#include <QByteArray>
#include <QJsonArray>
#include <QString>

namespace kxtest {

// The circuit page LightheadPages() uses by default: one LED circuit of two
// joined channels (0.2 A continuous, 1.0 A pulse).
inline QByteArray TwoChannelCircuitPage()
{
    QByteArray page(32, '\0');
    page[0] = 2; // two joined channels
    page[1] = 1;
    page[2] = 1;
    page[4] = char(200); // 0.2 A continuous
    page[5] = 3;         // 1.0 A pulse (0x03E8 mA)
    page[6] = char(0xE8);
    page.replace(23, 4, "LEDA");
    return page;
}

// The 16 EEPROM pages (hex texts, as a text-family simulator takes them) of a
// digital lighthead record: vendor, model, serial number "SN7" and the one
// LED circuit of `circuit` (a 32-byte circuit page).
inline QJsonArray LightheadPages(const QByteArray& vendor, const QByteArray& model,
                                 const QByteArray& circuit = TwoChannelCircuitPage())
{
    QJsonArray pages;
    for (int p = 0; p < 16; ++p) {
        QByteArray page(32, '\0');
        if (p == 0) {
            page.replace(0, 4, "LDID");
            page[6] = 1;
        } else if (p == 1) {
            page.replace(0, vendor.size(), vendor);
        } else if (p == 2) {
            page.replace(0, model.size(), model);
        } else if (p == 3) {
            page.replace(0, 3, "SN7");
        } else if (p == 4) {
            page = circuit;
        }
        pages.append(QString::fromLatin1(page.toHex()));
    }
    return pages;
}

// A lighthead definition file: one circuit "LEDA" on channels 0 and 1, 2 LEDs
// in series, 3 strings, 1.0 A continuous and 5.0 A pulse per string, at most
// 1 ms on, vendor "Vendor F", model "Head F", serial number "SN2". The
// circuit's limits: continuous [0, 3] A, pulse [0, 15] A, on time [0, 0.001] s.
inline constexpr char kOneCircuitDefinitionFile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE kxlib_did>\n"
    "<kxlib_did version=\"1.0\"><vendor>Vendor F</vendor><model>Head F</model>"
    "<serial_number>SN2</serial_number><circuit><circuit_index>0</circuit_index>"
    "<description>LEDA</description><joined_channel_count>2</joined_channel_count>"
    "<serial_count>2</serial_count><parallel_count>3</parallel_count>"
    "<led_uf>3</led_uf><led_rf>0.5</led_rf><led_max_dc_current>1</led_max_dc_current>"
    "<led_max_pulse_current>5</led_max_pulse_current><led_max_dc_power>3</led_max_dc_power>"
    "<led_rc_thermal>0.01</led_rc_thermal><led_max_on_time>0.001</led_max_on_time>"
    "</circuit></kxlib_did>\n";

} // namespace kxtest

#endif
