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

} // namespace kxtest

#endif
