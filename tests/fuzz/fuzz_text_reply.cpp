// Reply lines of the text-family protocol applied to a raw device image of
// fuzzed size, one line after the other as they arrive from a controller.
//
// fuzz-sources: KxLibSDK/src/families/text/TextProtocol.cpp KxLibCommon/src/signature/EepromSignature.cpp
// fuzz-qt: Core

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "families/text/TextProtocol.h"

using namespace kxlib;
using namespace kxlib::textproto;
using kxfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0: trigger count and option bit; byte 1: channel count; byte 2:
    // supply count. The rest: the lines.
    RawControllerData image;
    image.triggers.resize(data[0] % 9);
    image.channels.resize(data[1] % 17);
    image.supplies.resize(data[2] % 5);
    const size_t triggers = image.triggers.size();
    const size_t channels = image.channels.size();
    const size_t supplies = image.supplies.size();
    ParseOptions options;
    options.markAnalogIdValid = (data[0] & 0x80) != 0;

    const QList<QByteArray> lines = kxfuzz::Lines(kxfuzz::Bytes(data + 3, size - 3));
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromLatin1(raw);
        const ReplyResult classified = ParseReplyLine(line, nullptr, options);
        const ReplyResult applied = ParseReplyLine(line, &image, options);
        // Classification does not depend on the image.
        Check(classified.kind != RK_END
              || (applied.kind == RK_END && applied.group == classified.group));
        Check(classified.kind != RK_LOG || applied.kind == RK_LOG);
        // A reply never resizes the model.
        Check(image.triggers.size() == triggers && image.channels.size() == channels
              && image.supplies.size() == supplies);
        // Measurements and settings from a reply are numbers.
        for (double v : {image.temperature, image.inputVoltage, image.maxInputPower})
            Check(std::isfinite(v));
        for (const RawTriggerData& t : image.triggers)
            Check(std::isfinite(t.delayTime) && std::isfinite(t.onTime)
                  && std::isfinite(t.offTime));
        for (const RawChannelData& c : image.channels)
            Check(std::isfinite(c.currentValue) && std::isfinite(c.currentMeasure)
                  && std::isfinite(c.voltageMeasure));
        for (const RawSupplyData& s : image.supplies)
            Check(std::isfinite(s.voltageValue) && std::isfinite(s.optimalVoltage)
                  && std::isfinite(s.voltageMeasure));
        const int pages = image.signature.GetPagesCount();
        Check(pages >= 0 && pages <= 80);
        for (int i = 0; i < pages; ++i) {
            const QByteArray* page = image.signature.GetPageQ(i);
            Check(page != nullptr
                  && (page->isEmpty() || page->size() == CEepromSignature::GetPagesSize()));
        }
    }
    RunModeFromWire(static_cast<int>(size));
    ResetRawData(image);
    Check(image.triggers.size() == triggers);
    return 0;
}
