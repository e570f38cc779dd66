// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/cycle_values.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/cycle_scan.h"
#include "core/number_text.h"
#include "results/cycle_csv.h"
#include "results/limit_check.h"

namespace pm::results {
namespace {

// Fills a model with random cycles, lets the analysis compute their statistics, and checks that
// the values collected for the statistics window agree with those statistics and with the limit
// check. The same cycles then pass through the repetition log, the CSV rows and the CSV file. The
// tests share one model, created on first use and never deleted, so what one test leaves in it is
// visible to the next. Voltage rates have to be set before the cycles are loaded, because the
// statistics are computed during loading.
core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

using core::SignalType;

// A model with n random cycles on channel ch, their statistics computed by the analysis for
// type t: periods of 990 .. 1010 samples, pulse widths of 480 .. 520, amplitudes around 2 V.
class CycleValuesTest : public ::testing::Test {
 protected:
  // The model outlives the test, so results and limits from an earlier one must go. The settings
  // are a member and start fresh with each test.
  void SetUp() override {
    m.ChResult = {};
    m.setup.Delta = 1e-6f;
    m.setup.ChannelCount = 4;
    for (int c = 0; c < 4; ++c) m.setup.ChDisplay[c] = "ON";
  }

  void load(SignalType t, int32_t n, unsigned seed = 1) {
    // A fixed seed gives the same cycles on each run; another seed gives another set.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> period(990, 1010), width(480, 520);
    std::normal_distribution<double> volts(2.0, 0.05);
    int32_t edge = 0;
    // Writes n + 1 records, while the statistics below are told of n.
    for (int32_t k = 0; k <= n; ++k) {
      core::CycleRecord& c = m.CycleData(ch, k);
      c.PeriodLen = period(rng);
      c.PulseWidth = width(rng);
      c.Duty = c.PulseWidth * 100 / c.PeriodLen;
      c.MaxV = volts(rng);
      c.MinV = volts(rng) - 2.0;
      c.Ample = c.MaxV - c.MinV;
      c.Rms = c.MaxV * 0.7;
      c.Freq = 1.0 / (1e-6 * c.PeriodLen);
      // Edges are absolute sample positions. With periods of 1000 and widths of 500, the first
      // cycle has its edge at 500 and the second at 1500.
      c.MidEdge = edge + static_cast<int32_t>(c.PulseWidth);
      // The offset of 3 samples keeps the two edges distinct, so a test can tell which one was
      // used.
      c.PulseEdge = c.MidEdge + 3;
      edge += static_cast<int32_t>(c.PeriodLen);
    }
    // The collector finds the type through this text, so it must name the type the statistics are
    // computed for.
    s.ch[ch].InputSignal = std::string(core::kSignalTypeTexts[static_cast<size_t>(t)]);
    core::ComputeStatistics(m, ch, n, core::ChannelParams{t, static_cast<float>(core::readLenient(s.ch[ch].VRate)), n});
  }

  core::Model& m = sharedModel();
  core::Settings s;
  const int ch = 2;
};

// The values are the quantity the statistics are taken of: for every type their extremes are
// the result grid's Min and Max exactly, and their mean is its Mean.
TEST_F(CycleValuesTest, ExtremesAndMeanAreTheStatisticsOfEveryType) {
  // Set before loading, so that the statistics and the collected values are scaled by the same
  // rate.
  s.ch[ch].VRate = "10";
  const struct {
    SignalType t;
    const char* unit;
  } cases[] = {{SignalType::PulseWidthPercent, "%"}, {SignalType::Period, "s"},
               {SignalType::Duty, "%"},              {SignalType::Ample, "V"},
               {SignalType::PulseWidth, "s"},        {SignalType::Freq, "Hz"},
               {SignalType::Rms, "V"},               {SignalType::Max, "V"},
               {SignalType::Min, "V"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(core::kSignalTypeTexts[static_cast<size_t>(c.t)]);
    load(c.t, 3000);
    CycleSeries cs;
    collectCycles(m, s, ch, cs);
    ASSERT_EQ(cs.count(), 3000);
    EXPECT_EQ(cs.unit, c.unit);
    EXPECT_EQ(cs.note, "");
    // "P.W.(%)" divides by the mean as this side sums it: equal up to the last bit.
    const auto [lo, hi] = std::minmax_element(cs.values.begin(), cs.values.end());
    // Zero demands exact equality; only the type divided by a separately summed mean gets a
    // margin.
    const double tolerance = c.t == SignalType::PulseWidthPercent ? 1e-12 * cs.max : 0;
    EXPECT_NEAR(*lo, cs.min, tolerance);
    EXPECT_NEAR(*hi, cs.max, tolerance);
    const core::ChannelResult& r = m.ChResult[ch][core::resultKind(c.t)];
    EXPECT_EQ(cs.min, r.MinValue);
    EXPECT_EQ(cs.max, r.MaxValue);
    double sum = 0;
    for (double v : cs.values) sum += v;
    // The float32 types sum in float32, as the analysis does.
    EXPECT_NEAR(sum / 3000, cs.mean, std::fabs(cs.mean) * 1e-4);
    for (int32_t k = 0; k < cs.count(); ++k)
      ASSERT_FLOAT_EQ(cs.plotValues[static_cast<size_t>(k)], static_cast<float>(cs.values[static_cast<size_t>(k)]));
    // Pulse-width records carry their pulse's own falling edge.
    const bool pulse = core::isPulseWidthType(c.t);
    // One cycle is enough here, since the two edges differ by 3 samples in each record.
    EXPECT_EQ(cs.edges[10], pulse ? m.CycleData(ch, 10).PulseEdge : m.CycleData(ch, 10).MidEdge);
    EXPECT_FALSE(cs.limits);
  }
  // The voltage rate scales the voltage types only.
  load(SignalType::Ample, 10);
  CycleSeries a;
  collectCycles(m, s, ch, a);
  // The records stay unscaled and the rate enters while collecting: an amplitude of 2 V is given
  // as 20 V.
  EXPECT_FLOAT_EQ(static_cast<float>(a.values[0]), static_cast<float>(10 * m.CycleData(ch, 0).Ample));
}

TEST_F(CycleValuesTest, SampleCountTypesDeclareTheirResolution) {
  load(SignalType::Period, 100);
  CycleSeries p;
  collectCycles(m, s, ch, p);
  // The model holds the sample interval as a float, so the expected value passes through float
  // too; the double 1e-6 is a slightly different number.
  EXPECT_DOUBLE_EQ(p.resolution, static_cast<double>(1e-6f));
  EXPECT_FALSE(p.singlePrecision);
  EXPECT_DOUBLE_EQ(p.timeOf(3), m.CycleData(ch, 3).MidEdge * static_cast<double>(1e-6f));
  load(SignalType::PulseWidthPercent, 100);
  collectCycles(m, s, ch, p);
  // One sample expressed as a percentage of the mean width. With a mean of 500 µs and samples of 1
  // µs the resolution is 0.2 %, and 0.2 × 500 / 1 gives 100.
  EXPECT_NEAR(p.resolution * m.ChResult[ch][core::kTime].MeanValue / 1e-6f, 100, 1e-9);
  EXPECT_DOUBLE_EQ(p.mean, 100);
  load(SignalType::Duty, 100);
  collectCycles(m, s, ch, p);
  // Duty is a ratio of two sample counts with no fixed step, so it declares no resolution and is
  // marked as single precision instead.
  EXPECT_EQ(p.resolution, 0);
  EXPECT_TRUE(p.singlePrecision);
}

// A cycle is out of limits exactly when the limit check counts it; amplitude limits (mV x
// VRate) are shown in volts.
TEST_F(CycleValuesTest, OutOfLimitsIsWhatTheLimitCheckCounts) {
  for (const char* vrate : {"1", "10"}) {
    SCOPED_TRACE(vrate);
    s.ch[ch].VRate = vrate;
    const double rate = core::readLenient(vrate);
    load(SignalType::Ample, 2000, 5);
    // At rate 1 the limits are 1960 and 2040 mV, shown as 1.96 and 2.04 V; at rate 10 they become
    // 19.6 and 20.4 V, so the same cycles fall outside.
    m.ChResult[ch][core::kAmplitude].LowerLimit = static_cast<float>(1960 * rate);
    m.ChResult[ch][core::kAmplitude].UpperLimit = static_cast<float>(2040 * rate);
    CycleSeries cs;
    collectCycles(m, s, ch, cs);
    ASSERT_TRUE(cs.limits);
    // Goes through float before the division, because the limit itself is stored as a float.
    EXPECT_DOUBLE_EQ(cs.limits->lower, static_cast<float>(1960 * rate) / 1000.0);
    CheckLimits(ch, core::kAmplitude, m, s);
    const int16_t ng = m.ChResult[ch][core::kAmplitude].NgCount;
    // Without a single bad cycle the comparison below would pass without testing anything. The
    // amplitudes spread by about 0.07 V around 2 V, so a band of ±0.04 V leaves many outside.
    ASSERT_GT(ng, 0);
    // Collected in cycle order and compared position by position, so the marks must name the same
    // cycles in the same order, not just be equal in number.
    std::vector<int32_t> flagged;
    for (int32_t k = 0; k < cs.count(); ++k)
      if (cs.outOfLimits[static_cast<size_t>(k)]) flagged.push_back(m.CycleData(ch, k).MidEdge);
    ASSERT_EQ(static_cast<int>(flagged.size()), ng);
    for (int i = 0; i < ng; ++i) EXPECT_EQ(flagged[static_cast<size_t>(i)], m.CycleMark(ch, i).Mark0);
  }
  // Duty limits in percent; no limits while both are 0; a voltage rate the check cannot read
  // leaves the amplitude without limits, as the check itself does.
  load(SignalType::Duty, 500);
  m.ChResult[ch][core::kDuty].LowerLimit = 49;
  m.ChResult[ch][core::kDuty].UpperLimit = 51;
  CycleSeries d;
  collectCycles(m, s, ch, d);
  ASSERT_TRUE(d.limits);
  EXPECT_EQ(*d.limits, (CycleLimits{49, 51}));
  load(SignalType::Ample, 500);
  m.ChResult[ch][core::kAmplitude].LowerLimit = 0;
  m.ChResult[ch][core::kAmplitude].UpperLimit = 0;
  collectCycles(m, s, ch, d);
  EXPECT_FALSE(d.limits);
  EXPECT_EQ(std::count(d.outOfLimits.begin(), d.outOfLimits.end(), 1), 0);
  // A limit other than 0 would normally switch the limits on, so the unreadable rate alone is what
  // removes them.
  m.ChResult[ch][core::kAmplitude].UpperLimit = 3000;
  s.ch[ch].VRate = "x";
  collectCycles(m, s, ch, d);
  EXPECT_FALSE(d.limits);
}

TEST_F(CycleValuesTest, ChannelsWithoutValuesSayWhy) {
  load(SignalType::Period, 10);
  CycleSeries cs;
  // Each case spoils one thing in an otherwise good channel and names the note expected for it.
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* note;
  } cases[] = {
      {"OFF ticked", [&] { s.ch[ch].DispOff = true; }, kNoteNotShown},
      {"off on the DSO", [&] { m.setup.ChDisplay[ch] = "OFF"; }, kNoteNotShown},
      {"unknown type", [&] { s.ch[ch].InputSignal = "Speed"; }, kNoteUnknownType},
      {"no cycle", [&] { core::ComputeStatistics(m, ch, 0, {}); m.ChResult[ch][core::kTime].CycleCount = 0; }, kNoteNoCycle},
  };
  for (const auto& c : cases) {
    // Loading restores the type text and the statistics, and the next two lines undo the display
    // switches, so no case inherits the damage of the one before.
    load(SignalType::Period, 10);
    s.ch[ch].DispOff = false;
    m.setup.ChDisplay[ch] = "ON";
    c.set();
    collectCycles(m, s, ch, cs);
    EXPECT_EQ(cs.count(), 0) << c.what;
    EXPECT_EQ(cs.note, c.note) << c.what;
  }
  core::Settings g;
  g.ch[3].InputSignal = "Gate";
  collectCycles(m, g, 3, cs);
  EXPECT_EQ(cs.note, kNoteGate);
  RepetitionLog log;
  // The source has not been told of an analysis yet. It must say so although the model still holds
  // cycles from the cases above.
  ModelCycleSource src(m, log);
  EXPECT_FALSE(src.available());
  src.cycles(ch, cs);
  EXPECT_EQ(cs.note, kNoteNotAnalysed);
}

TEST_F(CycleValuesTest, RepetitionLogKeepsOnePointPerRepetition) {
  RepetitionLog log;
  for (int32_t n = 1; n <= 3; ++n) {
    // The repeat number doubles as the seed, so the three points come from different cycles.
    load(SignalType::Period, 100, static_cast<unsigned>(n));
    log.add(n, m, s);
  }
  // The reference is kept across the restart below, so the log has to reuse its series object for
  // the channel.
  const RepetitionSeries& r = log.channel(ch);
  EXPECT_EQ(r.unit, "s");
  ASSERT_EQ(r.points.size(), 3u);
  EXPECT_EQ(r.points[2].repeat, 3);
  EXPECT_EQ(r.points[2].mean, m.ChResult[ch][core::kTime].MeanValue);
  EXPECT_EQ(r.points[2].min, m.ChResult[ch][core::kTime].MinValue);
  EXPECT_EQ(r.points[2].max, m.ChResult[ch][core::kTime].MaxValue);
  // A new run starts afresh; "P.W.(%)" keeps its extremes in percent and its mean at 100.
  load(SignalType::PulseWidthPercent, 100);
  log.add(1, m, s);
  ASSERT_EQ(r.points.size(), 1u);
  EXPECT_EQ(r.unit, "%");
  // The mean is fixed at 100 for this type instead of being taken from the analysis result, while
  // the extremes are.
  EXPECT_EQ(r.points[0].mean, 100);
  EXPECT_EQ(r.points[0].max, m.ChResult[ch][core::kTime].MaxValue);
}

TEST_F(CycleValuesTest, CsvRowsPerCycle) {
  s.ch[ch].VRate = "1";
  load(SignalType::Duty, 3);
  m.ChResult[ch][core::kDuty].LowerLimit = 1;
  // The upper limit is the second cycle's own duty, rounded to float, which puts that cycle right
  // at the limit.
  m.ChResult[ch][core::kDuty].UpperLimit = static_cast<float>(m.CycleData(ch, 1).Duty);
  CycleSeries cs;
  collectCycles(m, s, ch, cs);
  const std::string rows = cycleCsvRows(cs);
  std::vector<std::string> lines;
  // Takes only text that ends in a newline, so a last row without one would be missing from the
  // count.
  for (size_t a = 0, b; (b = rows.find('\n', a)) != std::string::npos; a = b + 1)
    lines.push_back(rows.substr(a, b - a));
  ASSERT_EQ(lines.size(), 3u);
  const core::CycleRecord& c1 = m.CycleData(ch, 1);
  // Channel and cycle are counted from 1, so channel index 2 and cycle index 1 read "3,2". After
  // them come the edge in samples, the edge in seconds, the value, the unit and the out-of-limits
  // flag.
  const std::string expected =
      "3,2," + std::to_string(c1.MidEdge) + "," + core::generalText(c1.MidEdge * static_cast<double>(1e-6f)) +
      "," + core::generalText(static_cast<float>(c1.Duty)) + ",%," + (cs.outOfLimits[1] ? "1" : "0");
  EXPECT_EQ(lines[1], expected);
  // Six commas separate the seven fields.
  for (const std::string& l : lines) EXPECT_EQ(std::count(l.begin(), l.end(), ','), 6) << l;
  EXPECT_EQ(cycleCsvRows(CycleSeries{}), "");
}

// The file appears whole at commit, replacing an older one; a run that ends without commit
// leaves neither the file nor its temporary beside it.
TEST_F(CycleValuesTest, CsvFileIsReplacedWholeOrNotAtAll) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("pm_cycle_csv_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "cycles.csv").string();
  {
    std::ofstream old(path);
    old << "old\n";
  }
  load(SignalType::Period, 5);
  RepetitionLog log;
  ModelCycleSource src(m, log);
  // Makes the loaded cycles available; before this call the source offers none.
  src.analysed(s);
  {
    CycleCsvFile f;
    ASSERT_TRUE(f.open(path));
    ASSERT_TRUE(f.append(src));
  }
  // Opens the file anew on each call, so it sees what is on disk at that moment.
  const auto read = [&] {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(), "old\n");
  // The one entry is the old file itself, so the abandoned temporary is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  {
    CycleCsvFile f;
    ASSERT_TRUE(f.open(path));
    ASSERT_TRUE(f.append(src));
    ASSERT_TRUE(f.commit()) << f.error();
  }
  const std::string text = read();
  EXPECT_EQ(text.rfind(std::string(kCycleCsvHeader) + "\n", 0), 0u);
  // One header and 5 cycles. The other three channels are switched on as well but have no cycles
  // and add no rows.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
  CycleCsvFile missing;
  EXPECT_FALSE(missing.open((dir / "no" / "such.csv").string()));
  EXPECT_NE(missing.error(), "");
  // A commit after a failed open has to fail too, so a caller that checks only the commit still
  // learns of it.
  EXPECT_FALSE(missing.commit());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pm::results
