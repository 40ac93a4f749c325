// A lighthead EEPROM image as a device may hold it, for the signature
// editor tests.
#ifndef KXTEST_SIGNATUREIMAGES_H
#define KXTEST_SIGNATUREIMAGES_H

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include "signature/EepromSignature.h"

namespace kxtest {

inline void PutU16(QByteArray& page, int at, int value)
{
    page[at] = char((value >> 8) & 0xFF);
    page[at + 1] = char(value & 0xFF);
}

// A 16-page image as a device may hold it, with bytes the editor's form
// cannot show: filler in the header's unused bytes, bytes after the end of a
// text, counts of 0 (read as 1), a reserved byte, an Rf of 0 (read as 1.0
// ohm), a forward voltage above the form's 600 V and data in a page after the
// last circuit.
inline kxlib::CEepromSignature DeviceImage()
{
    kxlib::CEepromSignature image;
    image.Create(kxlib::EF_16_PAGES);
    QByteArray header(32, '\0');
    header.replace(0, 4, "LDID");
    header[6] = 2;
    for (int i = 7; i < 31; ++i)
        header[i] = char(0xEE);
    image.SetPage(0, header);

    QByteArray vendor(32, '\0');
    vendor.replace(0, 12, QByteArray("Tolvane\0JUNK", 12));
    image.SetPage(1, vendor);
    QByteArray model(32, '\0');
    model.replace(0, 7, "Head 16");
    image.SetPage(2, model);
    QByteArray serial(32, '\0');
    serial.replace(0, 4, "S-01");
    image.SetPage(3, serial);

    QByteArray first(32, '\0'); // counts 0, 0, 0
    PutU16(first, 3, 500);      // DC current 0.5 A
    PutU16(first, 5, 1500);     // pulse current 1.5 A
    PutU16(first, 7, 2000);     // DC power 2 W
    PutU16(first, 9, 150);      // thermal constant 1.5 ms
    PutU16(first, 11, 20);      // on-time 200 us
    first[13] = char(0x5A);     // reserved
    PutU16(first, 14, 310);     // Uf 3.10 V
    // Rf 0
    PutU16(first, 18, 7);
    first[20] = 52;
    PutU16(first, 21, 4242);
    first.replace(23, 3, "RED");
    image.SetPage(4, first);

    QByteArray second(32, '\0');
    second[0] = 2;
    second[1] = 3;
    second[2] = 4;
    PutU16(second, 14, 65000); // Uf 650 V
    PutU16(second, 16, 25);
    second.replace(23, 8, "GREEN_08");
    image.SetPage(5, second);

    QByteArray unused(32, '\0');
    unused.replace(0, 5, "spare");
    image.SetPage(9, unused);
    image.CalcAllCRC();
    return image;
}

// The pages as the text simulator holds them: hexadecimal texts.
inline QJsonArray PagesAsHex(const kxlib::CEepromSignature& image)
{
    QJsonArray pages;
    for (int p = 0; p < image.GetPagesCount(); ++p)
        pages.append(QString::fromLatin1(image.GetPageQ(p)->toHex()));
    return pages;
}

// The id of the image above, as the device reports it ("LS#...").
inline QString DeviceImageId()
{
    return QStringLiteral("2300000012345678");
}

} // namespace kxtest

#endif
