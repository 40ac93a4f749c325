// Shared family rules: device log table, retry rule, output clamp, offers.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cmath>
#include <vector>

#include "api/IKxPhysOutput.h"
#include "families/common/FamilyCommon.h"
#include "model/RangeValue.h"

using namespace kxlib;
using namespace kxlib::family;

namespace {

// One expected text per row: v1 and v2 are the values that came with the code, and table selects
// which codes are known.
struct LogCase
{
    int code;
    int v1;
    int v2;
    DeviceLogTable table;
    const char* expected;
};

TEST(DeviceLogTable, TextsAndPlaceholders)
{
    // Codes 2 and 8 turn into the empty message in the table without lighthead codes, while code 3
    // keeps its text. Code 1007 with -2 and 9 prints only the first value, sign included; 1009
    // prints neither; 1016 prints both. The codes next to the listed ranges, 0, 9, 1000 and 1017,
    // must give the empty message too.
    const LogCase cases[] = {
        {1, 0, 0, DLT_FULL, "Error: Internal SPI bus communication failed."},
        {2, 0, 0, DLT_FULL, "Error: Failed to identify lighthead."},
        {5, 0, 0, DLT_FULL, "Error: Could not read temperature - temperature sensor failed."},
        {7, 0, 0, DLT_FULL, "Error: Input voltage to low."},
        {8, 0, 0, DLT_FULL, "Error: Lighthead DID failed."},
        {2, 0, 0, DLT_WITHOUT_LIGHTHEAD_CODES, "Empty message."},
        {8, 0, 0, DLT_WITHOUT_LIGHTHEAD_CODES, "Empty message."},
        {3, 0, 0, DLT_WITHOUT_LIGHTHEAD_CODES, "Error: Wrong parameters."},
        {0, 0, 0, DLT_FULL, "Empty message."},
        {9, 0, 0, DLT_FULL, "Empty message."},
        {1000, 0, 0, DLT_FULL, "Empty message."},
        {1017, 0, 0, DLT_FULL, "Empty message."},
        {-1, 0, 0, DLT_FULL, "Empty message."},
        {1001, 3, 0, DLT_FULL,
         "Delay time on trigger input 3 limited because it exceeds minimum delay time allowed."},
        {1007, -2, 9, DLT_FULL,
         "Current on channel -2 limited because it exceeds maximum current allowed in "
         "continuous mode."},
        {1009, 4, 5, DLT_FULL, "Output voltage limited because it exceeds minimum output voltage."},
        {1013, 1, 0, DLT_FULL,
         "Output voltage limited because MOSFET dissipation on channel 1 exceeds maximum MOSFET "
         "dissipation allowed."},
        {1015, 0, 0, DLT_FULL,
         "Minimum offtime on trigger 0 limited because power supply dissipation exceeds maximum "
         "power supply dissipation allowed."},
        {1016, 2, 3, DLT_FULL,
         "Minimum offtime on trigger 2 limited because of MOSFET dissipation on channel 3."},
    };
    for (const LogCase& c : cases) {
        EXPECT_EQ(FormatDeviceLogMessage(c.code, c.v1, c.v2, c.table).toStdString(),
                  std::string(c.expected))
            << "code " << c.code;
    }
}

TEST(DeviceLogTable, EveryListedCodeHasItsOwnText)
{
    // These are the two listed ranges, 1 to 8 and 1001 to 1016, 24 codes together. A code added to
    // the table has to be added here to be covered.
    std::vector<int> codes = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int c = 1001; c <= 1016; ++c)
        codes.push_back(c);
    std::vector<std::string> seen;
    for (int code : codes) {
        std::string text = DeviceLogMessageText(code);
        EXPECT_NE(text, "Empty message.") << code;
        // Comparing with all earlier texts finds a text copied to a second code, wherever the two
        // stand in the list.
        for (const std::string& other : seen)
            EXPECT_NE(text, other) << code;
        seen.push_back(text);
    }
}

TEST(RetryRule, TriesAreWholeTenthsOfTheRemainingTime)
{
    EXPECT_EQ(TriesForRemaining(0.0), 0);
    EXPECT_EQ(TriesForRemaining(-1.0), 0);
    EXPECT_EQ(TriesForRemaining(0.05), 0);
    EXPECT_EQ(TriesForRemaining(0.099), 0);
    EXPECT_EQ(TriesForRemaining(0.1), 1);
    // In doubles 0.3 / 0.1 is slightly below 3 and would be cut to 2, so the way the tenths are
    // computed matters here.
    EXPECT_EQ(TriesForRemaining(0.3), 3);
    EXPECT_EQ(TriesForRemaining(0.399), 3);
    EXPECT_EQ(TriesForRemaining(10.0), 100);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion.
    EXPECT_EQ(TriesForRemaining(std::nan("")), 0);

    QElapsedTimer start;
    start.start();
    // Any elapsed time takes the result from 10 to 9, hence the two bounds. A pause of more than
    // 100 ms before this call would give 8 and fail the test.
    EXPECT_GE(ComputeTries(&start, 1.0), 9);
    EXPECT_LE(ComputeTries(&start, 1.0), 10);
}

// Minimal output model: current and voltage outputs as plain range values.
class FakeOutputs : public IKxPhysOutput
{
public:
    // The getters return pointers into these vectors, so the vectors must not be resized while
    // such a pointer is in use.
    std::vector<CRangeValue> currents;
    std::vector<CRangeValue> voltages;

    int GetVoltageOutputsCount() const override { return int(voltages.size()); }
    // at() throws on an index outside the vector, so a clamp that ran too far would fail visibly
    // instead of touching foreign memory.
    IRangeValue* GetVoltageOutputParams(int s) override { return &voltages.at(size_t(s)); }
    const IRangeValue* GetVoltageOutputParams(int s) const override
    {
        return &voltages.at(size_t(s));
    }
    // Overrides without a vector behind them ignore their arguments and give fixed results, so the
    // clamp tests depend only on the two vectors.
    void SetVoltageOutputAutosense(int, bool) override {}
    bool GetVoltageOutputAutosense(int) const override { return false; }
    double GetVoltageOutputOptimal(int) const override { return 0; }
    double GetVoltageOutputMeasure(int) const override { return 0; }
    int GetCurrentOutputsCount() const override { return int(currents.size()); }
    IRangeValue* GetCurrentOutputParams(int c) override { return &currents.at(size_t(c)); }
    const IRangeValue* GetCurrentOutputParams(int c) const override
    {
        return &currents.at(size_t(c));
    }
    double GetLoadCurrentMeasure(int) const override { return 0; }
    double GetLoadVoltageMeasure(int) const override { return 0; }
    int GetTriggerIndex(int) const override { return 0; }
    void SetTriggerIndex(int, int) override {}
    bool GetCircuitIndex(int, int&, int&) const override { return false; }
};

CRangeValue Range(double lo, double hi, double value)
{
    CRangeValue r;
    // The range goes in before the value, so the value is set with its own limits already in
    // place.
    r.SetRange(lo, hi);
    r.SetValue(value);
    return r;
}

TEST(OutputClamp, CurrentLimitFollowsRunningMode)
{
    // The first four modes get the higher limit 8.0. All others, including the unknown values 0
    // and 12345, get 0.57, so an unexpected mode ends at the lower current.
    struct ModeCase
    {
        int mode;
        double expected;
    } cases[] = {
        {RM_OFF, 8.0},
        {RM_EXTERNAL_TRIGGER, 8.0},
        {RM_SOFTWARE_TRIGGER, 8.0},
        {RM_INTERNAL_TRIGGER, 8.0},
        {RM_CONTINUOUS, 0.57},
        {RM_EXTERNAL_SWITCH, 0.57},
        {RM_TRIGGER, 0.57},
        {0, 0.57},
        {12345, 0.57},
    };
    for (const ModeCase& c : cases) {
        // The clamp changes the values in place, so each mode needs fresh outputs; a 10.0 already
        // lowered to 0.57 would spoil the next case.
        FakeOutputs out;
        // The range is wider than both limits, so only the clamp can lower it.
        out.currents = {Range(-5, 20, 10.0), Range(-5, 20, -1.0), Range(-5, 20, 0.3)};
        ClampOutputs(&out, c.mode, 8.0, 0.57, 24.0, 200.0);
        EXPECT_DOUBLE_EQ(out.currents[0].GetValue(), c.expected) << c.mode;
        // The range would allow -1.0, so it is the clamp that raises a negative current to 0. The
        // 0.3 below lies under both limits and stays.
        EXPECT_DOUBLE_EQ(out.currents[1].GetValue(), 0.0) << c.mode;
        EXPECT_DOUBLE_EQ(out.currents[2].GetValue(), 0.3) << c.mode;
    }
}

TEST(OutputClamp, VoltagesKeptInsideControllerLimitsAndOwnRange)
{
    FakeOutputs out;
    // With limits 24 and 200, 10 rises to 24, 250 drops to 200 and 48 stays. The last output ends
    // at 100 by its own range, and its 90 fits both.
    out.voltages = {Range(0, 300, 10.0), Range(0, 300, 250.0), Range(0, 300, 48.0),
                    Range(0, 100, 90.0)};
    ClampOutputs(&out, RM_OFF, 8.0, 0.57, 24.0, 200.0);
    EXPECT_DOUBLE_EQ(out.voltages[0].GetValue(), 24.0);
    EXPECT_DOUBLE_EQ(out.voltages[1].GetValue(), 200.0);
    EXPECT_DOUBLE_EQ(out.voltages[2].GetValue(), 48.0);
    EXPECT_DOUBLE_EQ(out.voltages[3].GetValue(), 90.0);
    ClampOutputs(nullptr, RM_OFF, 1, 1, 1, 1); // no outputs: nothing to do, no crash
}

TEST(FamilyOffers, ModesAndTransactionKinds)
{
    // The expected values are plain numbers, so a changed flag shows up here. Passing true adds 64
    // to the running modes, 31 to 95, and 192 to the transaction types, 63 to 255 and 279 to 471,
    // without removing a bit.
    EXPECT_EQ(TextFamilyRunningModes(false), 31);
    EXPECT_EQ(TextFamilyRunningModes(true), 95);
    EXPECT_EQ(TextFamilyTransactionTypes(false), 63);
    EXPECT_EQ(TextFamilyTransactionTypes(true), 255);
    EXPECT_EQ(BinaryFamilyRunningModes(false), 31);
    EXPECT_EQ(BinaryFamilyRunningModes(true), 95);
    EXPECT_EQ(BinaryFamilyTransactionTypes(false), 279);
    EXPECT_EQ(BinaryFamilyTransactionTypes(true), 471);
    EXPECT_EQ(kSerialRunningModes, 15);
    // 19 is 16 + 2 + 1, and these bits are contained in all four transaction results above.
    EXPECT_EQ(kBaseTransactionTypes, 19);
    EXPECT_STREQ(kControllerVendor, "Tolvane");
}

} // namespace
