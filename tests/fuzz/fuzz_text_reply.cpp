// Reply lines of the text-family protocol applied to a raw device image of
// fuzzed size, one line after the other as they arrive from a controller.
//
// fuzz-sources: KxLibSDK/src/families/text/TextProtocol.cpp KxLibCommon/src/signature/EepromSignature.cpp
// fuzz-qt: Core

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "families/text/TextProtocol.h"

using namespace kxlib;
using namespace kxlib::textproto;
using kxfuzz::Check;

namespace {

// Compares the floating-point times exactly, which suits an image and its own copy. A NaN would
// make an untouched trigger differ from itself; the finite checks after each line guard against
// that.
bool SameTrigger(const RawTriggerData& a, const RawTriggerData& b)
{
    return a.enable == b.enable && a.active == b.active && a.delayTime == b.delayTime
           && a.onTime == b.onTime && a.offTime == b.offTime && a.eventCount == b.eventCount;
}

bool SameChannel(const RawChannelData& a, const RawChannelData& b)
{
    return a.trgInputIndex == b.trgInputIndex && a.currentValue == b.currentValue
           && a.currentMeasure == b.currentMeasure && a.voltageMeasure == b.voltageMeasure;
}

bool SameSupply(const RawSupplyData& a, const RawSupplyData& b)
{
    return a.autosenseValue == b.autosenseValue && a.voltageValue == b.voltageValue
           && a.optimalVoltage == b.optimalVoltage && a.voltageMeasure == b.voltageMeasure;
}

// Compares two lists in order with the given predicate. Sizes are compared first, so the index
// into b stays in range.
template <typename T, typename Same>
bool SameItems(const std::vector<T>& a, const std::vector<T>& b, Same same)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!same(a[i], b[i]))
            return false;
    }
    return true;
}

// Compares signature, settings, measurements and all three lists, so that a line reported as
// having no effect can be held to that. A new field in the image needs a comparison here, or a
// stray change to it goes unnoticed.
bool SameImage(const RawControllerData& a, const RawControllerData& b)
{
    bool pages = a.signature.GetPagesCount() == b.signature.GetPagesCount()
                 && a.signature.GetIdQ() == b.signature.GetIdQ();
    // The loop runs only if the page counts and ids agree, so every index is valid for both
    // images, and it stops at the first differing page. Page pointers are dereferenced without a
    // test; the entry point checks after each line that they are not null.
    for (int i = 0; pages && i < a.signature.GetPagesCount(); ++i)
        pages = *a.signature.GetPageQ(i) == *b.signature.GetPageQ(i);
    return pages && a.runMode == b.runMode && a.triggerEdge == b.triggerEdge
           && SameItems(a.triggers, b.triggers, SameTrigger)
           && SameItems(a.channels, b.channels, SameChannel)
           && SameItems(a.supplies, b.supplies, SameSupply) && a.faultCode == b.faultCode
           && a.temperature == b.temperature && a.inputVoltage == b.inputVoltage
           && a.maxInputPower == b.maxInputPower && a.analogIdValid == b.analogIdValid
           && a.analogId == b.analogId;
}

} // namespace

// Sizes the image from three bytes, then parses each line twice: first without an image, to
// classify it, then against the image. The image is kept from line to line, so later lines meet
// the state left by earlier ones.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    // Byte 0: trigger count and option bit; byte 1: channel count; byte 2:
    // supply count. The rest: the lines.
    RawControllerData image;
    // The remainders give 0 to 8 triggers, 0 to 16 channels and 0 to 4 supplies, so empty lists
    // are tried too. Byte 0 serves twice: 0x85 is 133, which gives 7 triggers and also sets the
    // option bit.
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
        // The copy has to be taken before the line is applied, as it is the reference for lines
        // that must change nothing.
        const RawControllerData before = image;
        const ReplyResult applied = ParseReplyLine(line, &image, options);
        // A line that is skipped or does not parse changes nothing.
        Check(applied.kind == RK_APPLIED || applied.kind == RK_END || SameImage(before, image));
        // This holds in one direction only: a line malformed without an image must stay malformed
        // with one, but a line may also be refused only when it is applied.
        Check(classified.kind != RK_MALFORMED || applied.kind == RK_MALFORMED);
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
            // A page may still be empty, but once it holds data it must have the full page size; a
            // partly filled page fails.
            const QByteArray* page = image.signature.GetPageQ(i);
            Check(page != nullptr
                  && (page->isEmpty() || page->size() == CEepromSignature::GetPagesSize()));
        }
    }
    // The input size serves as an arbitrary wire value. The result is dropped, as the call only
    // has to return.
    RunModeFromWire(static_cast<int>(size));
    ResetRawData(image);
    // A reset must keep the number of triggers the image was sized for.
    Check(image.triggers.size() == triggers);
    return 0;
}
