// Dump lines of the serial-family controllers applied to a raw image.
//
// fuzz-sources: KxLibSDK/src/families/serial/KXxDumpParser.cpp
// fuzz-qt: Core

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "families/serial/KXxDumpParser.h"
#include "kxlib.h"

using namespace kxlib;
using kxfuzz::Check;

namespace {

bool SameImage(const KXxRawData& a, const KXxRawData& b)
{
    // The readings are finite numbers, so == compares them fully.
    return a.runMode == b.runMode && a.triggerEdge == b.triggerEdge && a.delayUs == b.delayUs
           && a.onUs == b.onUs && a.offUs == b.offUs && a.supplyStep == b.supplyStep
           && a.rangeBits == b.rangeBits && a.channelSteps == b.channelSteps
           && a.inputVoltageRaw == b.inputVoltageRaw && a.supplyMeasureRaw == b.supplyMeasureRaw
           && a.versionText == b.versionText && a.faultCode == b.faultCode
           && a.temperature == b.temperature;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // Byte 0: one or six outputs, as the two models have.
    KXxRawData image;
    image.channelSteps.resize((data[0] & 1) ? 6 : 1);
    const size_t channels = image.channelSteps.size();
    CKXxDumpProgress progress;
    progress.Restart(channels);
    for (const QByteArray& raw : kxfuzz::Lines(kxfuzz::Bytes(data + 1, size - 1))) {
        const QString line = QString::fromLatin1(raw);
        const KXxRawData before = image;
        CKXxDumpParser::Applied applied;
        const CKXxDumpParser::LineKind kind = CKXxDumpParser::ApplyLine(line, image, &applied);
        Check(kind == CKXxDumpParser::LINE_IGNORED || kind == CKXxDumpParser::LINE_VALUE
              || kind == CKXxDumpParser::LINE_END_OF_DUMP
              || kind == CKXxDumpParser::LINE_MALFORMED);
        // Only a value line changes the image, and it says which value it set.
        if (kind != CKXxDumpParser::LINE_VALUE)
            Check(SameImage(before, image));
        else
            Check(applied.value != CKXxDumpParser::VALUE_NONE
                  && (applied.value != CKXxDumpParser::VALUE_CHANNEL
                      || (applied.channel >= 0 && size_t(applied.channel) < channels)));
        progress.Note(kind, applied);
        if (kind == CKXxDumpParser::LINE_MALFORMED)
            Check(progress.Malformed());
        Check(image.channelSteps.size() == channels);
        Check(std::isfinite(image.inputVoltageRaw) && std::isfinite(image.supplyMeasureRaw)
              && std::isfinite(image.temperature));
        Check(image.runMode == RM_OFF || image.runMode == RM_EXTERNAL_TRIGGER
              || image.runMode == RM_CONTINUOUS || image.runMode == RM_SOFTWARE_TRIGGER);
        // The mode survives its trip to the device code and back.
        Check(CKXxDumpParser::RunModeFromCode(CKXxDumpParser::ModeCode(image.runMode))
              == image.runMode);
    }
    return 0;
}
