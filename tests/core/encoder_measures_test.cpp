// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/encoder_measures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "core/cycle_scan.h"
#include "core/drivers.h"
#include "core_fixture.h"

namespace pm::core {
namespace {

using testing::sharedModel;

// ---- synthetic encoder records --------------------------------------------------------------

struct Edge {
  double at;  // sample position of the threshold crossing
  int dir;    // +1 rising, -1 falling
};

// A, B and Z of an encoder turning at a constant speed: A cycles of `period` samples from t0,
// B lagging A by `lagDeg`, an index pulse every `zEvery` A cycles. Faults: A pulse k missing
// when k % missingEvery == missingAt, B's rising edge moved onto A's every `glitchEvery`
// cycles, and a turn back at position `reverseAt` (0: none).
struct Encoder {
  double period = 200.6;
  double t0 = 100.37;
  double lagDeg = 90;
  int cycles = 30;
  int zEvery = 0;
  double zStart = 0;  // samples after A's rising edge
  double zWidth = 0;
  int missingEvery = 0, missingAt = 0;
  int glitchEvery = 0;
  double reverseAt = 0;
  int total = 0;  // record length; 0: cycles + 1 periods

  int length() const { return total > 0 ? total : static_cast<int>(t0 + (cycles + 1) * period); }

  std::array<std::vector<Edge>, 3> edges() const {
    std::array<std::vector<Edge>, 3> e;
    const double lag = lagDeg / 360.0 * period;
    for (int k = 0; k < cycles; ++k) {
      const double rise = t0 + k * period;
      if (!(missingEvery > 0 && k % missingEvery == missingAt)) {
        e[0].push_back({rise, +1});
        e[0].push_back({rise + period / 2, -1});
      }
      const bool glitch = glitchEvery > 0 && k % glitchEvery == glitchEvery - 1;
      e[1].push_back({glitch ? rise : rise + lag, +1});
      e[1].push_back({rise + lag + period / 2, -1});
      if (zEvery > 0 && k % zEvery == 0) {
        e[2].push_back({rise + zStart, +1});
        e[2].push_back({rise + zStart + zWidth, -1});
      }
    }
    for (auto& ch : e) {
      std::sort(ch.begin(), ch.end(), [](const Edge& x, const Edge& y) { return x.at < y.at; });
      if (reverseAt <= 0) continue;
      // Past the turn the shaft retraces its path: every edge before it comes again, mirrored,
      // in the opposite direction.
      std::vector<Edge> out;
      for (const Edge& x : ch)
        if (x.at <= reverseAt) out.push_back(x);
      for (auto it = ch.rbegin(); it != ch.rend(); ++it)
        if (it->at < reverseAt) out.push_back({2 * reverseAt - it->at, -it->dir});
      ch = out;
    }
    return e;
  }
};

// Samples of a signal between 0 and 5 V whose edges are linear ramps `ramp` samples wide,
// centred on the edge positions.
std::vector<float> render(const std::vector<Edge>& edges, int total, double ramp = 4) {
  std::vector<float> v(static_cast<size_t>(total));
  for (int i = 0; i < total; ++i) {
    double level = 0;
    for (const Edge& e : edges) level += e.dir * std::clamp((i - e.at) / ramp + 0.5, 0.0, 1.0);
    v[static_cast<size_t>(i)] = static_cast<float>(5.0 * std::clamp(level, 0.0, 1.0));
  }
  return v;
}

struct NullOutput : AnalysisOutput {
  void status(const std::string&) override {}
};

// Loads the record into channels 1..3 (channel 4 flat), runs the file analysis and returns the
// encoder measures.
const EncoderMeasures& analyse(const Encoder& enc, Settings s = {}, float delta = 1e-6f) {
  Model& m = sharedModel();
  const int total = enc.length();
  const auto e = enc.edges();
  for (int ch = 0; ch < 3; ++ch) testing::loadVolts(m, ch, render(e[ch], total), delta);
  testing::loadVolts(m, 3, std::vector<float>(static_cast<size_t>(total), 0.0f), delta);
  m.setup.SmoothCount = 3;
  m.setup.RejectRangeSet = false;
  NullOutput out;
  EXPECT_EQ(RunAnalysis(Driver::FileAnalysis, m, s, {"FILE", true}, out), DriverResult::Ran);
  return m.Encoder;
}

// ---- the table -------------------------------------------------------------------------------

struct Case {
  const char* name;
  Encoder enc;
  double phase;                     // expected phase, degrees
  std::array<double, 4> states;     // expected state widths 00, 01, 11, 10 in % of the period
  double separationPct;             // expected edge separation in % of the period
  EncoderDirection direction;
};
void PrintTo(const Case& c, std::ostream* os) { *os << "phase " << c.phase << " degrees"; }

class EncoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(EncoderTable, PhaseStatesAndSeparationWithinOneSample) {
  const Case& c = GetParam();
  const EncoderMeasures& e = analyse(c.enc);
  ASSERT_TRUE(e.measured) << e.note;
  const double oneSampleDeg = 360.0 / c.enc.period;
  const double oneSamplePct = 100.0 / c.enc.period;
  EXPECT_GE(e.phaseDeg.count, c.enc.cycles - 2);
  EXPECT_NEAR(e.phaseDeg.min, c.phase, oneSampleDeg);
  EXPECT_NEAR(e.phaseDeg.max, c.phase, oneSampleDeg);
  EXPECT_NEAR(e.phaseDeg.mean, c.phase, oneSampleDeg);
  EXPECT_LT(e.phaseDeg.sigma, oneSampleDeg);
  for (int k = 0; k < kEncoderStates; ++k) {
    SCOPED_TRACE(kEncoderStateNames[k]);
    EXPECT_GE(e.stateWidthPct[k].count, c.enc.cycles - 3);
    EXPECT_NEAR(e.stateWidthPct[k].min, c.states[k], oneSamplePct);
    EXPECT_NEAR(e.stateWidthPct[k].max, c.states[k], oneSamplePct);
  }
  const double delta = static_cast<double>(1e-6f);
  EXPECT_NEAR(e.edgeSeparationS.min, c.separationPct / 100 * c.enc.period * delta, delta);
  EXPECT_NEAR(e.edgeSeparationS.mean, c.separationPct / 100 * c.enc.period * delta, delta);
  EXPECT_NEAR(e.edgeSeparationMinPct, c.separationPct, oneSamplePct);
  EXPECT_NEAR(e.aPeriodS.mean, c.enc.period * delta, delta);
  EXPECT_EQ(e.direction, c.direction);
  EXPECT_EQ(e.reversals, 0);
  EXPECT_EQ(e.illegalTransitions, 0);
  EXPECT_EQ(e.indexCount, 0);  // channel 3 is flat here
}

Encoder lagging(double deg) {
  Encoder e;
  e.lagDeg = deg;
  return e;
}

INSTANTIATE_TEST_SUITE_P(
    KnownPhases, EncoderTable,
    ::testing::Values(
        Case{"lag30", lagging(30), 30, {50 - 30 / 3.6, 30 / 3.6, 50 - 30 / 3.6, 30 / 3.6}, 30 / 3.6,
             EncoderDirection::ALeads},
        Case{"lag90", lagging(90), 90, {25, 25, 25, 25}, 25, EncoderDirection::ALeads},
        Case{"lag135", lagging(135), 135, {50 - 135 / 3.6, 135 / 3.6, 50 - 135 / 3.6, 135 / 3.6},
             50 - 135 / 3.6, EncoderDirection::ALeads},
        Case{"lead90", lagging(-90), -90, {25, 25, 25, 25}, 25, EncoderDirection::BLeads}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- edges at the threshold crossing ----------------------------------------------------------

struct RecorderCase {
  int smoothCount;
  double ramp;
  double tolerance;  // samples
};
void PrintTo(const RecorderCase& c, std::ostream* os) {
  *os << "smoothing " << c.smoothCount << ", ramp of " << c.ramp << " samples";
}

class EdgePositions : public ::testing::TestWithParam<RecorderCase> {};

TEST_P(EdgePositions, SitAtTheThresholdCrossing) {
  const RecorderCase& c = GetParam();
  Model& m = sharedModel();
  Encoder enc;
  const auto truth = enc.edges()[0];
  testing::loadVolts(m, 0, render(truth, enc.length(), c.ramp));
  m.setup.SmoothCount = c.smoothCount;
  m.setup.RejectRangeSet = false;
  testing::setLevels(m, 0, 5, 0);
  ChannelParams p;
  AnalyseChannel(m, 0, 10, 0, m.WavePoints, false, p);
  const EdgeList& l = m.ChEdges(0);
  ASSERT_EQ(l.size(), static_cast<int32_t>(truth.size()));
  for (int32_t i = 0; i < l.size(); ++i) {
    EXPECT_NEAR(l[i].at, truth[static_cast<size_t>(i)].at, c.tolerance) << i;
    EXPECT_EQ(l[i].rising == 1, truth[static_cast<size_t>(i)].dir > 0) << i;
    EXPECT_EQ(l[i].segment, 0);
  }
  EXPECT_EQ(l.span(0).from, l[0].at);
  EXPECT_EQ(l.span(0).to, m.WavePoints - 1);
}

// A linear ramp is interpolated exactly, also after the three-point mean of SmoothCount 1; a
// step from one sample to the next puts the crossing within half a sample of the truth.
INSTANTIATE_TEST_SUITE_P(Ramps, EdgePositions,
                         ::testing::Values(RecorderCase{3, 4, 1e-4}, RecorderCase{1, 4, 1e-4},
                                           RecorderCase{3, 1, 0.5}, RecorderCase{1, 1, 0.5}));

// ---- index, faults and the stretch the measures cover --------------------------------------

// Z high for 1/8 of a period inside state 11, every five A cycles.
Encoder indexed() {
  Encoder e;
  e.zEvery = 5;
  e.zStart = e.period * (0.25 + 1.0 / 16);
  e.zWidth = e.period / 8;
  return e;
}

Settings withPpr(const char* ppr) {
  Settings s;
  s.Encoder.PPR = ppr;
  return s;
}

TEST(EncoderIndex, WidthPulsesPerIndexAndStateAtTheCentre) {
  const Encoder enc = indexed();
  const EncoderMeasures& e = analyse(enc, withPpr("5"));
  ASSERT_TRUE(e.indexMeasured);
  const double delta = static_cast<double>(1e-6f);
  EXPECT_EQ(e.indexCount, 6);
  EXPECT_EQ(e.indexWidthS.count, 6);
  EXPECT_NEAR(e.indexWidthS.min, enc.zWidth * delta, delta);
  EXPECT_NEAR(e.indexWidthS.max, enc.zWidth * delta, delta);
  EXPECT_NEAR(e.indexWidthDeg.mean, 45, 360 / enc.period);
  EXPECT_EQ(e.pulsesPerIndex.count, 5);
  EXPECT_EQ(e.pulsesPerIndex.min, 5);
  EXPECT_EQ(e.pulsesPerIndex.max, 5);
  EXPECT_EQ(e.indexState, 2);  // "11"
  EXPECT_EQ(e.ppr, 5);
  EXPECT_EQ(e.pprErrors, 0);
  EXPECT_EQ(e.pprVerdict, EncoderVerdict::Go);
  EXPECT_EQ(e.phaseVerdict, EncoderVerdict::Go);
  EXPECT_EQ(e.stateVerdict, EncoderVerdict::Go);
  EXPECT_EQ(e.note, "");
}

TEST(EncoderIndex, WithoutPprNothingIsJudgedAndAnIndexOffTheStateIsMixed) {
  Encoder enc = indexed();
  enc.zStart = 0;  // the pulse centre moves from one state into another every other pulse
  enc.zWidth = enc.period / 8;
  for (int k = 0; k < 2; ++k) {
    enc.zStart = k == 0 ? 0 : enc.period * 0.3;
    const EncoderMeasures& e = analyse(enc);
    EXPECT_EQ(e.indexState, k == 0 ? 3 : 2) << k;  // "10", then "11"
    EXPECT_EQ(e.ppr, 0);
    EXPECT_EQ(e.pprErrors, -1);
    EXPECT_EQ(e.pprVerdict, EncoderVerdict::None);
  }
}

TEST(EncoderFaults, MissingPulsesAreSlowPhasesAndPprErrors) {
  Encoder enc = indexed();
  enc.missingEvery = 5;
  enc.missingAt = 2;  // one A pulse missing in every index interval
  const EncoderMeasures& e = analyse(enc, withPpr("5"));
  EXPECT_EQ(e.pulsesPerIndex.min, 4);
  EXPECT_EQ(e.pulsesPerIndex.max, 4);
  EXPECT_EQ(e.pprErrors, 5);
  EXPECT_EQ(e.pprVerdict, EncoderVerdict::NG);
  // The A cycle over a missing pulse is two periods long, with B's first rise a quarter in.
  EXPECT_NEAR(e.phaseDeg.min, 45, 360 / enc.period);
  EXPECT_NEAR(e.phaseDeg.max, 90, 360 / enc.period);
  EXPECT_EQ(e.phaseVerdict, EncoderVerdict::NG);
  EXPECT_EQ(e.illegalTransitions, 0);
}

TEST(EncoderFaults, CoincidentEdgesAreIllegalTransitions) {
  Encoder enc;
  enc.glitchEvery = 6;  // B rises together with A in cycles 5, 11, 17, 23 and 29
  const EncoderMeasures& e = analyse(enc);
  EXPECT_EQ(e.illegalTransitions, 5);
  EXPECT_LT(e.edgeSeparationS.min, 1e-6);
  EXPECT_LT(e.edgeSeparationMinPct, 100 / enc.period);
  EXPECT_NEAR(e.phaseDeg.min, 0, 360 / enc.period);
  // State 11 lasts the half period where B rose with A.
  EXPECT_NEAR(e.stateWidthPct[2].max, 50, 100 / enc.period);
  EXPECT_EQ(e.stateVerdicts[2], EncoderVerdict::NG);
  EXPECT_EQ(e.stateVerdict, EncoderVerdict::NG);
  EXPECT_EQ(e.direction, EncoderDirection::ALeads);
}

TEST(EncoderFaults, ATurnBackIsOneReversal) {
  Encoder enc;
  enc.reverseAt = enc.t0 + 15.3 * enc.period;
  const EncoderMeasures& e = analyse(enc);
  EXPECT_EQ(e.reversals, 1);
  EXPECT_EQ(e.direction, EncoderDirection::Reverses);
  EXPECT_EQ(directionText(e), "reverses 1 times");
  EXPECT_NEAR(e.phaseDeg.min, -90, 360 / enc.period);
  EXPECT_NEAR(e.phaseDeg.max, 90, 360 / enc.period);
  EXPECT_EQ(e.illegalTransitions, 0);
}

// Nothing is measured across the skipped reject range, nor beyond the point where the cycle
// limit stopped the scan of A or B: every state keeps its quarter period.
TEST(EncoderStretch, RejectRangeAndCycleLimitLeaveNoFalseStates) {
  const Encoder enc;
  const int full = analyse(enc).stateWidthPct[0].count;
  struct Stretch {
    const char* name;
    bool reject;
    const char* maxCycles;
    int lagDeg;
  };
  for (const Stretch& c : {Stretch{"reject", true, "1000", 90}, Stretch{"limit", false, "10", 90},
                           Stretch{"limit, B first", false, "10", -90}}) {
    SCOPED_TRACE(c.name);
    Encoder x = enc;
    x.lagDeg = c.lagDeg;
    Settings s;
    s.MaxCycles = c.maxCycles;
    s.OmitRangeEffect = c.reject;
    Model& m = sharedModel();
    m.setup.RejectStart = 2000;
    m.setup.RejectEnd = 3500;
    // analyse() clears RejectRangeSet; set it again for this case.
    const int total = x.length();
    const auto edges = x.edges();
    for (int ch = 0; ch < 3; ++ch) testing::loadVolts(m, ch, render(edges[ch], total));
    testing::loadVolts(m, 3, std::vector<float>(static_cast<size_t>(total), 0.0f));
    m.setup.SmoothCount = 3;
    m.setup.RejectRangeSet = c.reject;
    NullOutput out;
    ASSERT_EQ(RunAnalysis(Driver::FileAnalysis, m, s, {"FILE", true}, out), DriverResult::Ran);
    const EncoderMeasures& e = m.Encoder;
    if (c.reject) {
      EXPECT_EQ(m.ChEdges(0).segments(), 2);
    }
    for (int k = 0; k < kEncoderStates; ++k) {
      EXPECT_GT(e.stateWidthPct[k].count, 0) << k;
      EXPECT_LT(e.stateWidthPct[k].count, full) << k;
      EXPECT_NEAR(e.stateWidthPct[k].min, 25, 100 / x.period) << k;
      EXPECT_NEAR(e.stateWidthPct[k].max, 25, 100 / x.period) << k;
    }
    EXPECT_NEAR(e.phaseDeg.min, c.lagDeg, 360 / x.period);
    EXPECT_NEAR(e.phaseDeg.max, c.lagDeg, 360 / x.period);
    EXPECT_NEAR(e.edgeSeparationS.max, x.period / 4 * 1e-6, 1e-6);
    EXPECT_EQ(e.illegalTransitions, 0);
  }
}

// Edge lists as a scan leaves them: the edges up to `stopAfter` (all: -1), the stretch closed at
// the last edge kept when the scan stopped there, else at `end`.
void fill(EdgeList& l, const std::vector<Edge>& edges, double end, int stopAfter = -1) {
  l.clear();
  int kept = 0;
  for (const Edge& e : edges) {
    if (stopAfter >= 0 && kept == stopAfter) break;
    l.push(e.at, e.dir > 0);
    ++kept;
  }
  l.closeSegment(stopAfter >= 0 ? l[l.size() - 1].at : end);
}

// One channel's scan stopped long before the other's (its cycle limit, reached early because of
// extra edges): past that point the other channel's edges have no partner and measure nothing.
TEST(EncoderStretch, EndsWhereEitherChannelsScanStopped) {
  const Encoder enc;
  const auto edges = enc.edges();
  const double end = enc.length() - 1;
  static EdgeList a, b;
  for (int stopped = 0; stopped < 2; ++stopped) {
    SCOPED_TRACE(stopped == 0 ? "B stopped" : "A stopped");
    fill(a, edges[0], end, stopped == 1 ? 20 : -1);
    fill(b, edges[1], end, stopped == 0 ? 20 : -1);
    const EncoderMeasures e = MeasureEncoder(a, b, nullptr, 1e-6, encoderLimits({}));
    for (int k = 0; k < kEncoderStates; ++k) {
      EXPECT_GT(e.stateWidthPct[k].count, 5) << k;
      EXPECT_NEAR(e.stateWidthPct[k].max, 25, 1e-6) << k;
    }
    EXPECT_NEAR(e.edgeSeparationS.max, enc.period / 4 * 1e-6, 1e-9);
    EXPECT_NEAR(e.phaseDeg.min, 90, 1e-6);
    EXPECT_LE(e.phaseDeg.count, 10);
    EXPECT_EQ(e.stateVerdict, EncoderVerdict::Go);
  }
}

// A segment that ends at the reject range: an edge just before it whose partner lies inside the
// range (not scanned) gets no separation from the partner's previous edge.
TEST(EncoderStretch, NoSeparationReachesIntoTheRejectRange) {
  Encoder enc = lagging(30);
  const auto edges = enc.edges();
  const double cut = enc.t0 + 10.5 * enc.period + 1;  // just after A's falling edge
  static EdgeList a, b;
  for (auto [list, ch] : {std::pair{&a, 0}, std::pair{&b, 1}}) {
    list->clear();
    for (const Edge& e : edges[static_cast<size_t>(ch)])
      if (e.at <= cut) list->push(e.at, e.dir > 0);
    list->closeSegment(cut);
  }
  const EncoderMeasures e = MeasureEncoder(a, b, nullptr, 1.0, encoderLimits({}));
  EXPECT_NEAR(e.edgeSeparationS.min, enc.period / 12, 1e-9);
  EXPECT_NEAR(e.edgeSeparationS.max, enc.period / 12, 1e-9);
}

// ---- which channels, and texts that do not do ------------------------------------------------

TEST(EncoderSettings, ChannelsNotSetOrNotAnalysedMeasureNothingAndSayWhy) {
  struct Row {
    const char* name;
    int a, b, z;
    bool offA;
    const char* phaseLow;
    bool measured;
    int zOut;
    const char* note;
  };
  const Row rows[] = {
      {"off", -1, 1, 2, false, "80", false, -1, ""},
      {"same channel", 1, 1, 2, false, "80", false, -1,
       "Encoder: A and B must be two different channels."},
      {"A not analysed", 0, 1, 2, true, "80", false, 2, "Encoder: Channel 1 (A) was not analysed."},
      {"Z on A", 0, 1, 0, false, "80", true, -1,
       "Encoder: Z must be a channel other than A and B."},
      {"limits", 0, 1, 2, false, "abc", true, 2, "Encoder: Phase limits: not a number."},
      {"swapped", 1, 0, -1, false, "80", true, -1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Settings s;
    s.Encoder.A = r.a;
    s.Encoder.B = r.b;
    s.Encoder.Z = r.z;
    s.Encoder.PhaseLow = r.phaseLow;
    s.ch[0].DispOff = r.offA;
    const EncoderMeasures& e = analyse(lagging(90), s);
    EXPECT_EQ(e.measured, r.measured);
    EXPECT_EQ(e.z, r.zOut);
    EXPECT_EQ(e.note, r.note);
    EXPECT_EQ(e.indexMeasured, r.measured && r.zOut >= 0);
    if (std::string(r.name) == "limits") {
      EXPECT_EQ(e.phaseVerdict, EncoderVerdict::None);
      EXPECT_EQ(e.stateVerdict, EncoderVerdict::Go);
    }
    if (std::string(r.name) == "swapped") {
      EXPECT_EQ(e.direction, EncoderDirection::BLeads);
    }
  }
}

TEST(EncoderSettings, LimitTexts) {
  EXPECT_EQ(limitPairProblem("Phase limits", "80", "100"), "");
  EXPECT_EQ(limitPairProblem("Phase limits", " -100 ", "-80"), "");
  EXPECT_EQ(limitPairProblem("Phase limits", "100", "80"),
            "Phase limits: the lower limit is above the upper limit.");
  EXPECT_EQ(limitPairProblem("State limits", "", "30"), "State limits: not a number.");
  for (const char* bad : {"0", "-4", "2.5", "x", "1e10"})
    EXPECT_EQ(pprProblem(bad), "PPR: not a whole number from 1.") << bad;
  EXPECT_EQ(pprProblem(" 1000 "), "");
  const EncoderLimits l = encoderLimits(EncoderSettings{});
  ASSERT_TRUE(l.phase && l.state);
  EXPECT_EQ(l.phase->low, 80);
  EXPECT_EQ(l.state->high, 30);
  EXPECT_FALSE(l.ppr);
  EXPECT_EQ(l.problem, "");
}

}  // namespace
}  // namespace pm::core
