/*
 * Turns '#'-separated text records into the fields of a TextControllerDetails.
 * ParseTextDiscoveryDatagram cuts a datagram at carriage returns and passes each part to
 * ApplyRecord, which adds to one object, so records may arrive in any order and a later one
 * replaces an earlier one with the same tag. Counts and limits are range-checked before they are
 * stored; a bad one sets malformed without failing the parse, so a true result does not rule out
 * malformed.
 */
#include "discovery/TextDiscoveryAnswer.h"

#include <cmath>

namespace kxlib {

namespace {

// Gives 0 for text that is not hexadecimal or exceeds 32 bits, so a failed parse looks the same as
// a real 0.
quint32 Hex32(const QString& text)
{
    bool ok = false;
    quint32 value = text.trimmed().toUInt(&ok, 16);
    return ok ? value : 0;
}

quint64 Hex64(const QString& text)
{
    bool ok = false;
    quint64 value = text.trimmed().toULongLong(&ok, 16);
    return ok ? value : 0;
}

// A decimal count; false when it does not parse or lies outside [0, max].
bool Count(const QString& text, int max, int& out)
{
    bool ok = false;
    int value = text.trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value > max)
        return false;
    out = value;
    return true;
}

// A finite decimal number within [0, max] after scaling.
bool Quantity(const QString& text, double scale, double max, double& out)
{
    bool ok = false;
    double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    value *= scale;
    if (value < 0.0 || value > max)
        return false;
    out = value;
    return true;
}

} // namespace

// A known tag with too few fields falls through to the empty result and changes nothing, while
// surplus fields are ignored. A "VT" or "VL" record with a bad value still returns its tag.
QString TextControllerDetails::ApplyRecord(const QStringList& f)
{
    if (f.isEmpty())
        return QString();
    const QString& tag = f.at(0);
    if (tag == QLatin1String("VV") && f.size() >= 5) {
        vendor = f.at(1);
        model = f.at(2);
        hardwareVersion = f.at(3);
        firmwareVersion = f.at(4);
    } else if (tag == QLatin1String("VI") && f.size() >= 5) {
        macText = f.at(1);
        macValue = Hex64(f.at(1));
        dhcp = f.at(2) == QLatin1String("D");
        ipAddress = Hex32(f.at(3));
        ipMask = Hex32(f.at(4));
    } else if (tag == QLatin1String("VN") && f.size() >= 2) {
        userDefinedName = f.at(1);
    } else if (tag == QLatin1String("VA") && f.size() >= 2) {
        idCheckMode = f.at(1);
    } else if (tag == QLatin1String("VT") && f.size() >= 5) {
        modelType = f.at(1);
        // Parsed into locals first, so one bad count leaves all three stored counts and hasCounts
        // as they were.
        int c = 0, s = 0, t = 0;
        if (Count(f.at(2), kMaxCount, c) && Count(f.at(3), kMaxCount, s)
            && Count(f.at(4), kMaxCount, t)) {
            channels = c;
            supplies = s;
            triggers = t;
            hasCounts = true;
        } else {
            malformed = true;
        }
    } else if (tag == QLatin1String("VL") && f.size() >= 5) {
        double cont = 0, pulse = 0, vmin = 0, vmax = 0;
        // Currents are scaled by 0.001 before the bound in amperes applies: "1500" is stored as
        // 1.5.
        if (Quantity(f.at(1), 0.001, kMaxCurrent, cont)
            && Quantity(f.at(2), 0.001, kMaxCurrent, pulse)
            && Quantity(f.at(3), 1.0, kMaxVoltage, vmin)
            && Quantity(f.at(4), 1.0, kMaxVoltage, vmax)) {
            continuousMaxCurrent = cont;
            pulseMaxCurrent = pulse;
            minVoltage = vmin;
            maxVoltage = vmax;
            hasLimits = true;
        } else {
            malformed = true;
        }
    } else {
        return QString();
    }
    return tag;
}

bool ParseTextDiscoveryDatagram(const QByteArray& datagram, TextControllerDetails& details)
{
    // Empty parts are kept and counted, so three records that each end in a carriage return make
    // four parts. ApplyRecord ignores the empty one.
    const QStringList parts =
        QString::fromLatin1(datagram).split(QLatin1Char('\r'), Qt::KeepEmptyParts);
    if (parts.size() < 4 || !parts.at(0).contains(QLatin1String("VV#Tolvane")))
        return false;
    // Filled from scratch and copied at the end: details stays untouched on failure and keeps
    // nothing old on success.
    TextControllerDetails parsed;
    for (const QString& part : parts)
        parsed.ApplyRecord(part.split(QLatin1Char('#'), Qt::KeepEmptyParts));
    details = parsed;
    return true;
}

} // namespace kxlib
