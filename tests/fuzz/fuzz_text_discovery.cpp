// Text discovery: a whole UDP answer, and detail records as they come line
// by line from a serial port.
//
// fuzz-sources: KxLibSDK/src/discovery/TextDiscoveryAnswer.cpp
// fuzz-qt: Core

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "discovery/TextDiscoveryAnswer.h"

using namespace kxlib;
using kxfuzz::Check;

namespace {

// Counts and limits, when taken, lie within the bounds a model may have.
void CheckDetails(const TextControllerDetails& d)
{
    if (d.hasCounts) {
        Check(d.channels >= 0 && d.channels <= TextControllerDetails::kMaxCount);
        Check(d.supplies >= 0 && d.supplies <= TextControllerDetails::kMaxCount);
        Check(d.triggers >= 0 && d.triggers <= TextControllerDetails::kMaxCount);
    } else {
        Check(d.channels == 0 && d.supplies == 0 && d.triggers == 0);
    }
    for (double v : {d.continuousMaxCurrent, d.pulseMaxCurrent})
        Check(std::isfinite(v) && v >= 0.0 && v <= TextControllerDetails::kMaxCurrent);
    for (double v : {d.minVoltage, d.maxVoltage})
        Check(std::isfinite(v) && v >= 0.0 && v <= TextControllerDetails::kMaxVoltage);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input = kxfuzz::Bytes(data + 1, size - 1);
    if (data[0] & 1) {
        TextControllerDetails details;
        details.model = QStringLiteral("untouched");
        if (ParseTextDiscoveryDatagram(input, details)) {
            Check(input.contains("VV#Tolvane"));
            CheckDetails(details);
        } else {
            Check(details.model == QLatin1String("untouched"));
        }
        return 0;
    }
    TextControllerDetails details;
    for (const QByteArray& line : kxfuzz::Lines(input)) {
        const QStringList fields = QString::fromLatin1(line).split(QLatin1Char('#'));
        const QString tag = details.ApplyRecord(fields);
        Check(tag.isEmpty() || tag == fields.at(0));
        CheckDetails(details);
    }
    return 0;
}
