// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/limit_check.h"

#include <gtest/gtest.h>

#include <vector>

namespace pm::results {
namespace {

core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

constexpr int32_t kUntouched = -7;  // preset of every mark field

class CheckLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.ChResult = {};
    for (int32_t i = 0; i < 64; ++i) m.CycleMark(ch, i) = {kUntouched, 0, kUntouched, 0};
  }

  // Cycles 0.. of channel ch with the given amplitudes (V) or duties (%); cycle i has its middle
  // edge at 100 + 10 i. The stale record after the last one is far out of any limit.
  void loadCycles(int k, const std::vector<double>& values) {
    const int32_t n = static_cast<int32_t>(values.size());
    for (int32_t i = 0; i <= n; ++i) {
      core::CycleRecord& c = m.CycleData(ch, i);
      const double v = i < n ? values[i] : 1e6;
      c.Ample = k == core::kAmplitude ? v : 0.5;
      c.Duty = k == core::kDuty ? v : 50;
      c.MidEdge = 100 + 10 * i;
    }
    m.ChResult[ch][k].CycleCount = n;
  }

  void setLimits(int k, float lower, float upper) {
    m.ChResult[ch][k].LowerLimit = lower;
    m.ChResult[ch][k].UpperLimit = upper;
  }

  std::vector<int32_t> marks(int k, int32_t count) const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) {
      const core::CycleMarkEntry& e = m.CycleMark(ch, i);
      out.push_back(k == core::kAmplitude ? e.Mark0 : e.Mark1);
    }
    return out;
  }

  core::Model& m = sharedModel();
  core::Settings s;
  const int ch = 1;
};

// VRate 10 turns 400 .. 600 into 40 mV .. 60 mV peak to peak, both ends passing. The value is
// compared in single precision: 600.0000001 and 399.9999999 round onto the limits and pass,
// 600.0001 does not.
TEST_F(CheckLimitsTest, AmplitudeWindowScaledByVRate) {
  s.ch[ch].VRate = "10";
  setLimits(core::kAmplitude, 400, 600);
  loadCycles(core::kAmplitude, {0.039, 0.040, 0.050, 0.060, 0.06000000001, 0.03999999999,
                                0.06000001, 0.0601, 0.0399999, 0.0});
  const LimitCheckOutcome r = CheckLimits(ch, core::kAmplitude, m, s);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, "");
  EXPECT_EQ(m.ChResult[ch][core::kAmplitude].NgCount, 5);
  EXPECT_EQ(marks(core::kAmplitude, 6),
            (std::vector<int32_t>{100, 160, 170, 180, 190, kUntouched}));
  EXPECT_EQ(marks(core::kDuty, 1), std::vector<int32_t>{kUntouched});
}

TEST_F(CheckLimitsTest, DutyRowMarksFieldTwoAndIgnoresVRate) {
  s.ch[ch].VRate = "not a rate";
  setLimits(core::kDuty, 40, 60);
  loadCycles(core::kDuty, {50, 39.99, 40, 60, 60.01, 75});
  const LimitCheckOutcome r = CheckLimits(ch, core::kDuty, m, s);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(m.ChResult[ch][core::kDuty].NgCount, 3);
  EXPECT_EQ(marks(core::kDuty, 4), (std::vector<int32_t>{110, 140, 150, kUntouched}));
  EXPECT_EQ(marks(core::kAmplitude, 1), std::vector<int32_t>{kUntouched});
}

TEST_F(CheckLimitsTest, UpperBelowLowerFailsEveryCycle) {
  setLimits(core::kDuty, 60, 40);
  loadCycles(core::kDuty, {30, 40, 50, 60, 70});
  CheckLimits(ch, core::kDuty, m, s);
  EXPECT_EQ(m.ChResult[ch][core::kDuty].NgCount, 5);
  EXPECT_EQ(marks(core::kDuty, 5), (std::vector<int32_t>{100, 110, 120, 130, 140}));
}

TEST_F(CheckLimitsTest, BothLimitsZeroPassOnlyZeroValues) {
  setLimits(core::kAmplitude, 0, 0);
  loadCycles(core::kAmplitude, {0.0, 0.001, 0.0, 1e-9});
  CheckLimits(ch, core::kAmplitude, m, s);
  EXPECT_EQ(m.ChResult[ch][core::kAmplitude].NgCount, 2);
  EXPECT_EQ(marks(core::kAmplitude, 3), (std::vector<int32_t>{110, 130, kUntouched}));
}

// The count of an earlier check never survives: NgCount is recounted, and a rate that is not a
// number says so instead of leaving a 0 that reads as "all cycles within limits".
TEST_F(CheckLimitsTest, VRateNotANumberChecksNothingAndSaysSo) {
  setLimits(core::kAmplitude, 400, 600);
  loadCycles(core::kAmplitude, {0.01, 0.05, 0.09});
  s.ch[ch].VRate = "10";
  CheckLimits(ch, core::kAmplitude, m, s);
  ASSERT_EQ(m.ChResult[ch][core::kAmplitude].NgCount, 2);

  for (const char* rate : {"abc", "", "10x", "1e400"}) {
    SetUp();
    setLimits(core::kAmplitude, 400, 600);
    loadCycles(core::kAmplitude, {0.01, 0.05, 0.09});
    m.ChResult[ch][core::kAmplitude].NgCount = 2;
    s.ch[ch].VRate = rate;
    const LimitCheckOutcome r = CheckLimits(ch, core::kAmplitude, m, s);
    EXPECT_FALSE(r.ok) << rate;
    EXPECT_EQ(r.status, "V Rate: not a number.") << rate;
    EXPECT_EQ(m.ChResult[ch][core::kAmplitude].NgCount, 0) << rate;
    EXPECT_EQ(marks(core::kAmplitude, 1), std::vector<int32_t>{kUntouched}) << rate;
  }
}

TEST_F(CheckLimitsTest, NoCyclesClearsTheCount) {
  setLimits(core::kDuty, 40, 60);
  loadCycles(core::kDuty, {});
  m.ChResult[ch][core::kDuty].NgCount = 9;
  const LimitCheckOutcome r = CheckLimits(ch, core::kDuty, m, s);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(m.ChResult[ch][core::kDuty].NgCount, 0);
  EXPECT_EQ(marks(core::kDuty, 1), std::vector<int32_t>{kUntouched});
}

// A rate so large that the millivolt value leaves the float32 range is out of every limit.
TEST_F(CheckLimitsTest, ValueBeyondFloatRangeIsOutOfLimits) {
  s.ch[ch].VRate = "1e300";
  setLimits(core::kAmplitude, -1e38f, 1e38f);
  loadCycles(core::kAmplitude, {1.0, 0.0});
  CheckLimits(ch, core::kAmplitude, m, s);
  EXPECT_EQ(m.ChResult[ch][core::kAmplitude].NgCount, 1);
  EXPECT_EQ(marks(core::kAmplitude, 2), (std::vector<int32_t>{100, kUntouched}));
}

// NgCount is 16-bit: the 32768th out-of-limit cycle is still marked, then the check stops and
// says that the count is not the whole story.
TEST_F(CheckLimitsTest, CountStopsAt32767AndSaysSo) {
  constexpr int32_t n = 40000;
  for (int32_t i = 0; i <= n; ++i) m.CycleMark(ch, i) = {kUntouched, 0, kUntouched, 0};
  loadCycles(core::kDuty, std::vector<double>(n, 99.0));
  setLimits(core::kDuty, 40, 60);
  const LimitCheckOutcome r = CheckLimits(ch, core::kDuty, m, s);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.capped);
  EXPECT_EQ(r.status, "More than 32767 cycles out of limits.");
  EXPECT_EQ(m.ChResult[ch][core::kDuty].NgCount, 32767);
  EXPECT_EQ(m.CycleMark(ch, 32766).Mark1, 100 + 10 * 32766);
  EXPECT_EQ(m.CycleMark(ch, 32767).Mark1, 100 + 10 * 32767);
  EXPECT_EQ(m.CycleMark(ch, 32768).Mark1, kUntouched);

  // Exactly 32767 out-of-limit cycles fit.
  SetUp();
  loadCycles(core::kDuty, std::vector<double>(32767, 99.0));
  setLimits(core::kDuty, 40, 60);
  const LimitCheckOutcome full = CheckLimits(ch, core::kDuty, m, s);
  EXPECT_FALSE(full.capped);
  EXPECT_EQ(full.status, "");
  EXPECT_EQ(m.ChResult[ch][core::kDuty].NgCount, 32767);
}

}  // namespace
}  // namespace pm::results
