// Output limits in a binary discovery answer are floats from the wire:
// values no device can have (NaN, infinities, negative numbers) read as "not
// set" instead of becoming the bounds of the controller's ranges.
#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdint>

#include "families/binary/DiscoveryRecord.h"

using namespace kxlib;

namespace {

void PutLe32(QByteArray& payload, int offset, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        payload[offset + i] = char((word >> (8 * i)) & 0xFF);
}

// A well-formed 212-byte payload of a DRAV2 (format 1.1.0.0) whose six
// limit fields all hold the given word.
QByteArray PayloadWithLimits(uint32_t word)
{
    QByteArray payload(212, '\0');
    payload.replace(0, 7, "Tolvane");
    payload.replace(32, 5, "DRAV2");
    PutLe32(payload, dravx::kPayloadFormat, 0x01010000u);
    for (int field = 0; field < 6; ++field)
        PutLe32(payload, dravx::kPayloadIdentity + 32 + 4 * field, word);
    return payload;
}

TEST(DiscoveryRecordLimits, ImpossibleLimitsReadAsNotSet)
{
    const struct
    {
        const char* name;
        uint32_t word;
        double expected;
    } cases[] = {
        {"1.5", 0x3FC00000u, 1.5},
        {"zero", 0x00000000u, 0.0},
        {"all ones (not set)", 0xFFFFFFFFu, 0.0},
        {"quiet NaN", 0x7FC00000u, 0.0},
        {"signalling NaN", 0x7F800001u, 0.0},
        {"+infinity", 0x7F800000u, 0.0},
        {"-infinity", 0xFF800000u, 0.0},
        {"-1.0", 0xBF800000u, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DISCOVERY_PARAMS r = dravx::ParseDiscoveryPayload(PayloadWithLimits(c.word), 1, 2, 2);
        ASSERT_EQ(r.model, "DRAV2");
        EXPECT_EQ(r.continuousMaxCurrent, c.expected);
        EXPECT_EQ(r.pulseMaxCurrent, c.expected);
        EXPECT_EQ(r.minVoltage, c.expected);
        EXPECT_EQ(r.maxVoltage, c.expected);
    }
}

} // namespace
