// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/axis_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pm::display {
namespace {

// Expected steps are the range over the target, raised to the next 1, 2 or 5 times a power of ten:
// 7 / 5 = 1.4 gives 2, and 3e5 / 5 = 6e4 gives 1e5.
TEST(AxisTicks, RoundStepsAcrossMagnitudes) {
  struct Case {
    double lo, hi;
    int target;
    double step;
  } cases[] = {
      {0, 10, 5, 2},          {0, 1, 5, 0.2},          {0, 7, 5, 2},
      {0, 100, 4, 25 * 0 + 50},  // 25 is not a round step: 50
      {1e-3, 1.01e-3, 5, 2e-6}, {-3, 3, 6, 1},         {0, 3e5, 5, 1e5},
      {98.5, 101.5, 6, 0.5},
  };
  for (const auto& c : cases) {
    const double s = tickStep({c.lo, c.hi}, c.target);
    // The tolerance scales with the step, as the steps run from 2e-6 to 1e5.
    EXPECT_NEAR(s, c.step, c.step * 1e-12) << c.lo << " .. " << c.hi;
  }
  // Counts and cycle numbers never step below 1.
  EXPECT_DOUBLE_EQ(tickStep({0, 3}, 10, 1), 1);
  EXPECT_DOUBLE_EQ(tickStep({0, 0}, 5, 1), 1);
}

TEST(AxisTicks, TicksAreMultiplesInsideTheRangeAndZeroIsZero) {
  // Multiples of 0.2 from k = -1 to 2; -0.4 and 0.6 fall outside.
  const std::vector<double> t = ticks({-0.3, 0.5}, 0.2);
  ASSERT_EQ(t.size(), 4u);
  EXPECT_DOUBLE_EQ(t[0], -0.2);
  EXPECT_EQ(t[1], 0.0);
  // -0.0 compares equal to 0.0, so the sign needs its own check.
  EXPECT_FALSE(std::signbit(t[1]));
  EXPECT_DOUBLE_EQ(t[3], 0.4);
  // Ticks on the range's own ends are kept.
  EXPECT_EQ(ticks({0, 1}, 0.5), (std::vector<double>{0, 0.5, 1}));
  EXPECT_TRUE(ticks({0, 1}, 0).empty());
  EXPECT_TRUE(ticks({0, 1e9}, 1).empty());  // more than 1000 ticks
}

TEST(AxisTicks, PaddedRange) {
  // The default padding is a twentieth of the span at each end: 10 / 20 = 0.5.
  EXPECT_EQ(paddedRange(0, 10), (AxisRange{-0.5, 10.5}));
  EXPECT_EQ(paddedRange(0, 10, 0), (AxisRange{0, 10}));
  const AxisRange flat = paddedRange(2, 2);
  EXPECT_LT(flat.lo, 2);
  EXPECT_GT(flat.hi, 2);
  EXPECT_EQ(paddedRange(0, 0), (AxisRange{-0.5, 0.5}));
  // An end that is NaN gives the range 0 .. 1.
  EXPECT_EQ(paddedRange(NAN, 1), (AxisRange{0, 1}));
}

}  // namespace
}  // namespace pm::display
