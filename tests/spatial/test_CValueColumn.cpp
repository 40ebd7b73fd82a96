#include "spatial/CValueColumn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Vorn;

namespace {

VornVariant Marked(VornVariant v) {
    v.SetUndef();
    return v;
}

} // namespace

TEST(CValueColumn, EveryValueReadsBackWithItsOwnType) {
    CValueColumn column(6);
    EXPECT_FALSE(column.HasValues());
    EXPECT_TRUE(column.Get(3).IsEmpty());

    column.Set(0, VornVariant(1.5f));
    column.Set(1, VornVariant(7));
    column.Set(2, Marked(VornVariant(2.0f)));
    EXPECT_FALSE(column.IsDouble()); // all of them are floats exactly
    column.Set(3, VornVariant(0.1)); // no float holds 0.1
    EXPECT_TRUE(column.IsDouble());
    column.Set(4, VornVariant("text"));
    column.Set(5, VornVariant(16777217L));

    const struct {
        int type;
        double value;
        bool undef;
    } expected[] = {{VornVariant::TypeFloat, 1.5, false},  {VornVariant::TypeInt, 7, false},
                    {VornVariant::TypeFloat, 2.0, true},   {VornVariant::TypeDouble, 0.1, false},
                    {VornVariant::TypeString, 0, false},   {VornVariant::TypeLong, 16777217, false}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const VornVariant v = column.Get(i);
        EXPECT_EQ(v.Type(), expected[i].type);
        EXPECT_EQ(v.IsUndef(), expected[i].undef);
        if (v.Type() != VornVariant::TypeString) {
            EXPECT_EQ(double(v), expected[i].value);
        }
    }
    EXPECT_EQ(CString(column.Get(4)), CString("text"));

    column.Set(4, VornVariant(3.0f)); // the text goes
    EXPECT_EQ(column.Get(4).Type(), VornVariant::TypeFloat);
    column.SetEmpty(0);
    EXPECT_TRUE(column.Get(0).IsEmpty());
}

TEST(CValueColumn, BulkFillsAndFloatsMarkTheUndefinedValues) {
    CValueColumn column(3);
    const float values[] = {1.0f, -9.0f, 3.0f};
    column.AssignFloats(values, -9.0f);
    EXPECT_EQ(column.States()[0], CValueColumn::kFloat);
    EXPECT_EQ(column.States()[1], CValueColumn::kFloat | CValueColumn::kUndef);
    EXPECT_TRUE(column.Get(1).IsUndef());
    EXPECT_EQ(float(column.Get(1)), -9.0f);
    EXPECT_EQ(float(column.Get(2)), 3.0f);

    column.Fill(Marked(VornVariant(-999.0)));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(column.Get(i).IsUndef());
        EXPECT_EQ(column.Get(i).Type(), VornVariant::TypeDouble);
    }
    column.Fill(VornVariant());
    EXPECT_FALSE(column.HasValues());

    // A copy owns its values.
    column.Set(0, VornVariant("a"));
    CValueColumn copy = column;
    copy.Set(0, VornVariant(2));
    EXPECT_EQ(CString(column.Get(0)), CString("a"));
}

TEST(CValueColumn, FloatsMarkExactlyTheValuesEqualToTheUndefinedOne) {
    // More values than one run of the wide loop, with a tail: undefined ones
    // at both ends of a run and in the tail; NaN, -0 against an undefined 0
    // and a neighbouring float are defined.
    for (const float undef : {-9.0f, 0.0f}) {
        std::vector<float> values(37);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.5f * static_cast<float>(i) + 1.0f;
        for (const std::size_t i : {0u, 15u, 16u, 33u, 36u}) values[i] = undef;
        values[5] = std::nanf("");
        values[20] = undef == 0.0f ? -0.0f : std::nextafter(undef, 0.0f);
        CValueColumn column(values.size());
        column.AssignFloats(values.data(), undef);
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(i);
            const bool undefined = i == 0 || i == 15 || i == 16 || i == 33 || i == 36 || (undef == 0.0f && i == 20);
            EXPECT_EQ(column.State(i), undefined ? CValueColumn::kFloat | CValueColumn::kUndef : CValueColumn::kFloat);
        }
    }
}

// Large arrays of freed columns are handed to the next column of their size:
// what the freed column held must not show through in the new one.
TEST(CValueColumn, ANewColumnShowsNothingOfAFreedOne) {
    constexpr std::size_t n = 1 << 18;
    const float* reused = nullptr;
    {
        CValueColumn old(n);
        old.Fill(VornVariant(7.0f));
        reused = old.Floats();
    }
    CValueColumn fresh(n);
    fresh.Set(5, VornVariant(1.0f));
    EXPECT_EQ(fresh.Floats(), reused) << "the freed array was not reused";
    EXPECT_TRUE(fresh.Get(4).IsEmpty());
    EXPECT_EQ(fresh.Floats()[4], 0.0f);
    EXPECT_EQ(float(fresh.Get(5)), 1.0f);

    // A copy and a promotion to doubles of a reused column keep its values.
    CValueColumn copy = fresh;
    copy.Set(6, VornVariant(1e300));
    EXPECT_TRUE(copy.IsDouble());
    EXPECT_EQ(float(copy.Get(5)), 1.0f);
    EXPECT_TRUE(copy.Get(7).IsEmpty());
    EXPECT_TRUE(fresh.Get(6).IsEmpty());
}
