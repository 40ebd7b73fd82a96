// The accumulator over many blocks of values on both cores, one timestep or
// several at a time, against a plain
// per-value computation; and the extremes turning into doubles when a
// timestep brings doubles.
#include "statistics/CStatisticAccumulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace Vorn;

namespace {

TEST(StatisticAccumulator, BlocksOnBothCoresMatchAPlainComputation) {
    constexpr std::size_t kValues = 50000; // several blocks and a partial one
    constexpr int kSteps = 7;
    std::vector<std::vector<float>> values(kSteps, std::vector<float>(kValues));
    std::vector<std::vector<std::uint8_t>> marks(kSteps, std::vector<std::uint8_t>(kValues));
    for (int t = 0; t < kSteps; ++t)
        for (std::size_t i = 0; i < kValues; ++i) {
            values[t][i] = 1000.0f + 0.37f * static_cast<float>((i * 7 + static_cast<std::size_t>(t) * 13) % 101);
            // Value i is undefined in i % 9 of the timesteps (all of them from 7 on).
            marks[t][i] = static_cast<std::size_t>(t) < i % 9 ? 0x10 : 0x04;
        }
    std::vector<CStatisticAccumulator::CStep> steps(kSteps);
    for (int t = 0; t < kSteps; ++t) {
        steps[t].floats = values[t].data();
        steps[t].marks = marks[t].data();
        steps[t].mark = 0x10;
        steps[t].n = kValues;
    }
    for (const int threads : {1, 2})
        for (const std::size_t together : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
        CStatisticAccumulator sum(kValues, CStatisticAccumulator::Min | CStatisticAccumulator::Max |
                                               CStatisticAccumulator::Mean | CStatisticAccumulator::StdVar,
                                  threads);
        // Timesteps one at a time, three at a time and the rest, or all at once.
        for (std::size_t t = 0; t < steps.size(); t += together)
            sum.Add(&steps[t], std::min(together, steps.size() - t));
        EXPECT_TRUE(sum.FloatExtremes());
        for (std::size_t i = 0; i < kValues; ++i) {
            std::vector<double> v;
            for (int t = 0; t < kSteps; ++t)
                if (!(marks[t][i] & 0x10)) v.push_back(values[t][i]);
            ASSERT_EQ(sum.Defined(i), !v.empty()) << i;
            if (v.empty()) continue;
            double mean = 0, squares = 0;
            for (double x : v) mean += x / static_cast<double>(v.size());
            for (double x : v) squares += (x - mean) * (x - mean);
            ASSERT_EQ(sum.Minimum(i), *std::min_element(v.begin(), v.end())) << i;
            ASSERT_EQ(sum.Maximum(i), *std::max_element(v.begin(), v.end())) << i;
            ASSERT_NEAR(sum.MeanOf(i), mean, 1e-12 * mean) << i;
            ASSERT_NEAR(sum.StdVarOf(i), std::sqrt(squares / static_cast<double>(v.size())), 1e-9) << i;
        }
        }
}

// The undefined counts start as bytes and widen past 255 timesteps; values a
// timestep does not have count as undefined in it.
TEST(StatisticAccumulator, UndefinedCountsHoldManyTimesteps) {
    CStatisticAccumulator sum(3, CStatisticAccumulator::Mean, 1);
    constexpr int kSteps = 600;
    for (int t = 0; t < kSteps; ++t) {
        // Value 0 is t, undefined in odd timesteps; value 2 only in the first.
        const float values[3] = {static_cast<float>(t), 1.0f, 5.0f};
        const std::uint8_t marks[3] = {static_cast<std::uint8_t>(t % 2 ? 0x10 : 0), 0, 0};
        CStatisticAccumulator::CStep step;
        step.floats = values;
        step.marks = marks;
        step.mark = 0x10;
        step.n = t == 0 ? 3 : 2;
        sum.Add(&step, 1);
    }
    EXPECT_DOUBLE_EQ(sum.MeanOf(0), (kSteps - 2) / 2.0);
    EXPECT_DOUBLE_EQ(sum.MeanOf(1), 1.0);
    EXPECT_TRUE(sum.Defined(2));
    EXPECT_DOUBLE_EQ(sum.MeanOf(2), 5.0);
}

TEST(StatisticAccumulator, DoublesTurnTheExtremesIntoDoubles) {
    CStatisticAccumulator sum(3, CStatisticAccumulator::Min | CStatisticAccumulator::Max, 1);
    const float floats[3] = {1.5f, -999.0f, 2.0f};
    CStatisticAccumulator::CStep step;
    step.floats = floats;
    step.undef = -999.0f;
    step.n = 3;
    sum.Add(&step, 1);
    EXPECT_TRUE(sum.FloatExtremes());
    EXPECT_FALSE(sum.Defined(1));
    const double doubles[3] = {1.0000000001, 7.0, 3.0};
    const std::uint8_t marks[3] = {0, 0, 0x10};
    step = {};
    step.doubles = doubles;
    step.marks = marks;
    step.mark = 0x10;
    step.n = 3;
    sum.Add(&step, 1);
    EXPECT_FALSE(sum.FloatExtremes());
    EXPECT_EQ(sum.Minimum(0), 1.0000000001);
    EXPECT_EQ(sum.Maximum(0), 1.5);
    EXPECT_EQ(sum.Minimum(1), 7.0);
    EXPECT_EQ(sum.Maximum(2), 2.0);
}

} // namespace
