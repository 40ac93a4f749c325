// Binary discovery answer: a datagram or serial chunk decoded into a frame's
// message, checked as a discovery answer and parsed into a record.
//
// fuzz-sources: KxLibCommon/src/frame/CKxUtils.cpp KxLibSDK/src/discovery/BinaryDiscoveryAnswer.cpp
// fuzz-sources: KxLibSDK/src/families/binary/DiscoveryRecord.cpp KxLibSDK/src/families/binary/DRAVxImage.cpp
// fuzz-qt: Core Network

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "discovery/BinaryDiscoveryAnswer.h"
#include "families/binary/KxControllerDRAVxBase.h"

using namespace kxlib;
using kxfuzz::Check;

// The decoder reaches the payload parser through the controller class; the
// controller itself (and the rest of the library behind it) is not needed.
DISCOVERY_PARAMS CKxControllerDRAVxBase::ParseDiscovery(const QByteArray& payload, int maxSupplies,
                                                        int maxTriggers, int maxChannels)
{
    return dravx::ParseDiscoveryPayload(payload, maxSupplies, maxTriggers, maxChannels);
}

namespace {

void CheckRecord(const DISCOVERY_PARAMS& record, int maxSupplies, int maxTriggers, int maxChannels)
{
    Check(record.supplyCount <= unsigned(maxSupplies < 0 ? 0 : maxSupplies));
    Check(record.triggerCount <= unsigned(maxTriggers < 0 ? 0 : maxTriggers));
    Check(record.channelCount <= unsigned(maxChannels < 0 ? 0 : maxChannels));
    Check(record.model.size() <= 32);
    Check(record.userDefinedName.size() <= 32);
    Check(record.serialNumber <= 0xFFFFFFFFFFFFULL && record.macAddress <= 0xFFFFFFFFFFFFULL);
    // Output limits become range bounds: never NaN, infinite or negative.
    for (double v : {record.continuousMaxCurrent, record.pulseMaxCurrent, record.minVoltage,
                     record.maxVoltage})
        Check(std::isfinite(v) && v >= 0.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input = kxfuzz::Bytes(data + 1, size - 1);

    // Byte 0 bit 0: the bytes are the datagram as it arrived (framed);
    // otherwise they are already the message of a frame.
    QByteArray message;
    if (data[0] & 1) {
        if (!MessageFromDatagram(input, message))
            return 0;
        Check(message.size() >= 1);
    } else {
        message = input;
    }

    DISCOVERY_PARAMS record;
    record.model = QStringLiteral("untouched");
    if (DecodeBinaryDiscoveryAnswer(message, record)) {
        Check(!record.model.isEmpty());
        // No model reports more than four of anything.
        CheckRecord(record, 4, 4, 4);
        Check(MacText(record.macAddress).size() == 12);
    } else {
        Check(record.model == QLatin1String("untouched"));
    }

    // The payload parser on its own, with maxima the decoder never passes.
    const int maxima = static_cast<int8_t>(data[0]) >> 1;
    const DISCOVERY_PARAMS direct =
        dravx::ParseDiscoveryPayload(input, maxima, maxima / 2, maxima / 3);
    CheckRecord(direct, maxima, maxima / 2, maxima / 3);
    return 0;
}
