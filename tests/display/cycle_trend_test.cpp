// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/cycle_trend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace pm::display {
namespace {

std::vector<float> noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// The trend is the waveform reduction plus the tail after its last whole block; together they
// hold every cycle's extreme: the largest and smallest value of the view appear among the
// points, wherever they lie.
TEST(CycleTrend, ReductionOfTheWaveformsPlusTheTail) {
  for (int32_t n : {10, 4799, 4800, 4805, 100000, 500000}) {
    SCOPED_TRACE(n);
    std::vector<float> v = noise(static_cast<size_t>(n), static_cast<unsigned>(n));
    v.back() = 5;                   // the largest value in the very last cycle
    v[static_cast<size_t>(n) - 2] = -5;  // the smallest just before it
    std::vector<TracePoint> trend, wave;
    ASSERT_TRUE(TrendPoints(v, 0, n, trend));
    ASSERT_TRUE(PlotTracePoints(std::span<const float>(v), 0, n, wave));
    ASSERT_GE(trend.size(), wave.size());
    EXPECT_TRUE(std::equal(wave.begin(), wave.end(), trend.begin()));
    EXPECT_LE(trend.size(), wave.size() + 2);
    const auto hasPoint = [&](int32_t x) {
      return std::any_of(trend.begin(), trend.end(), [&](const TracePoint& p) { return p.x == x; });
    };
    EXPECT_TRUE(hasPoint(n - 1));
    EXPECT_TRUE(hasPoint(n - 2));
    for (size_t i = 1; i < trend.size(); ++i) EXPECT_LT(trend[i - 1].x, trend[i].x);
  }
  // A view inside the record.
  const std::vector<float> v = noise(10000, 3);
  std::vector<TracePoint> out;
  ASSERT_TRUE(TrendPoints(v, 2000, 3000, out));
  EXPECT_EQ(out.front().x, 2000);
  EXPECT_EQ(out.back().x, 2999);
  EXPECT_FALSE(TrendPoints(v, 3000, 3000, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(TrendPoints(v, -1, 10, out));
}

TEST(CycleTrend, CyclesOfATimeOrNumberRange) {
  const std::vector<int32_t> edges = {10, 20, 30, 40, 50};
  const double delta = 1e-6;
  EXPECT_EQ(cyclesInTime(edges, delta, 20e-6, 40e-6), (CycleRange{1, 4}));
  EXPECT_EQ(cyclesInTime(edges, delta, 40e-6, 20e-6), (CycleRange{1, 4}));
  EXPECT_EQ(cyclesInTime(edges, delta, 21e-6, 29e-6), (CycleRange{2, 2}));
  EXPECT_EQ(cyclesInTime(edges, delta, 0, 1), (CycleRange{0, 5}));
  EXPECT_EQ(cyclesInTime(edges, 0, 0, 1), (CycleRange{}));
  EXPECT_EQ(cyclesInNumbers(5, 2, 4), (CycleRange{1, 4}));
  EXPECT_EQ(cyclesInNumbers(5, 1.5, 2.5), (CycleRange{1, 2}));
  EXPECT_EQ(cyclesInNumbers(5, -10, 100), (CycleRange{0, 5}));
  EXPECT_EQ(cyclesInNumbers(5, 2.2, 2.8), (CycleRange{2, 2}));
}

}  // namespace
}  // namespace pm::display
