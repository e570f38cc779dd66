// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cycle_scan.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/cycle_scan_samples.h"
#include "core/edge_scan.h"
#include "core/run_parts.h"
#include "core_fixture.h"

namespace pm::core {
namespace {

using testing::loadVolts;
using testing::setLevels;
using testing::sharedModel;
using testing::square;

std::vector<int32_t> midEdges(const Model& m, int ch, int32_t n) {
  std::vector<int32_t> e;
  for (int32_t k = 0; k < n; ++k) e.push_back(m.CycleData(ch, k).MidEdge);
  return e;
}

ChannelParams params(SignalType t, int32_t maxCycles = 1000, float vrate = 1.0f) {
  return ChannelParams{t, vrate, maxCycles};
}

// Runs the scan over the whole record of channel 0 with levels 5 V / 0 V.
int32_t scanSquare(Model& m, const std::vector<float>& v, int32_t smooth, SignalType t,
                   int32_t maxCycles = 1000) {
  loadVolts(m, 0, v);
  m.setup.SmoothCount = smooth;
  m.setup.RejectRangeSet = false;
  setLevels(m, 0, 5, 0);
  AnalyseChannel(m, 0, 10, 0, m.WavePoints, false, params(t, maxCycles));
  return m.ChResult[0][resultKind(t)].TotalCount;
}

TEST(CycleScan, SquareWaveEdgesWithAndWithoutSmoothing) {
  Model& m = sharedModel();
  const auto wave = square(10, 10, 200);
  // 3-point moving average, as an instrument transfer with SmoothCount 3 leaves it.
  std::vector<float> averaged(wave.size());
  for (size_t i = 0; i < wave.size(); ++i) {
    float a = wave[i == 0 ? 0 : i - 1], b = wave[i], c = wave[std::min(i + 1, wave.size() - 1)];
    averaged[i] = (a + b + c) / 3.0f;
  }
  struct Case { const char* name; const std::vector<float>* v; int32_t smooth; };
  const Case cases[] = {{"three-point smoothing", &wave, 1},
                        {"unsmoothed file data", &wave, 3},
                        {"moving average", &averaged, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = scanSquare(m, *c.v, c.smooth, SignalType::Period);
    ASSERT_EQ(n, 9);  // rising edges at 10, 30, ... 190 close 9 cycles
    for (int32_t k = 0; k < n; ++k) {
      EXPECT_EQ(m.CycleData(0, k).PeriodLen, 20) << k;
      EXPECT_EQ(m.CycleData(0, k).MidEdge, 20 + 20 * k) << k;
      EXPECT_DOUBLE_EQ(m.CycleData(0, k).Duty, 50.0) << k;
    }
  }
}

TEST(CycleScan, PulseWidthRecordsKeepTheirPulsesFallingEdge) {
  Model& m = sharedModel();
  // Pulses from 10 to 20, 30 to 40, ...: record k holds pulse k's width and falling edge, while
  // its MidEdge belongs to the cycle that closed after pulse k-1.
  const int32_t n = scanSquare(m, square(10, 10, 200), 1, SignalType::PulseWidth);
  ASSERT_EQ(n, 9);  // the pulse rising at 190 does not fall inside the record
  for (int32_t k = 0; k < n; ++k) {
    EXPECT_EQ(m.CycleData(0, k).PulseWidth, 10) << k;
    EXPECT_EQ(m.CycleData(0, k).PulseEdge, 20 + 20 * k) << k;
    if (k > 0) {
      EXPECT_EQ(m.CycleData(0, k).MidEdge, 20 * k) << k;
    }
  }
}

TEST(CycleScan, EdgePositions) {
  Model& m = sharedModel();
  // A jump from below L straight above U between samples a and a+1: the even one of the two.
  for (int a : {20, 21}) {
    std::vector<float> v(120, 0.0f);
    for (int i = a + 1; i < 60; ++i) v[i] = 5;
    for (int i = 90; i < 120; ++i) v[i] = 5;
    scanSquare(m, v, 3, SignalType::Period);
    const int expected = (a % 2 == 0) ? a : a + 1;
    EXPECT_EQ(m.CycleData(0, 0).PeriodLen, 90 - expected) << a;  // closing edge at 90 (89.5 -> 90)
  }
  // A slow rise: first in-band sample at 10, 11..14 less than W from it, 15 at W or more.
  {
    std::vector<float> v(100, 0.0f);
    const float ramp[] = {2.4f, 2.45f, 2.5f, 2.55f, 2.6f, 3.0f};  // W = 0.5
    for (int i = 0; i < 6; ++i) v[10 + i] = ramp[i];
    for (int i = 16; i < 40; ++i) v[i] = 5;
    for (int i = 70; i < 100; ++i) v[i] = 5;
    scanSquare(m, v, 3, SignalType::Period);
    EXPECT_EQ(m.CycleData(0, 0).PeriodLen, 70 - 12);
  }
}

TEST(CycleScan, RunsIntoTheBandThatFallBackAreNoEdges) {
  Model& m = sharedModel();
  // Band 2.25 .. 2.75. A glitch into the band from below, one that stays a while, one that
  // touches the band edge, and the same from above: each falls back to the side it came from.
  std::vector<float> v(300, 0.0f);
  v[30] = 2.6f;
  for (int i = 40; i < 45; ++i) v[i] = 2.3f;
  v[50] = 2.25f;
  for (int i = 60; i < 100; ++i) v[i] = 5;
  v[80] = 2.4f;
  for (int i = 140; i < 180; ++i) v[i] = 5;
  for (int i = 150; i < 153; ++i) v[i] = 2.7f;
  const int32_t n = scanSquare(m, v, 3, SignalType::Period);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(m.CycleData(0, 0).PeriodLen, 80);  // rising at 60 and 140
  EXPECT_EQ(m.CycleData(0, 0).MidEdge, 100);
}

// The band's far edge is where a traversal ends, however deep into the band it began: a level
// of 10 % puts the lower band edge close to the lower level, and an edge sample that lands just
// above it must not carry the traversal through the whole low phase.
TEST(CycleScan, TraversalEndsAtTheFarBandEdge) {
  Model& m = sharedModel();
  std::vector<float> v;
  while (v.size() < 400) {
    // 20-sample period: low, a rise (1.2 V, 3.8 V) that jumps the band, high, and a fall whose
    // last edge sample (0.52 V) lands inside the band, 0.52 V above the lower level.
    for (float x : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f, 3.8f}) v.push_back(x);
    for (float x : {5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 3.8f, 0.52f}) v.push_back(x);
  }
  loadVolts(m, 0, v);
  m.setup.SmoothCount = 3;
  m.setup.RejectRangeSet = false;
  // Level 10 %: threshold 0.5 V, band 0.45 .. 0.55 V at 10 % hysteresis; 0.52 V lies in it.
  setLevels(m, 0, 5, 0, 10);
  AnalyseChannel(m, 0, 10, 0, m.WavePoints, false, params(SignalType::Period));
  EXPECT_EQ(m.ChResult[0][kTime].TotalCount, 19);
  for (int32_t k = 0; k < 19; ++k) EXPECT_EQ(m.CycleData(0, k).PeriodLen, 20) << k;
}

// A square wave 0 / 5 V with 4-sample edges, period 20, with or without noise.
std::vector<float> rampedSquare(bool noisy) {
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  const float shape[20] = {0, 0, 0, 0, 0, 0, 0, 0.625f, 1.875f, 3.125f,
                           4.375f, 5, 5, 5, 5, 5, 5, 4.375f, 3.125f, 1.875f};
  std::vector<float> v(400);
  for (size_t i = 0; i < v.size(); ++i) v[i] = shape[i % 20] + (noisy ? noise(rng) : 0.0f);
  return v;
}

// Any threshold strictly between the levels and any hysteresis up to 100 % finds every cycle:
// the band is a share of the distance to the nearer level, so it never reaches past a level.
TEST(CycleScan, EveryLevelAndHysteresisFindsEveryCycle) {
  Model& m = sharedModel();
  for (bool noisy : {false, true}) {
    loadVolts(m, 0, rampedSquare(noisy));
    m.setup.SmoothCount = 3;
    m.setup.RejectRangeSet = false;
    for (float level : {10.0f, 30.0f, 50.0f, 70.0f, 90.0f}) {
      for (float hysteresis : {0.0f, 30.0f, 60.0f, noisy ? 80.0f : 100.0f}) {
        SCOPED_TRACE(::testing::Message() << (noisy ? "noisy" : "clean") << ", level " << level
                                        << ", hysteresis " << hysteresis);
        setLevels(m, 0, 5, 0, level);
        AnalyseChannel(m, 0, hysteresis, 0, m.WavePoints, false, params(SignalType::Period));
        ASSERT_EQ(m.ChResult[0][kTime].TotalCount, 19);
        // Noise may move a crossing by a sample where an edge sample lies near the threshold.
        double sum = 0;
        for (int32_t k = 0; k < 19; ++k) {
          EXPECT_NEAR(m.CycleData(0, k).PeriodLen, 20, noisy ? 2 : 1) << k;
          sum += m.CycleData(0, k).PeriodLen;
        }
        EXPECT_NEAR(sum / 19, 20, 0.25);
      }
    }
  }
}

// A threshold on one of the levels separates nothing; noise around that level is no signal.
TEST(CycleScan, ThresholdOnALevelFindsNoCycle) {
  Model& m = sharedModel();
  for (bool noisy : {false, true}) {
    loadVolts(m, 0, rampedSquare(noisy));
    m.setup.SmoothCount = 3;
    m.setup.RejectRangeSet = false;
    for (float level : {0.0f, 100.0f}) {
      for (float hysteresis : {0.0f, 10.0f}) {
        setLevels(m, 0, 5, 0, level);
        AnalyseChannel(m, 0, hysteresis, 0, m.WavePoints, false, params(SignalType::Period));
        EXPECT_EQ(m.ChResult[0][kTime].TotalCount, 0)
            << (noisy ? "noisy" : "clean") << ", level " << level << ", hysteresis " << hysteresis;
      }
    }
  }
}

// Without hysteresis a sample exactly on the threshold belongs to neither side: the edge runs
// from the last sample below to the first above.
TEST(CycleScan, SampleOnTheThresholdWithoutHysteresis) {
  Model& m = sharedModel();
  const float shape[10] = {0, 0, 0, 1.25f, 2.5f, 3.75f, 5, 5, 5, 5};
  std::vector<float> v;
  for (int k = 0; k < 20; ++k) {
    for (float x : shape) v.push_back(x);
    for (float x : shape) v.push_back(5.0f - x);
  }
  loadVolts(m, 0, v);
  m.setup.SmoothCount = 3;
  m.setup.RejectRangeSet = false;
  setLevels(m, 0, 5, 0);
  AnalyseChannel(m, 0, 0, 0, m.WavePoints, false, params(SignalType::PulseWidth));
  ASSERT_EQ(m.ChResult[0][kTime].TotalCount, 20);
  for (int32_t k = 0; k < 20; ++k) {
    EXPECT_EQ(m.CycleData(0, k).PulseWidth, 10) << k;  // rise at 4, fall at 14 (both on 2.5 V)
  }
}

TEST(CycleScan, CountsAndMaxCycles) {
  Model& m = sharedModel();
  // One rising and one falling edge only.
  std::vector<float> v(100, 0.0f);
  for (int i = 30; i < 60; ++i) v[i] = 5;
  EXPECT_EQ(scanSquare(m, v, 3, SignalType::Period), 0);
  EXPECT_TRUE(m.ChResult[0][0].NoCycle);
  EXPECT_EQ(scanSquare(m, v, 3, SignalType::PulseWidth), 1);
  EXPECT_FALSE(m.ChResult[0][0].NoCycle);
  EXPECT_EQ(m.CycleData(0, 0).PulseWidth, 30);

  const auto wave = square(10, 10, 400);
  for (SignalType t : {SignalType::Period, SignalType::PulseWidth, SignalType::Duty}) {
    EXPECT_EQ(scanSquare(m, wave, 3, t, 5), 5);
  }
  EXPECT_EQ(scanSquare(m, wave, 3, SignalType::Period, 600000), 19);
}

TEST(CycleScan, RejectRangeIsSkippedOnce) {
  Model& m = sharedModel();
  const auto wave = square(50, 50, 4000);
  loadVolts(m, 0, wave);
  m.setup.SmoothCount = 3;
  setLevels(m, 0, 5, 0);
  m.setup.RejectStart = 1000;
  m.setup.RejectEnd = 2000;
  m.setup.RejectRangeSet = true;
  AnalyseChannel(m, 0, 10, 0, m.WavePoints, true, params(SignalType::Period));
  const int32_t n = m.ChResult[0][2].TotalCount;
  EXPECT_TRUE(m.setup.RejectRangeSet);
  for (auto e : midEdges(m, 0, n)) EXPECT_FALSE(e > 1000 && e < 2100) << e;
  // cycles before 1000: closing edges at 100..1000 -> 9; after re-arming at 2000 (low from 2000):
  // rising at 2050, ... up to 3950 -> 19 cycles
  EXPECT_EQ(n, 9 + 19);
  for (int32_t k = 0; k < n; ++k) EXPECT_EQ(m.CycleData(0, k).PeriodLen, 100);

  // A reject start equal to the window's sample count is invalid: cleared, nothing skipped.
  m.setup.RejectStart = m.WavePoints;
  AnalyseChannel(m, 0, 10, 0, m.WavePoints, true, params(SignalType::Period));
  EXPECT_FALSE(m.setup.RejectRangeSet);
  EXPECT_EQ(m.ChResult[0][2].TotalCount, 39);
}

TEST(CycleScan, NoResultDependsOnStaleSamples) {
  Model& m = sharedModel();
  // A long record first, then a short one whose last cycle stays open: the samples beyond the
  // short record (left by the long one) must not close it.
  loadVolts(m, 0, square(10, 10, 100000));
  std::vector<float> v(45, 0.0f);
  for (int i = 10; i < 30; ++i) v[i] = 5;  // rise 10, fall 30, then low to the end
  const int32_t n = scanSquare(m, v, 1, SignalType::Period);
  EXPECT_EQ(n, 0);
}

// Random square waves with two-sample edges and a little noise: every measured period equals the
// true one. The edge after a flat stretch must never be lost.
TEST(CycleScan, RandomSquareWavesMeasureTheirTruePeriods) {
  Model& m = sharedModel();
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<float> v;
    std::vector<int> rises;
    std::uniform_int_distribution<int> len(4, 40);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    while (v.size() < 20000) {
      for (int k = len(rng); k > 0; --k) v.push_back(0.0f + noise(rng));
      v.push_back(2.5f + noise(rng));  // two-sample edge: the mid sample, then high
      rises.push_back(static_cast<int>(v.size()) - 1);
      for (int k = len(rng); k > 0; --k) v.push_back(5.0f + noise(rng));
      v.push_back(2.5f + noise(rng));
    }
    const int32_t n = scanSquare(m, v, 3, SignalType::Period, 500000);
    ASSERT_EQ(n, static_cast<int32_t>(rises.size()) - 1) << trial;
    for (int32_t k = 0; k < n; ++k) {
      const double truePeriod = rises[k + 1] - rises[k];
      ASSERT_NEAR(m.CycleData(0, k).PeriodLen, truePeriod, 1.0) << trial << " cycle " << k;
    }
  }
}

// Restricts the calling thread to one core while it lives: every job then runs as one part.
struct OneCore {
  cpu_set_t saved;
  OneCore() {
    sched_getaffinity(0, sizeof saved, &saved);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
      if (CPU_ISSET(c, &saved)) {
        CPU_SET(c, &one);
        break;
      }
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() { sched_setaffinity(0, sizeof saved, &saved); }
};

// The cycles of a long record are measured in parts once the scan has found them: every record
// is to the bit what one part gives (the scan's own order), for each kind of type, with a cycle
// limit that stops the scan part way and cycles of very different lengths.
TEST(CycleScan, LongRecordsMeasureEveryCycleAsInOnePart) {
  Model& m = sharedModel();
  std::mt19937 rng(2024);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::uniform_int_distribution<int> len(3, 3000);
  std::vector<float> v;
  while (v.size() < 1'200'000) {
    const int hi = len(rng), lo = rng() % 50 == 0 ? 60'000 : len(rng);
    for (int k = 0; k < hi; ++k) v.push_back(5.0f + noise(rng));
    for (int k = 0; k < lo; ++k) v.push_back(0.0f + noise(rng));
  }
  const SignalType types[] = {SignalType::Period, SignalType::PulseWidth,
                              SignalType::PulseWidthPercent, SignalType::Rms};
  for (SignalType t : types)
    for (int32_t maxCycles : {500'000, 333}) {
      SCOPED_TRACE(static_cast<int>(t));
      SCOPED_TRACE(maxCycles);
      const auto clear = [&] {
        for (int32_t k = 0; k < 5000; ++k) m.CycleData(0, k) = CycleRecord{};
      };
      std::vector<CycleRecord> one;
      int32_t count = 0;
      clear();
      {
        OneCore pinned;
        ASSERT_EQ(usableCores(), 1);
        count = scanSquare(m, v, 3, t, maxCycles);
        for (int32_t k = 0; k <= count; ++k) one.push_back(m.CycleData(0, k));
      }
      clear();
      ASSERT_EQ(scanSquare(m, v, 3, t, maxCycles), count);
      ASSERT_GT(count, 300);
      ASSERT_LT(count, 4000);
      for (int32_t k = 0; k <= count; ++k)
        ASSERT_EQ(std::memcmp(&one[static_cast<size_t>(k)], &m.CycleData(0, k), sizeof(CycleRecord)), 0)
            << "record " << k;
    }
}

TEST(Statistics, HandWorkedCases) {
  Model& m = sharedModel();
  m.setup.Delta = 1e-6f;
  auto run = [&](SignalType t, std::initializer_list<double> xs, float vrate = 1) {
    int32_t k = 0;
    for (double x : xs) {
      CycleRecord& r = m.CycleData(1, k++);
      r.PeriodLen = r.PulseWidth = x;
      r.Ample = r.Rms = r.MaxV = r.MinV = r.Duty = r.Freq = x;
    }
    ComputeStatistics(m, 1, k, params(t, 1000, vrate));
    return m.ChResult[1][resultKind(t)];
  };
  const double d = static_cast<double>(1e-6f);
  auto r = run(SignalType::Period, {100, 101, 102});
  EXPECT_DOUBLE_EQ(r.MeanValue, 101 * d);
  EXPECT_DOUBLE_EQ(r.MinValue, 100 * d);
  EXPECT_DOUBLE_EQ(r.MaxValue, 102 * d);
  EXPECT_NEAR(r.SigmaValue, std::sqrt(2.0 / 3.0) * d, 1e-18);
  for (int kind = 0; kind < kKinds; ++kind) EXPECT_EQ(m.ChResult[1][kind].TotalCount, 3);

  r = run(SignalType::PulseWidthPercent, {50, 50, 53});
  EXPECT_DOUBLE_EQ(r.MeanValue, 51 * d);
  EXPECT_NEAR(r.MaxValue, 53.0 / 51 * 100, 1e-12);
  EXPECT_NEAR(r.MinValue, 50.0 / 51 * 100, 1e-12);

  r = run(SignalType::Ample, {1.0, 2.0}, 10);
  EXPECT_FLOAT_EQ(r.MeanValue, 15.0);
  EXPECT_FLOAT_EQ(r.MaxValue, 20.0);
  EXPECT_EQ(m.CycleData(1, 0).Ample, 1.0);  // cycle values stay unscaled

  // A positive minimum and a negative maximum are reported as they are.
  r = run(SignalType::Min, {1.5, 2.5});
  EXPECT_FLOAT_EQ(r.MinValue, 1.5);
  EXPECT_FLOAT_EQ(r.MaxValue, 2.5);
  r = run(SignalType::Max, {-1.5, -2.5});
  EXPECT_FLOAT_EQ(r.MaxValue, -1.5);
  EXPECT_FLOAT_EQ(r.MinValue, -2.5);
  r = run(SignalType::Duty, {40, 60});
  EXPECT_FLOAT_EQ(r.MeanValue, 50);
  EXPECT_FLOAT_EQ(r.SigmaValue, 10);
}

TEST(Statistics, RmsOfAConstantCycleIsTheConstant) {
  Model& m = sharedModel();
  std::vector<float> v(400, 1.0f);
  // 0.5 V dips make edges: low 0.5 V for 10 samples at 0, 100, 200, 300 — rising at 10, 110, ...
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 10; ++i) v[c * 100 + i] = 0.0f;
  loadVolts(m, 0, v);
  m.setup.SmoothCount = 3;
  setLevels(m, 0, 1, 0);
  AnalyseChannel(m, 0, 10, 0, m.WavePoints, false, params(SignalType::Rms));
  ASSERT_GE(m.ChResult[0][kRms].TotalCount, 1);
  const CycleRecord& c = m.CycleData(0, 0);
  // 90 samples at 1 V and 10 at 0 V over one period of 100
  EXPECT_NEAR(c.Rms, std::sqrt(90.0 / 100.0), 1e-12);
  std::fill(v.begin(), v.end(), 1.0f);
}

TEST(Statistics, GetMaxPeriodAndNoCycleClearsOldResults) {
  Model& m = sharedModel();
  for (int ch = 0; ch < 4; ++ch) m.ZeroChannelStatistics(ch);
  EXPECT_EQ(GetMaxPeriod(m), 1);
  scanSquare(m, square(10, 10, 400), 3, SignalType::Period);
  EXPECT_EQ(GetMaxPeriod(m), 19);
  // The next wave set has no cycle on this channel: results belong to it, so they are 0.
  scanSquare(m, std::vector<float>(400, 0.0f), 3, SignalType::Period);
  EXPECT_EQ(m.ChResult[0][2].TotalCount, 0);
  EXPECT_EQ(m.ChResult[0][2].MeanValue, 0);
  EXPECT_TRUE(m.ChResult[0][0].NoCycle);
}

TEST(RecountTotal, CountsTwoPerCycleOverTheGateWindow) {
  Model& m = sharedModel();
  scanSquare(m, square(10, 10, 400), 3, SignalType::Period);
  m.window().WinStart = 0;
  m.window().WinEnd = m.WavePoints - 1;
  m.setup.RejectRangeSet = false;
  RecountTotal(m, 0, 10, false, 1000);
  // 20 rising and 19 falling edges: every edge after the first advances the count
  EXPECT_EQ(m.ChResult[0][0].TotalCount, 38);
  EXPECT_EQ(m.ChResult[0][2].TotalCount, 38);
  EXPECT_EQ(m.ChResult[0][2].CycleCount, 19);  // statistics stay as the analysis left them
  RecountTotal(m, 0, 10, false, 5);
  EXPECT_EQ(m.ChResult[0][2].TotalCount, 5);
}

// The samples the scan reads a stretch at a time are SampleReader's, to the bit: at both ends
// of records of every short length and of a long one, read forwards, backwards and in jumps,
// with and without the three-point mean.
// Readers of the edge walk over the same samples: one hands out its main and settle samples side
// by side (the walk takes runs beyond the band, and flat runs after an edge, 8 at a time), the
// other one at a time.
struct OneAtATime {
  SmoothedSamples smooth;
  float main(int32_t i) const { return smooth.get(i); }
  float traverse(int32_t i) const { return smooth.get(i); }
  float settleSmooth(int32_t i) const { return smooth.get(i); }
  float settleRaw(int32_t i) const { return smooth.raw(i); }
};
struct SideBySide : OneAtATime {
  const float* mainRun(int32_t i, int32_t& count) const { return smooth.run(i, count); }
  const float* settleRun(bool smoothed, int32_t i, int32_t& count) const {
    return smoothed ? smooth.run(i, count) : smooth.rawRun(i, count);
  }
};

// Every edge and every reset of the cycle, in order; ends the walk after `limit` edges.
struct WalkLog {
  std::vector<int64_t> events;  // an edge's index, or -1 for a reset
  size_t limit;
  void resetCycle() { events.push_back(-1); }
  bool edge(int32_t x) {
    events.push_back(x);
    return events.size() < limit;
  }
};

TEST(EdgeWalk, RunsTakenSideBySideGiveTheEdgesOfTheOneByOneWalk) {
  std::mt19937 rng(2027);
  std::uniform_real_distribution<float> u(0, 1);
  for (int round = 0; round < 600; ++round) {
    // Square waves with noise across the band, flat stretches, samples on the threshold and on
    // the band's edges, and the odd NaN.
    const int32_t points = 50 + static_cast<int32_t>(rng() % 6000);
    const float c = 2.5f;
    const float h = round % 4 == 0 ? 0.0f : 0.5f * u(rng);
    std::vector<float> v(static_cast<size_t>(points));
    const int32_t period = 4 + static_cast<int32_t>(rng() % 200);
    const float noise = u(rng) < 0.3f ? 2.0f * u(rng) : 0.05f;
    for (int32_t i = 0; i < points; ++i) {
      float x = (i / period) % 2 ? 5.0f : 0.0f;
      x += noise * (u(rng) - 0.5f);
      const unsigned pick = rng() % 400;
      if (pick == 0) x = c;
      if (pick == 1) x = c - h;
      if (pick == 2) x = c + h;
      if (pick == 3 && round % 5 == 0) x = std::nanf("");
      if (pick == 4) x = c + 1e-30f;  // products with the sample before that underflow
      v[static_cast<size_t>(i)] = x;
    }
    const int32_t smooth = round % 3 == 0 ? 8 : 0;
    const int32_t s0 = static_cast<int32_t>(rng() % 40);
    // The window's end and the reject range's start fall at random, or a few samples before an
    // edge of the wave, where a walk that took a run past them would find an edge too many.
    const auto nearEdge = [&](int32_t at) {
      return std::max<int32_t>(0, at / period * period - static_cast<int32_t>(rng() % 12));
    };
    int32_t n = points - s0 - static_cast<int32_t>(rng() % 40);
    if (round % 3 == 1) n = nearEdge(s0 + n) - s0;
    if (n <= 0) continue;
    RejectRange reject;
    if (round % 2) {
      reject.active = true;
      reject.start = s0 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
      if (round % 4 == 1) reject.start = std::max(s0, nearEdge(reject.start));
      reject.end = reject.start + static_cast<int32_t>(rng() % 300);
    }
    EdgeBand band{c, h, c - h, c + h};
    const size_t limit = round % 7 == 0 ? 5 : SIZE_MAX;
    SCOPED_TRACE("round " + std::to_string(round));
    WalkLog want{{}, limit};
    WalkLog got{{}, limit};
    walkEdges(OneAtATime{SmoothedSamples(v.data(), points, smooth)}, want, band, s0, n,
              smooth / 2, reject);
    walkEdges(SideBySide{{SmoothedSamples(v.data(), points, smooth)}}, got, band, s0, n,
              smooth / 2, reject);
    ASSERT_EQ(got.events, want.events);
  }
}

TEST(CycleScan, SmoothedSamplesAreTheSampleReadersOwn) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> volts(-5, 5);
  std::vector<float> samples(5000);
  for (float& v : samples) v = volts(rng);
  for (int32_t points : {0, 1, 2, 3, 4, 5, 8, 9, 1023, 1024, 1025, 1030, 3000, 5000}) {
    for (int32_t smooth : {0, 2, 3, 8}) {
      SCOPED_TRACE(std::to_string(points) + " points, smoothing " + std::to_string(smooth));
      const SampleReader want(samples.data(), points, smooth);
      const SmoothedSamples got(samples.data(), points, smooth);
      std::vector<int32_t> order;
      for (int32_t i = -3; i < points + 3; ++i) order.push_back(i);
      for (int32_t i = points + 2; i >= -3; i -= 7) order.push_back(i);
      for (int32_t i = 0; i < points; i += 1021) order.push_back(i);
      for (int32_t i : order)
        ASSERT_EQ(std::bit_cast<uint32_t>(got.get(i)), std::bit_cast<uint32_t>(want.get(i)))
            << "sample " << i;
      // A stretch side by side holds the same samples.
      for (int32_t i = -3; i < points + 3; i += 97) {
        int32_t count = 0;
        const float* x = got.run(i, count);
        ASSERT_GE(count, 1);
        for (int32_t k = 0; k < count && k < 300; ++k)
          ASSERT_EQ(std::bit_cast<uint32_t>(x[k]), std::bit_cast<uint32_t>(want.get(i + k)))
              << "sample " << i + k;
      }
    }
  }
}

}  // namespace
}  // namespace pm::core
