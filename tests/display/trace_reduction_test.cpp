// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/trace_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace pm::display {
namespace {

// The drawing rule written out literally: the pen at the first sample, then every sample of a
// short view, or per whole block the first largest and first smallest sample in sample order.
template <class Code>
std::vector<TracePoint> referenceTrace(const std::vector<Code>& c, int32_t start, int32_t end) {
  std::vector<TracePoint> p;
  const int32_t step = (end - start) / 800;
  p.push_back({start, static_cast<float>(c[start])});
  if (step <= 5) {
    for (int32_t i = start + 1; i <= end - 1; ++i) p.push_back({i, static_cast<float>(c[i])});
    return p;
  }
  for (int32_t b = start + 1; b <= end - step - 1; b += step) {
    Code max = c[b], min = c[b];
    int32_t imax = b, imin = b;
    for (int32_t j = b + 1; j < b + step; ++j) {
      if (c[j] > max) {
        max = c[j];
        imax = j;
      } else if (c[j] < min) {
        min = c[j];
        imin = j;
      }
    }
    const TracePoint hi{imax, static_cast<float>(max)}, lo{imin, static_cast<float>(min)};
    if (imax <= imin) {
      p.push_back(hi);
      p.push_back(lo);
    } else {
      p.push_back(lo);
      p.push_back(hi);
    }
  }
  return p;
}

std::vector<TracePoint> trace(const std::vector<int16_t>& c, int32_t start, int32_t end) {
  std::vector<TracePoint> out;
  EXPECT_TRUE(PlotTracePoints(std::span<const int16_t>(c), start, end, out));
  return out;
}

std::vector<int16_t> noise(size_t n, int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(lo, hi);
  std::vector<int16_t> v(n);
  for (auto& x : v) x = static_cast<int16_t>(d(rng));
  return v;
}

TEST(TraceReduction, ExactBelow4800SamplesBlocksOf6From4800) {
  const std::vector<int16_t> c = noise(6000, -32768, 32767, 1);
  const auto exact = trace(c, 0, 4799);
  ASSERT_EQ(exact.size(), 4799u);  // samples 0 .. 4798
  for (int32_t i = 0; i < 4799; ++i) ASSERT_EQ(exact[i], (TracePoint{i, float(c[i])}));

  EXPECT_EQ(traceStep(0, 4800), 6);
  const auto reduced = trace(c, 0, 4800);
  // Blocks start at 1, 7, ..., 4789 (the last b <= 4800 - 6 - 1); samples 4795 .. 4799 are left out.
  ASSERT_EQ(reduced.size(), 1u + 2 * 799);
  EXPECT_EQ(reduced.front(), (TracePoint{0, float(c[0])}));
  EXPECT_LE(reduced.back().x, 4794);
  EXPECT_GE(reduced.back().x, 4789);
  EXPECT_EQ(reduced, referenceTrace(c, 0, 4800));
}

TEST(TraceReduction, SingleSpikeInABlockSurvivesInTheOrderItOccurs) {
  const int32_t start = 1000, end = 1000 + 48000;  // step 60
  ASSERT_EQ(traceStep(start, end), 60);
  for (const int16_t spike : {int16_t{30000}, int16_t{-30000}}) {
    std::vector<int16_t> c(60000, 100);
    const int32_t b = start + 1 + 60 * 400;  // a block start
    const int32_t at = b + 37;
    c[at] = spike;
    const auto p = trace(c, start, end);
    const size_t k = 1 + 2 * 400;  // the block's two points
    // Up: the minimum is the block's first sample and comes first. Down: the largest is the
    // first sample and comes first. Either way the line runs to the block start, then the spike.
    EXPECT_EQ(p[k], (TracePoint{b, 100}));
    EXPECT_EQ(p[k + 1], (TracePoint{at, float(spike)}));
    int hits = 0;
    for (const TracePoint& q : p) hits += q.y == spike;
    EXPECT_EQ(hits, 1);
  }
  // A spike up and one down in the same block: in the order in which they occur.
  std::vector<int16_t> c(60000, 0);
  const int32_t b = start + 1 + 60 * 10;
  c[b + 50] = 20000;
  c[b + 5] = -20000;
  const auto p = trace(c, start, end);
  EXPECT_EQ(p[21], (TracePoint{b + 5, -20000}));
  EXPECT_EQ(p[22], (TracePoint{b + 50, 20000}));
}

TEST(TraceReduction, MatchesTheRuleOnManyViews) {
  // Few distinct values, so ties and first occurrences decide; full range noise; a ramp.
  const std::vector<int16_t> ties = noise(1'700'000, 0, 2, 2);
  const std::vector<int16_t> wide = noise(1'700'000, -32768, 32767, 3);
  std::vector<int16_t> ramp(1'700'000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>((i * 7) % 65536 - 32768);

  std::vector<std::pair<int32_t, int32_t>> views;
  // Steps around the lane and segment sizes of the block scan, with odd tails.
  for (int32_t step : {6, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1023, 1024, 1025, 2047, 2048, 2049,
                       2055, 1500})
    for (int32_t extra : {0, 1, 799})
      views.emplace_back(3, 3 + step * 800 + extra);
  std::mt19937 rng(4);
  std::uniform_int_distribution<int32_t> pos(0, 1'699'999);
  for (int k = 0; k < 60; ++k) {
    int32_t a = pos(rng), b = pos(rng);
    if (a > b) std::swap(a, b);
    views.emplace_back(a, b);
  }
  views.emplace_back(0, 1'699'999);
  views.emplace_back(500, 500);
  views.emplace_back(500, 501);

  std::vector<TracePoint> out;
  for (const std::vector<int16_t>* c : {&ties, &wide, static_cast<const std::vector<int16_t>*>(&ramp)})
    for (const auto& [a, b] : views) {
      const std::vector<TracePoint> expected = referenceTrace(*c, a, b);
      for (const BlockScan scan : {BlockScan::Widest, BlockScan::Portable}) {
        ASSERT_TRUE(PlotTracePoints(std::span<const int16_t>(*c), a, b, out, scan));
        ASSERT_EQ(out, expected) << a << ".." << b << (scan == BlockScan::Portable ? " portable" : "");
      }
      ASSERT_EQ(out.size(), traceSize(c->size(), a, b));
    }
}

TEST(TraceReduction, LongRecordMatchesTheRule) {
  // The whole record of 5,000,000 samples (step 6250) and a view of 4,000,000.
  const std::vector<int16_t> c = noise(5'000'000, -32768, 32767, 5);
  std::vector<TracePoint> out;
  for (const auto& [a, b] : {std::pair{0, 5'000'000}, std::pair{123, 4'000'123}}) {
    const std::vector<TracePoint> expected = referenceTrace(c, a, b);
    EXPECT_LE(expected.size(), 1601u);
    for (const BlockScan scan : {BlockScan::Widest, BlockScan::Portable}) {
      ASSERT_TRUE(PlotTracePoints(std::span<const int16_t>(c), a, b, out, scan));
      EXPECT_EQ(out, expected);
    }
  }
}

TEST(TraceReduction, FloatSamplesFollowTheSameRule) {
  std::mt19937 rng(6);
  std::uniform_real_distribution<float> d(-5.0f, 5.0f);
  std::vector<float> c(200'000);
  for (auto& x : c) x = std::round(d(rng) * 4) / 4;  // ties as well
  // A NaN inside a block is never picked as an extreme.
  const int32_t start = 10, end = 10 + 800 * 150;
  for (int32_t k = 0; k < 800; k += 7) c[start + 1 + 150 * k + 3 + k % 140] = std::nanf("");
  std::vector<TracePoint> out;
  for (const BlockScan scan : {BlockScan::Widest, BlockScan::Portable}) {
    ASSERT_TRUE(PlotTracePoints(std::span<const float>(c), start, end, out, scan));
    EXPECT_EQ(out, referenceTrace(c, start, end));
    for (const TracePoint& p : out) EXPECT_FALSE(std::isnan(p.y));
  }
  ASSERT_TRUE(PlotTracePoints(std::span<const float>(c), 0, 4000, out));
  EXPECT_EQ(out.size(), 4000u);
}

TEST(TraceReduction, NaNAnywhereInALongBlockHidesNoOtherSample) {
  // Blocks of 6000 samples are scanned in several register runs; a NaN at or just after a
  // power-of-two offset (where such a run may begin) must not hide the samples after it.
  const int32_t step = 6000, start = 0, end = step * 800;
  std::vector<float> c(static_cast<size_t>(end), 0.0f);
  for (int32_t k = 0; k < 800; ++k) {
    const int32_t b = start + 1 + step * k;
    const int32_t offset = (256 << (k % 5)) + (k / 5) % 2;  // 256 .. 4097
    c[b + offset] = std::nanf("");
    c[b + offset + 1 + k % 7] = 3.0f + k;   // the block's largest, right after the NaN
    c[b + offset + 9] = -3.0f - k;          // and its smallest
  }
  for (const BlockScan scan : {BlockScan::Widest, BlockScan::Portable}) {
    std::vector<TracePoint> out;
    ASSERT_TRUE(PlotTracePoints(std::span<const float>(c), start, end, out, scan));
    EXPECT_EQ(out, referenceTrace(c, start, end));
  }
  // A NaN that starts a block is that block's only extreme, as a comparison with it always
  // fails; it shows as NaN, never as a number.
  c[1 + step * 3] = std::nanf("");
  for (const BlockScan scan : {BlockScan::Widest, BlockScan::Portable}) {
    std::vector<TracePoint> out;
    ASSERT_TRUE(PlotTracePoints(std::span<const float>(c), start, end, out, scan));
    EXPECT_EQ(out[7].x, 1 + step * 3);
    EXPECT_EQ(out[8].x, 1 + step * 3);
    EXPECT_TRUE(std::isnan(out[7].y) && std::isnan(out[8].y));
    EXPECT_EQ(out[9], referenceTrace(c, start, end)[9]);
  }
}

TEST(TraceReduction, ReadsOnlyTheSamplesOfTheView) {
  // Poison before the view and a table that ends at the view's right edge (so that a read past
  // it leaves the allocation, which the sanitizer build reports): a sample index outside
  // start .. end - 1 or a poison value in the output is a read outside the view.
  constexpr int16_t kPoison = 32767;
  const std::vector<int16_t> c = noise(100'000, -1000, 1000, 7);
  for (const auto& [a, b] : {std::pair{5000, 5000 + 4799}, std::pair{5000, 5000 + 48'000},
                             std::pair{5000, 5000 + 48'000 + 799}}) {
    std::vector<int16_t> d(c.begin(), c.begin() + b);
    std::fill(d.begin(), d.begin() + a, kPoison);
    std::vector<TracePoint> out;
    for (const BlockScan scan : {BlockScan::Widest, BlockScan::Portable}) {
      ASSERT_TRUE(PlotTracePoints(std::span<const int16_t>(d), a, b, out, scan));
      for (const TracePoint& p : out) {
        EXPECT_GE(p.x, a);
        EXPECT_LT(p.x, b);
        EXPECT_NE(p.y, kPoison);
      }
    }
  }
}

TEST(TraceReduction, ViewPastTheSamplesIsDrawnAsFarAsTheyGo) {
  const std::vector<int16_t> c = noise(6000, -32768, 32767, 8);
  std::vector<int16_t> padded = c;
  padded.resize(10'000, 0);
  // Step 12; whole blocks end at sample 5999 at the latest.
  const auto p = trace(c, 0, 10'000);
  const auto full = referenceTrace(padded, 0, 10'000);
  const size_t blocks = (6000 - 12 - 1) / 12 + 1;
  ASSERT_EQ(p.size(), 1 + 2 * blocks);
  EXPECT_EQ(p, std::vector<TracePoint>(full.begin(), full.begin() + p.size()));
  EXPECT_EQ(trace(c, 5000, 7000).size(), 1000u);  // exact view: samples 5000 .. 5999
}

TEST(TraceReduction, ViewWithoutAFirstSampleIsRefused) {
  const std::vector<int16_t> c(100, 5);
  std::vector<TracePoint> out{{1, 1}};
  const std::span<const int16_t> s(c);
  EXPECT_FALSE(PlotTracePoints(s, -1, 50, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(PlotTracePoints(s, 60, 50, out));
  EXPECT_FALSE(PlotTracePoints(s, 100, 200, out));
  EXPECT_FALSE(PlotTracePoints(std::span<const int16_t>(), 0, 0, out));
  EXPECT_EQ(traceSize(100, 60, 50), 0u);
  ASSERT_TRUE(PlotTracePoints(s, 99, 99, out));
  EXPECT_EQ(out, (std::vector<TracePoint>{{99, 5}}));
}

TEST(TraceReduction, ReusedOutputIsNotReallocated) {
  const std::vector<int16_t> c = noise(5'000'000, -32768, 32767, 9);
  std::vector<TracePoint> out;
  out.reserve(5000);
  const TracePoint* before = out.data();
  for (const auto& [a, b] : {std::pair{0, 5'000'000}, std::pair{0, 4799}, std::pair{10, 100'000}}) {
    ASSERT_TRUE(PlotTracePoints(std::span<const int16_t>(c), a, b, out));
    EXPECT_EQ(out.data(), before);
    EXPECT_EQ(out.capacity(), 5000u);
  }
}

}  // namespace
}  // namespace pm::display
