// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "core/run_parts.h"
#include "core/sample_access.h"
#include "core_fixture.h"

namespace pm::core {
namespace {

using testing::loadVolts;
using testing::sharedModel;

void loadCodes(Model& m, int ch, const std::vector<int16_t>& codes) {
  for (size_t i = 0; i < codes.size(); ++i) m.ChRaw(ch)[i] = codes[i];
  m.WavePoints = static_cast<int32_t>(codes.size());
  m.setup.VoltPerDiv[ch] = 1.0f;
  m.setup.ChOffset[ch] = 0.0f;
}

std::vector<int16_t> twoLevels(int16_t lo, int nLo, int16_t hi, int nHi) {
  std::vector<int16_t> v(static_cast<size_t>(nLo), lo);
  v.insert(v.end(), static_cast<size_t>(nHi), hi);
  return v;
}

TEST(LevelsFromCodes, PeaksAndTies) {
  Model& m = sharedModel();
  struct Case { const char* name; std::vector<int16_t> codes; float top, base; };
  const Case cases[] = {
      // equal counts: the lower code is the first peak, the higher the second
      {"two equal levels", twoLevels(-8192, 50, 8192, 50), 1.0f, -1.0f},
      {"more high samples", twoLevels(-4096, 30, 4096, 70), 0.5f, -0.5f},
      // 5 codes apart: the second peak must be at least 8 away; with nothing else, bin 0 (-32768)
      {"levels 5 codes apart", twoLevels(100, 60, 105, 40), 100 / 8192.0f, -4.0f},
      {"flat line", std::vector<int16_t>(100, 2048), 0.25f, -4.0f},
  };
  for (const auto& c : cases) {
    loadCodes(m, 0, c.codes);
    FindLevelsFromCodes(m, 0, 0, m.WavePoints - 1, 50);
    EXPECT_FLOAT_EQ(m.ChResult[0][0].TopLevel, c.top) << c.name;
    EXPECT_FLOAT_EQ(m.ChResult[0][0].BaseLevel, c.base) << c.name;
  }
  // level 0 puts the threshold on the lower level, 50 on the midpoint
  loadCodes(m, 0, twoLevels(-8192, 50, 8192, 50));
  FindLevelsFromCodes(m, 0, 0, m.WavePoints - 1, 0);
  EXPECT_FLOAT_EQ(m.ChResult[0][0].CenterLevel, -1.0f);
  FindLevelsFromCodes(m, 0, 0, m.WavePoints - 1, 50);
  EXPECT_FLOAT_EQ(m.ChResult[0][0].CenterLevel, 0.0f);
  // offset and V/div enter the conversion; an empty window gives -offset for every level
  m.setup.VoltPerDiv[0] = 2.0f;
  m.setup.ChOffset[0] = 0.5f;
  FindLevelsFromCodes(m, 0, 10, 5, 50);
  EXPECT_FLOAT_EQ(m.ChResult[0][0].TopLevel, -0.5f);
  EXPECT_FLOAT_EQ(m.ChResult[0][0].BaseLevel, -0.5f);
}

// Word transfers spread every level over the codes its noise reaches; a level is where most
// samples lie, not the one code that happened to be hit most often.
TEST(LevelsFromCodes, NoisyWordCodesGiveTheirPlateaus) {
  Model& m = sharedModel();
  struct Case {
    const char* name;
    int lo, hi;        // plateau codes
    double highShare;  // share of samples on the upper plateau
    double sigma;      // rms noise, codes
    bool bytes;        // codes rounded to multiples of 256 before a 3-point moving average
  };
  const Case cases[] = {
      {"one division, ordinary noise", 0, 8192, 0.5, 82, false},
      {"one division, low noise", 0, 8192, 0.5, 33, false},
      {"index pulse, 1 % high", -4096, 4096, 0.01, 82, false},
      {"index pulse, heavy noise", -4096, 4096, 0.02, 400, false},
      {"a quarter division", 1000, 3048, 0.5, 82, false},
      {"byte codes with noise", -8192, 8192, 0.1, 120, true},
  };
  std::mt19937 rng(5);
  for (const auto& c : cases) {
    std::normal_distribution<double> noise(0.0, c.sigma);
    const int n = 20000;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
      x[i] = ((i % 1000) < 1000 * c.highShare ? c.hi : c.lo) + noise(rng);
    std::vector<int16_t> codes(n);
    for (int i = 0; i < n; ++i) {
      const auto at = [&](int j) {
        const double v = x[std::clamp(j, 0, n - 1)];
        return c.bytes ? std::nearbyint(v / 256) * 256 : v;
      };
      const double v = c.bytes ? (at(i - 1) + at(i) + at(i + 1)) / 3 : at(i);
      codes[i] = static_cast<int16_t>(std::nearbyint(v));
    }
    loadCodes(m, 0, codes);
    FindLevelsFromCodes(m, 0, 0, n - 1, 50);
    // within 0.01 division of the plateaus
    EXPECT_NEAR(m.ChResult[0][0].TopLevel, c.hi / 8192.0, 0.01) << c.name;
    EXPECT_NEAR(m.ChResult[0][0].BaseLevel, c.lo / 8192.0, 0.01) << c.name;
    // the gate levels come from the same search
    std::vector<int16_t> gate = codes;
    for (size_t i = 0; i < gate.size(); ++i) m.ChRaw(3)[i] = gate[i];
    m.setup.VoltPerDiv[3] = 1.0f;
    m.setup.ChOffset[3] = 0.0f;
    const LevelPair g = FindGateLevels(m, 0, n - 1);
    EXPECT_NEAR(g.upper, c.hi / 8192.0, 0.01) << c.name;
    EXPECT_NEAR(g.lower, c.lo / 8192.0, 0.01) << c.name;
  }
}

TEST(LevelsFromCodes, SmallSignalsKeepTheirOwnLevels) {
  Model& m = sharedModel();
  // 0.15 division apart, with noise: nothing lies a quarter division away, so the second level
  // is the fullest window clear of the first, not a noise code next to it.
  std::mt19937 rng(9);
  std::normal_distribution<double> noise(0.0, 40);
  std::vector<int16_t> codes(10000);
  for (size_t i = 0; i < codes.size(); ++i)
    codes[i] = static_cast<int16_t>(std::nearbyint((i % 100 < 70 ? 0 : 1229) + noise(rng)));
  loadCodes(m, 0, codes);
  FindLevelsFromCodes(m, 0, 0, 9999, 50);
  EXPECT_NEAR(m.ChResult[0][0].TopLevel, 1229 / 8192.0, 0.005);
  EXPECT_NEAR(m.ChResult[0][0].BaseLevel, 0.0, 0.005);
  // 80 codes apart without noise: both codes, as the design's nearest rule gives them
  loadCodes(m, 0, twoLevels(128, 50, 208, 50));
  FindLevelsFromCodes(m, 0, 0, 99, 50);
  EXPECT_FLOAT_EQ(m.ChResult[0][0].TopLevel, 208 / 8192.0f);
  EXPECT_FLOAT_EQ(m.ChResult[0][0].BaseLevel, 128 / 8192.0f);
}

TEST(LevelsFromVolts, PeaksAndFlatLine) {
  Model& m = sharedModel();
  std::vector<float> v(100, 0.0f);
  for (int i = 40; i < 100; ++i) v[i] = 5.0f;
  loadVolts(m, 0, v);
  LevelPair lv = FindLevelsFromVolts(m, 0, 0, 99);
  EXPECT_FLOAT_EQ(lv.upper, 5.0f);
  EXPECT_FLOAT_EQ(lv.lower, 0.0f);
  // a flat line: both levels coincide
  loadVolts(m, 0, std::vector<float>(50, 1.25f));
  lv = FindLevelsFromVolts(m, 0, 0, 49);
  EXPECT_FLOAT_EQ(lv.upper, 1.25f);
  EXPECT_FLOAT_EQ(lv.lower, 1.25f);
  // a second level within 16 bins of the first is not taken
  std::vector<float> near(100, 1.0f);
  for (int i = 0; i < 30; ++i) near[i] = 0.9f;
  loadVolts(m, 0, near);
  lv = FindLevelsFromVolts(m, 0, 0, 99);
  EXPECT_FLOAT_EQ(lv.upper, 1.0f);
  EXPECT_FLOAT_EQ(lv.lower, 1.0f);
  // empty window: defined zeros
  lv = FindLevelsFromVolts(m, 0, 60, 10);
  EXPECT_EQ(lv.upper, 0.0f);
  EXPECT_EQ(lv.lower, 0.0f);
}

TEST(GateWindow, FirstPulseAfterALowPhase) {
  Model& m = sharedModel();
  // high at the start (ignored), low from 100, high 300..599, low again
  std::vector<float> v(1000, 0.0f);
  for (int i = 0; i < 100; ++i) v[i] = 5;
  for (int i = 300; i < 600; ++i) v[i] = 5;
  for (int i = 800; i < 900; ++i) v[i] = 5;
  loadVolts(m, 3, v);
  m.setup.SmoothCount = 3;
  m.window().WinStart = 0;
  m.window().WinEnd = 999;
  FindGateWindow(m, 2.5f, 0.25f, 0, 999);
  EXPECT_EQ(m.window().WinStart, 299);
  EXPECT_EQ(m.window().WinEnd, 600);
  // risen but not fallen: the end stays at the record's end
  std::vector<float> open(1000, 0.0f);
  for (int i = 500; i < 1000; ++i) open[i] = 5;
  loadVolts(m, 3, open);
  m.window().WinStart = 0;
  m.window().WinEnd = 999;
  FindGateWindow(m, 2.5f, 0.25f, 0, 999);
  EXPECT_EQ(m.window().WinStart, 499);
  EXPECT_EQ(m.window().WinEnd, 999);
}

TEST(GateWindow, BandEdgesStayBetweenTheGateLevels) {
  Model& m = sharedModel();
  std::vector<float> v(1000, 0.0f);
  for (int i = 300; i < 600; ++i) v[i] = 5;
  loadVolts(m, 3, v);
  m.setup.SmoothCount = 3;
  // 100 % puts the band edges on the levels themselves, and more is taken as 100 %.
  for (float hysteresis : {0.0f, 10.0f, 100.0f, 150.0f}) {
    m.window().WinStart = 0;
    m.window().WinEnd = 999;
    FindGateWindow(m, LevelPair{5.0f, 0.0f}, hysteresis, 0, 999);
    EXPECT_EQ(m.window().WinStart, 299) << hysteresis;
    EXPECT_EQ(m.window().WinEnd, 600) << hysteresis;
  }
}

// The gate's window against the gate's state machine written out sample by sample, on noisy
// random gates: some open late, some never close, some never open, in windows cut anywhere.
TEST(GateWindow, SameAsTheStateMachineSampleBySample) {
  Model& m = sharedModel();
  std::mt19937 rng(4711);
  std::normal_distribution<float> noise(0, 0.4f);
  for (int round = 0; round < 60; ++round) {
    const int32_t n = 200 + static_cast<int32_t>(rng() % 3000);
    std::vector<float> v(static_cast<size_t>(n));
    bool high = rng() % 2;
    for (int32_t i = 0; i < n; ++i) {
      if (rng() % 400 == 0) high = !high;
      v[i] = (high ? 5.0f : 0.0f) + noise(rng);
    }
    loadVolts(m, 3, v);
    m.setup.SmoothCount = rng() % 2 ? 3 : 0;
    const int32_t start = static_cast<int32_t>(rng() % 50) - 10;
    const int32_t end = n - 1 - static_cast<int32_t>(rng() % 50) + 10;
    const float center = 2.5f, half = static_cast<float>(rng() % 30) / 10.0f;
    // The reference: one state a sample.
    int32_t wantStart = -7, wantEnd = -9;
    {
      const SampleReader rd(m.ChWave(3), m.WavePoints, m.setup.SmoothCount);
      int state = 0;
      for (int32_t i = std::max(start, 0); i <= std::min(end, n - 1) && state < 4; ++i) {
        const float s = rd.get(i);
        if (state == 0 && s <= center - half) state = 1;
        else if (state == 1 && s > center) wantStart = i - 1, state = 2;
        else if (state == 2 && s >= center + half) state = 3;
        else if (state == 3 && s < center) wantEnd = i, state = 4;
      }
    }
    m.window().WinStart = -7;
    m.window().WinEnd = -9;
    FindGateWindow(m, center, half, start, end);
    ASSERT_EQ(m.window().WinStart, wantStart) << "round " << round;
    ASSERT_EQ(m.window().WinEnd, wantEnd) << "round " << round;
  }
}

// The gate state machine sample by sample: {WinStart, WinEnd}, -7 and -9 where not reached.
std::pair<int32_t, int32_t> referenceGate(const Model& m, float center, float half,
                                          int32_t start, int32_t end) {
  int32_t wantStart = -7, wantEnd = -9;
  const SampleReader rd(m.ChWave(3), m.WavePoints, m.setup.SmoothCount);
  int state = 0;
  for (int32_t i = std::max(start, 0); i <= std::min(end, m.WavePoints - 1) && state < 4; ++i) {
    const float s = rd.get(i);
    if (state == 0 && s <= center - half) state = 1;
    else if (state == 1 && s > center) wantStart = i - 1, state = 2;
    else if (state == 2 && s >= center + half) state = 3;
    else if (state == 3 && s < center) wantEnd = i, state = 4;
  }
  return {wantStart, wantEnd};
}

// Long gates are searched in parts side by side: the rising and the falling sample are found
// wherever they lie — in the first stretch searched alone, on either side of a part's border,
// in a later round of parts, on the last sample — and a gate that never closes stays open.
TEST(GateWindow, LongGatesSameAsTheStateMachine) {
  Model& m = sharedModel();
  constexpr int32_t n = kSampleSlots - 11;
  constexpr int32_t kAlone = 65'536, kPart = 262'144;
  const int32_t round = kAlone + std::max(usableCores(), 1) * kPart;  // one round of parts
  // Offsets from the sample a search starts at.
  std::vector<int32_t> offsets = {0, kAlone - 1, kAlone, kAlone + kPart - 1, kAlone + kPart,
                                  kAlone + 2 * kPart, round - 1, round, round + 1};
  std::vector<float> v(static_cast<size_t>(n));
  int tried = 0;
  for (int32_t rise : offsets)
    for (int32_t fall : offsets)
      for (int smooth : {0, 3}) {
        // Low from the start: the rise search starts at sample 1, the fall search 2 samples
        // after the rise (the high band edge is the first high sample).
        const int32_t r = 1 + rise, f = r + 2 + fall;
        if (f >= n) continue;
        for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = i >= r && i < f ? 5.0f : 0.0f;
        loadVolts(m, 3, v);
        m.setup.SmoothCount = smooth;
        const float center = 2.5f, half = smooth ? 0.5f : 1.0f;
        for (int32_t end : {n - 1, f, f - 1}) {
          const auto want = referenceGate(m, center, half, 0, end);
          m.window().WinStart = -7;
          m.window().WinEnd = -9;
          FindGateWindow(m, center, half, 0, end);
          ASSERT_EQ(m.window().WinStart, want.first) << rise << " " << fall << " " << smooth;
          ASSERT_EQ(m.window().WinEnd, want.second) << rise << " " << fall << " " << smooth;
        }
        ++tried;
      }
  EXPECT_GE(tried, 80);  // a round of many parts is longer than the record: fewer fit
}

// Long windows are measured in parts side by side: the levels are those of one pass over the
// window (written out here bin by bin), also where the largest magnitude or the second level
// lies only in the window's last or first samples.
TEST(LevelsFromVolts, LongWindowsSameAsOnePass) {
  Model& m = sharedModel();
  constexpr int32_t n = 2'600'000;
  struct Case {
    int32_t start, end;
    int32_t peakAt;            // the largest magnitude
    int32_t levelFrom, levelTo;  // the second level's plateau
  };
  const Case cases[] = {
      {0, n - 1, n - 1, n - 60'000, n - 1},
      {3, n - 5, n - 5, n - 40'005, n - 5},
      {1'000'001, n - 1, 1'000'001, 1'000'001, 1'040'000},
      {17, 1'000'016, 1'000'016, 960'000, 1'000'016},
      {999'999, 2'599'990, 1'700'003, 2'560'000, 2'599'990},
  };
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0, 0.05f);
  std::vector<float> v(static_cast<size_t>(n));
  for (const Case& c : cases) {
    for (int32_t i = 0; i < n; ++i)
      v[static_cast<size_t>(i)] = (i >= c.levelFrom && i <= c.levelTo ? 4.0f : -1.0f) + noise(rng);
    v[static_cast<size_t>(c.peakAt)] = -9.5f;
    loadVolts(m, 1, v);
    float scale = 0;
    for (int32_t i = c.start; i <= c.end; ++i)
      scale = std::max(scale, std::fabs(v[static_cast<size_t>(i)]));
    std::vector<uint32_t> hist(257);
    for (int32_t i = c.start; i <= c.end; ++i) {
      const float q = v[static_cast<size_t>(i)] / scale * 127.0f;
      ++hist[static_cast<size_t>(static_cast<int32_t>((q + 12582912.0f) - 12582912.0f) + 128)];
    }
    const auto peak = [&] {
      const auto it = std::max_element(hist.begin(), hist.end());
      *it = 0;
      return static_cast<int>(it - hist.begin());
    };
    const int p0 = peak();
    int p1 = p0;
    for (int pass = 0; pass < 255; ++pass)
      if (const int p = peak(); std::abs(p - p0) > 16) {
        p1 = p;
        break;
      }
    const double s = scale;
    const LevelPair lv = FindLevelsFromVolts(m, 1, c.start, c.end);
    EXPECT_EQ(lv.upper, static_cast<float>((std::max(p0, p1) - 128) * s / 127.0)) << c.start;
    EXPECT_EQ(lv.lower, static_cast<float>((std::min(p0, p1) - 128) * s / 127.0)) << c.start;
    EXPECT_GT(lv.upper, 3.5f) << "the second level is found: " << c.start;
  }
}

TEST(Margin, CutsOrKeepsTheWindow) {
  Model& m = sharedModel();
  m.WavePoints = 10000;
  struct Case { int32_t ws, we; float margin; int32_t as, ae; };
  const Case cases[] = {
      {0, 9999, 0.0f, 0, 9999},     {0, 9999, 1.0f, 1000, 8999},
      {0, 9999, 5.0f, 0, 9999},     // start would reach the end: unchanged
      {0, 9999, 9.0f, 0, 9999},     {1000, 2000, 0.05f, 1050, 1950},
      {0, 9999, -1.0f, 0, 9999},    // start below 0: unchanged
      {0, 9999, 0.00025f, 0, 9999}, // 0.25 samples rounds to 0
      {0, 9999, 0.0015f, 2, 9997},  // 1.5 rounds to 2
  };
  for (const auto& c : cases) {
    m.window().WinStart = c.ws;
    m.window().WinEnd = c.we;
    ApplyMargin(m, c.margin);
    EXPECT_EQ(m.window().AnaStart, c.as) << c.margin;
    EXPECT_EQ(m.window().AnaEnd, c.ae) << c.margin;
  }
}

TEST(ClampWindow, Limits) {
  int32_t s = -5, e = 10;
  EXPECT_TRUE(ClampWindow(s, e, 8));
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 8);
  s = 9;
  e = 20;
  EXPECT_FALSE(ClampWindow(s, e, 8));
}

}  // namespace
}  // namespace pm::core
