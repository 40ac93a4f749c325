/*
 * Checks the rules by which a range value keeps its number inside two bounds. Tests that need room
 * to move set a range before a value, because a new object has both bounds at zero. The doubles
 * can be compared exactly, since a value is either kept unchanged or replaced by a bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "model/RangeValue.h"

using kxlib::CRangeValue;

TEST(RangeValue, NewValueIsZeroAndCannotMove)
{
    CRangeValue v;
    EXPECT_EQ(v.GetMin(), 0.0);
    EXPECT_EQ(v.GetMax(), 0.0);
    v.SetValue(5.0);
    EXPECT_EQ(v.GetValue(), 0.0);
}

TEST(RangeValue, SetValueIsClamped)
{
    CRangeValue v;
    v.SetRange(0.0, 2.0);
    struct
    {
        double in, out;
    } cases[] = {{1.5, 1.5}, {3.0, 2.0}, {-1.0, 0.0}, {2.0, 2.0}};
    for (const auto& c : cases) {
        v.SetValue(c.in);
        EXPECT_EQ(v.GetValue(), c.out) << "set " << c.in;
    }
}

TEST(RangeValue, MaximumWinsOverLargerMinimum)
{
    CRangeValue v;
    // Both bounds end at 3.0, and the value, 0.0 until now, is lifted to the new minimum.
    v.SetRange(5.0, 3.0);
    EXPECT_EQ(v.GetMin(), 3.0);
    EXPECT_EQ(v.GetMax(), 3.0);
    EXPECT_EQ(v.GetValue(), 3.0);
}

TEST(RangeValue, NarrowingMovesValueToNearerBound)
{
    CRangeValue a;
    a.SetRange(0.0, 2.0);
    a.SetValue(1.5);
    a.SetRange(0.0, 1.0);
    EXPECT_EQ(a.GetValue(), 1.0);

    CRangeValue b;
    b.SetRange(0.0, 2.0);
    b.SetValue(1.5);
    // 1.5 lies below the new minimum, so it rises to 1.8; in the case above it lay over the new
    // maximum and fell to 1.0.
    b.SetRange(1.8, 4.0);
    EXPECT_EQ(b.GetValue(), 1.8);
}

TEST(RangeValue, NaNAndInfinities)
{
    const double inf = std::numeric_limits<double>::infinity();
    CRangeValue v;
    v.SetRange(-1.0, 1.0);
    v.SetValue(0.5);
    // NaN is no value: the value stays as it was.
    v.SetValue(std::nan(""));
    EXPECT_EQ(v.GetValue(), 0.5);
    v.SetValue(-std::nan(""));
    EXPECT_EQ(v.GetValue(), 0.5);
    EXPECT_TRUE(std::isnan(v.LimitRange(std::nan(""))));
    v.SetValue(inf);
    EXPECT_EQ(v.GetValue(), 1.0);
    v.SetValue(-inf);
    EXPECT_EQ(v.GetValue(), -1.0);
    EXPECT_EQ(v.LimitRange(inf), 1.0);
    EXPECT_EQ(v.LimitRange(-inf), -1.0);
    EXPECT_EQ(v.GetMin(), -1.0); // LimitRange changes nothing
}

TEST(RangeValue, CopyKeepsTheThreeDoubles)
{
    CRangeValue v;
    v.SetRange(-0.25, 1.0 / 3.0);
    v.SetValue(0.1);
    CRangeValue copy(v);
    EXPECT_EQ(copy.GetMin(), -0.25);
    EXPECT_EQ(copy.GetMax(), 1.0 / 3.0);
    EXPECT_EQ(copy.GetValue(), 0.1);
    CRangeValue assigned;
    assigned = v;
    EXPECT_EQ(assigned.GetMin(), -0.25);
    EXPECT_EQ(assigned.GetMax(), 1.0 / 3.0);
    EXPECT_EQ(assigned.GetValue(), 0.1);
}

TEST(RangeValue, DeletedThroughRootInterface)
{
    // The pointer has the root interface's type, so destroying the object through it needs a
    // virtual destructor there.
    std::unique_ptr<kxlib::IVirtual> p(new CRangeValue());
    EXPECT_NE(dynamic_cast<kxlib::IRangeValue*>(p.get()), nullptr);
}
