/*
 * Tests the electrical and thermal model of one LED circuit, from its data record to its ranges
 * and calculations. Each test builds a circuit from a record, often the worked one with a single
 * field changed, and then only queries it. The expected figures fit a model in which the current
 * divides over the parallel LEDs, each LED drops a fixed voltage plus resistance times current,
 * and heat decays with a time constant between pulses. Bad records and inputs outside the model
 * must end in restrictive limits, never in NaN, and the last test tries this on random signature
 * images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "model/LightheadLEDCircuit.h"
#include "signature/EepromSignature.h"

#include "WorkedCircuit.h"

using kxlib::CLightheadLEDCircuit;
using kxlib::CLightheadLEDData;
using kxtest::WorkedCircuit;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

struct Range
{
    double min;
    double max;
};

// The null check is an ASSERT because the next lines dereference the pointer. It only leaves this
// helper, so the calling test continues with its other ranges.
void ExpectRange(const kxlib::IRangeValue* r, Range expected, double tolerance, const char* what)
{
    ASSERT_NE(nullptr, r) << what;
    EXPECT_NEAR(expected.min, r->GetMin(), tolerance) << what;
    EXPECT_NEAR(expected.max, r->GetMax(), tolerance) << what;
}

// The tolerance of 0 asks for exact zeros: an unusable circuit must not report even a tiny limit.
void ExpectAllRangesZero(const CLightheadLEDCircuit& c, const char* what)
{
    ExpectRange(c.GetPulseCurrentRange(), {0, 0}, 0, what);
    ExpectRange(c.GetDCCurrentRange(), {0, 0}, 0, what);
    ExpectRange(c.GetVoltageRange(), {0, 0}, 0, what);
    ExpectRange(c.GetOnTimeRange(), {0, 0}, 0, what);
    ExpectRange(c.GetOffTimeRange(), {0, 0}, 0, what);
}

} // namespace

TEST(LightheadLEDCircuit, WorkedCircuitRanges)
{
    const CLightheadLEDCircuit c(WorkedCircuit());
    EXPECT_EQ("worked", c.GetDescription());
    EXPECT_EQ((std::vector<int>{4, 5}), c.GetJoinedChannels());
    // 5 A per LED times 3 in parallel gives 15 A, and 1 A times 3 gives the 3 A of continuous
    // current. The voltage limit belongs to the 15 A: 3 + 0.5 * 5 = 5.5 V per LED, twice that for
    // two in series. The off-time limit is three time constants of 0.01 s.
    ExpectRange(c.GetPulseCurrentRange(), {0, 15.0}, 1e-12, "pulse");
    ExpectRange(c.GetDCCurrentRange(), {0, 3.0}, 1e-12, "dc");
    ExpectRange(c.GetOnTimeRange(), {0, 0.001}, 1e-15, "on");
    ExpectRange(c.GetOffTimeRange(), {0, 0.03}, 1e-15, "off");
    ExpectRange(c.GetVoltageRange(), {0, 11.0}, 1e-12, "voltage");
    EXPECT_TRUE(c.IsUsable());
}

TEST(LightheadLEDCircuit, WorkedCircuitCalculations)
{
    const CLightheadLEDCircuit c(WorkedCircuit());
    // At 9 A each LED carries 3 A and takes 3 * 3 + 0.5 * 9 = 13.5 W, which is f = 4.5 times the 3
    // W it may take continuously. A pulse of 0.001 s heats by 1 - exp(-0.1) = 0.0952, times 4.5 is
    // 0.428, and -0.01 * ln(1 - 0.428) = 0.00559 s is the period needed. Less the pulse itself,
    // that leaves the expected 0.00459 s of rest.
    const struct
    {
        const char* what;
        double result;
        double expected;
        double tolerance;
    } cases[] = {
        {"CalcVoltage(6)", c.CalcVoltage(6.0), 8.0, 1e-12},
        {"CalcCurrent(8)", c.CalcCurrent(8.0), 6.0, 1e-12},
        {"LED power of 1 A", c.CalcLEDPowerFromCurrent(1.0), 3.5, 1e-12},
        {"LED current of 3.5 W", c.CalcLEDCurrentFromPower(3.5), 1.0, 1e-12},
        {"CalcMaxPulseCurrent(0.001, 0.009)", c.CalcMaxPulseCurrent(0.001, 0.009), 11.969, 5e-4},
        {"CalcMaxPulseCurrent(0.002, 0.009) above on-time range",
         c.CalcMaxPulseCurrent(0.002, 0.009), 0.0, 0},
        {"CalcMaxPulseCurrent(0, 0.009)", c.CalcMaxPulseCurrent(0.0, 0.009), 0.0, 0},
        {"CalcMinOffTime(9, 0.001)", c.CalcMinOffTime(9.0, 0.001), 0.00459, 5e-6},
        {"CalcMinOffTime(1.5, 0.001) within power", c.CalcMinOffTime(1.5, 0.001), 0.0, 0},
        {"CalcMaxOnTime(12, 0.005)", c.CalcMaxOnTime(12.0, 0.005), 0.000671, 5e-7},
        {"CalcMaxOnTime(9, 0.009) clamped", c.CalcMaxOnTime(9.0, 0.009), 0.001, 1e-15},
        // Current above the pulse range is limited to it before the model.
        {"CalcMinOffTime(100, 0.001) = CalcMinOffTime(15, 0.001)", c.CalcMinOffTime(100.0, 0.001),
         c.CalcMinOffTime(15.0, 0.001), 1e-15},
    };
    for (const auto& k : cases)
        EXPECT_NEAR(k.expected, k.result, k.tolerance) << k.what;
}

TEST(LightheadLEDCircuit, DerivedRangesOfOtherRecords)
{
    // In the first row the thermal model is what limits the pulse range. A pulse of 1e-5 s
    // followed by 3e-5 s of rest allows (1 - exp(-4)) / (1 - exp(-1)) = 1.553 times 3 W, or 4.66
    // W. That is 1.28 A per LED and 3.84 A for three. The last row fits the same shortest pulse of
    // 10 us: a limit of 9e-6 s leaves no permitted pulse.
    const struct
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(CLightheadLEDData&);
        Range pulse;
        Range off;
    } cases[] = {
        {"tau 1e-5 lowers the pulse range",
         [](CLightheadLEDData& d) { d.led_rc_thermal = 1e-5; },
         {0, 3.840},
         {0, 3e-5}},
        {"Pmax 0", [](CLightheadLEDData& d) { d.led_max_dc_power = 0.0; }, {0, 0}, {0, 0.03}},
        {"Rf 0", [](CLightheadLEDData& d) { d.led_rf = 0.0; }, {0, 0}, {0, 0.03}},
        {"tau 0", [](CLightheadLEDData& d) { d.led_rc_thermal = 0.0; }, {0, 0}, {0, 0}},
        {"on-time below 10 us",
         [](CLightheadLEDData& d) { d.led_max_on_time = 9e-6; },
         {0, 0},
         {0, 0.03}},
    };
    for (const auto& k : cases) {
        // Starts from a fresh record for each row, so the changes do not add up.
        CLightheadLEDData d = WorkedCircuit();
        k.change(d);
        const CLightheadLEDCircuit c(d);
        ExpectRange(c.GetPulseCurrentRange(), k.pulse, 5e-4, k.what);
        ExpectRange(c.GetOffTimeRange(), k.off, 1e-15, k.what);
    }
}

TEST(LightheadLEDCircuit, WithoutThermalDataTheModelGivesZero)
{
    CLightheadLEDData d = WorkedCircuit();
    d.led_max_dc_power = 0.0;
    const CLightheadLEDCircuit noPower(d);
    // A minimum off-time of 0 does not permit pulsing here: the current limit and the longest
    // on-time are 0 as well, and callers have to apply them together.
    EXPECT_DOUBLE_EQ(0.0, noPower.CalcMinOffTime(9.0, 0.001));
    EXPECT_DOUBLE_EQ(0.0, noPower.CalcMaxOnTime(9.0, 0.009));
    EXPECT_DOUBLE_EQ(0.0, noPower.CalcMaxPulseCurrent(0.001, 0.009));

    d = WorkedCircuit();
    d.led_rf = 0.0;
    const CLightheadLEDCircuit noRf(d);
    // The current is normally the voltage above the LEDs' fixed drop divided by the resistance.
    // With zero resistance this would divide by zero, so the result is 0 at any voltage, below or
    // above that drop.
    for (double u : {0.0, 6.0, 8.0, 100.0})
        EXPECT_DOUBLE_EQ(0.0, noRf.CalcCurrent(u)) << u;
}

// Hosts may call the model with any current; NaN must never come back.
TEST(LightheadLEDCircuit, MaxOnTimeNeverNaN)
{
    const CLightheadLEDCircuit c(WorkedCircuit());
    // Here f is the LED power over its continuous limit and h is exp(-off-time / time constant).
    // At 2.4 A each LED carries 0.8 A and takes 2.72 W, so f = 0.907, while h = exp(-0.1) = 0.905.
    // The logarithm would then get a negative argument, so f below 1 has to be handled before the
    // relation is used. At 12 A f is 6.67 and the relation applies.
    const struct
    {
        double current;
        double offTime;
        double expected;
    } cases[] = {
        // Power within Pmax (f < 1): only the on-time range limits the pulse,
        // also in the band where the relation has no real solution.
        {1.5, 0.009, 0.001},
        {1.5, 0.0, 0.001},
        {0.0, 0.009, 0.001},
        {2.4, 0.001, 0.001},  // h < f < 1: the relation has no real solution
        {-4.0, 0.009, 0.001}, // clamped to 0 A
        // NaN current: no on-time.
        {kNaN, 0.009, 0.0},
        // Off-time 0 at f > 1: no pulse is possible.
        {12.0, 0.0, 0.0},
    };
    for (const auto& k : cases) {
        const double t = c.CalcMaxOnTime(k.current, k.offTime);
        EXPECT_FALSE(std::isnan(t)) << k.current << " " << k.offTime;
        EXPECT_NEAR(k.expected, t, 1e-15) << k.current << " " << k.offTime;
    }
    // A current within the continuous power with an off-time across the
    // whole range never reports NaN.
    for (double current = 0.0; current <= 16.0; current += 0.25) {
        for (double off : {0.0, 1e-6, 0.001, 0.01, 0.03, 1.0, -1.0, kInf}) {
            EXPECT_FALSE(std::isnan(c.CalcMaxOnTime(current, off))) << current << " " << off;
            EXPECT_FALSE(std::isnan(c.CalcMinOffTime(current, off))) << current << " " << off;
            // The arguments are used crosswise here, off as the on-time and current as the
            // off-time, which also feeds negative and infinite on-times to this calculation.
            EXPECT_FALSE(std::isnan(c.CalcMaxPulseCurrent(off, current))) << current << " " << off;
        }
    }
}

TEST(LightheadLEDCircuit, ModelInputsOutsideItsDomainGiveSafeBounds)
{
    // Whichever way an input is bad, the answer falls on the strict side: zero for a permitted
    // current, the full 0.03 s for a required rest. The last check is the opposite extreme, where
    // a very short pulse after a long rest would allow thousands of watts by heat alone, and the
    // 15 A range has to cap it.
    const CLightheadLEDCircuit c(WorkedCircuit());
    // A negative or NaN off-time allows no pulse current.
    EXPECT_DOUBLE_EQ(0.0, c.CalcMaxPulseCurrent(0.001, -1.0));
    EXPECT_DOUBLE_EQ(0.0, c.CalcMaxPulseCurrent(0.001, kNaN));
    EXPECT_DOUBLE_EQ(0.0, c.CalcMaxPulseCurrent(kNaN, 0.009));
    // A NaN current needs the longest rest.
    EXPECT_DOUBLE_EQ(0.03, c.CalcMinOffTime(kNaN, 0.001));
    // The model never allows more than the pulse range.
    EXPECT_DOUBLE_EQ(15.0, c.CalcMaxPulseCurrent(1e-5, 1.0));
}

// Records from a file or a hand-made image may not describe a circuit at
// all: they give a circuit with all limits zero that still claims its
// channels, never a division by zero or a huge channel list.
TEST(LightheadLEDCircuit, UnusableRecordsGiveZeroLimits)
{
    // The joined count and first channel decide which channels are claimed, whether or not the
    // electrical data is usable. Thus a circuit with no LEDs keeps channels 4 and 5 and holds them
    // at zero. Two rows depend on overflow: 1e308 is finite, but times 3 it exceeds the range of a
    // double, and 2147483646 plus 2 channels no longer fits an int.
    const struct
    {
        const char* what;
        void (*change)(CLightheadLEDData&);
        bool usable;
        std::vector<int> channels;
    } cases[] = {
        {"serial 0", [](CLightheadLEDData& d) { d.serial_count = 0; }, false, {4, 5}},
        {"parallel 0", [](CLightheadLEDData& d) { d.parallel_count = 0; }, false, {4, 5}},
        {"parallel 256", [](CLightheadLEDData& d) { d.parallel_count = 256; }, false, {4, 5}},
        {"joined 0", [](CLightheadLEDData& d) { d.joined_channel_count = 0; }, false, {}},
        {"joined -3", [](CLightheadLEDData& d) { d.joined_channel_count = -3; }, false, {}},
        {"joined 2e9",
         [](CLightheadLEDData& d) { d.joined_channel_count = 2000000000; },
         false,
         {}},
        {"uf NaN", [](CLightheadLEDData& d) { d.led_uf = std::nan(""); }, false, {4, 5}},
        {"rf negative", [](CLightheadLEDData& d) { d.led_rf = -0.5; }, false, {4, 5}},
        {"pulse current negative",
         [](CLightheadLEDData& d) { d.led_max_pulse_current = -5.0; },
         false,
         {4, 5}},
        {"dc current infinite",
         [](CLightheadLEDData& d) { d.led_max_dc_current = HUGE_VAL; },
         false,
         {4, 5}},
        {"products overflow",
         [](CLightheadLEDData& d) { d.led_max_dc_current = 1e308; },
         false,
         {4, 5}},
        // Usable data, but channels that cannot be listed are not claimed.
        {"first channel near INT_MAX",
         [](CLightheadLEDData& d) { d.first_channel = 2147483647 - 1; },
         true,
         {}},
        {"first channel negative", [](CLightheadLEDData& d) { d.first_channel = -1; }, true, {}},
    };
    for (const auto& k : cases) {
        CLightheadLEDData d = WorkedCircuit();
        k.change(d);
        const CLightheadLEDCircuit c(d);
        EXPECT_EQ(k.usable, c.IsUsable()) << k.what;
        // The two first-channel rows are usable and keep their normal limits, so only the channel
        // list below is checked for them.
        if (!k.usable) {
            ExpectAllRangesZero(c, k.what);
            EXPECT_DOUBLE_EQ(0.0, c.CalcMaxPulseCurrent(0.001, 0.009)) << k.what;
            EXPECT_DOUBLE_EQ(0.0, c.CalcMaxOnTime(9.0, 0.009)) << k.what;
            EXPECT_DOUBLE_EQ(0.0, c.CalcMinOffTime(9.0, 0.001)) << k.what;
            EXPECT_DOUBLE_EQ(0.0, c.CalcVoltage(6.0)) << k.what;
            EXPECT_DOUBLE_EQ(0.0, c.CalcCurrent(8.0)) << k.what;
        }
        EXPECT_EQ(k.channels, c.GetJoinedChannels()) << k.what;
    }
}

// Any EEPROM content a lighthead may carry gives circuits with finite,
// non-negative limits bounded by the LED data, and calculations that
// never return NaN.
TEST(LightheadLEDCircuit, ArbitraryImagesGiveBoundedCircuits)
{
    // The fixed seed repeats the same images on each run with the same library, so a failing round
    // can be reproduced.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        kxlib::CEepromSignature sig;
        // Odd rounds use the 80-page format and even rounds the 16-page one. The small-value
        // rounds are multiples of 3, which are odd and even in turn, so both formats get them too.
        sig.Create(round % 2 ? kxlib::EF_80_PAGES : kxlib::EF_16_PAGES);
        for (int p = 0; p < sig.GetPagesCount(); ++p) {
            QByteArray page(32, '\0');
            for (int b = 0; b < 32; ++b)
                page[b] = static_cast<char>(byte(random));
            // Small counts and values now and then, where divisions and
            // the thermal model are most sensitive.
            if (round % 3 == 0)
                for (int b = 0; b < 23; ++b)
                    page[b] = static_cast<char>(byte(random) % 3);
            sig.SetPage(p, page);
        }
        kxlib::CDIDLightheadFormat record;
        record.ImportSignatureData(sig);
        // Limits what random index and count bytes can make the import create. A round whose image
        // yields no circuits passes with nothing further to check.
        ASSERT_LE(record.circuits.size(), 76u);
        for (const CLightheadLEDData& d : record.circuits) {
            const CLightheadLEDCircuit c(d);
            // Unlike records built by hand, those imported from an image must always be usable,
            // even when their bytes are random.
            ASSERT_TRUE(c.IsUsable());
            ASSERT_LE(c.GetJoinedChannels().size(), 255u);
            const kxlib::IRangeValue* ranges[] = {c.GetPulseCurrentRange(), c.GetDCCurrentRange(),
                                                  c.GetVoltageRange(), c.GetOnTimeRange(),
                                                  c.GetOffTimeRange()};
            for (const kxlib::IRangeValue* r : ranges) {
                ASSERT_TRUE(std::isfinite(r->GetMax()));
                ASSERT_DOUBLE_EQ(0.0, r->GetMin());
                ASSERT_GE(r->GetMax(), 0.0);
            }
            // An upper bound, not an equality, because the thermal model can push the range below
            // the LED data, as with the 3.84 A instead of 15 A in DerivedRangesOfOtherRecords.
            ASSERT_LE(c.GetPulseCurrentRange()->GetMax(),
                      d.led_max_pulse_current * d.parallel_count);
            // The values include zero and often lie outside the circuit's own ranges, since
            // callers may ask about any current or time.
            for (double current : {0.0, 0.1, 1.0, 10.0, 100.0}) {
                for (double time : {0.0, 1e-5, 1e-3, 0.1}) {
                    ASSERT_FALSE(std::isnan(c.CalcMaxOnTime(current, time)));
                    ASSERT_FALSE(std::isnan(c.CalcMinOffTime(current, time)));
                    ASSERT_FALSE(std::isnan(c.CalcMaxPulseCurrent(time, time)));
                    ASSERT_LE(c.CalcMaxPulseCurrent(time, time),
                              c.GetPulseCurrentRange()->GetMax());
                }
            }
        }
    }
}
