// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/result_display.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "results/grid_layout.h"

namespace pm::results {
namespace {

// Fills a model and its settings by hand, lets Disp_Result draw them into a laid-out result grid,
// and reads the cells back as text. Other checks ask the noMeasurement functions why a channel
// shows dashes. The model is a single static object that outlives the tests, so SetUp has to clear
// its results and setup before each one, while settings and grid belong to the fixture object.
// Marker texts placed in the grid beforehand tell cells that were rewritten from cells left alone.
core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

// Keeps each visibility change in the order it arrives, so a test can compare the whole sequence.
struct VisibilityLog : GridListener {
  std::vector<bool> changes;
  void visibilityChanged(bool v) override { changes.push_back(v); }
};

class DispResultTest : public ::testing::Test {
 protected:
  // Also called directly inside a test to start over with a clean model and a new grid. It does
  // not reset s, so settings made before such a call stay in force.
  void SetUp() override {
    m.ChResult = {};
    m.setup = {};
    m.setup.ChannelCount = 4;
    m.setup.Points = 5000;
    for (int ch = 0; ch < 4; ++ch) m.setup.ChDisplay[ch] = "ON";
    g = makeResultGrid();
    LayoutResultGrid(*g, bases, s);
    // Leftovers of an earlier display and of typed limits, to see what gets rewritten.
    for (int ch = 0; ch < 4; ++ch)
      for (int32_t c = 3; c < 15; ++c) {
        // Each channel owns two grid rows: "old" marks the first and "second" the one below, so a
        // failed check shows which row a leftover came from.
        g->setText(resultRow(ch), c, "old");
        g->setText(resultRow(ch) + 1, c, "second");
      }
  }

  // Columns 3 to 7 of a channel's first row: minimum, maximum, mean, sigma and count.
  std::vector<std::string> values(int ch) const {
    std::vector<std::string> out;
    for (int32_t c = 3; c <= 7; ++c) out.push_back(g->text(resultRow(ch), c));
    return out;
  }

  // Fills one kind of record only; the channel's other kinds and the limits in the same record
  // keep their values.
  void setStats(int ch, int kind, double mn, double mx, double mean, double sigma, int32_t n) {
    core::ChannelResult& r = m.ChResult[ch][kind];
    r.MinValue = mn;
    r.MaxValue = mx;
    r.MeanValue = mean;
    r.SigmaValue = sigma;
    r.TotalCount = n;
  }

  core::Model& m = sharedModel();
  core::Settings s;
  GridBases bases;
  std::unique_ptr<Grid> g;
  // Blank cells stand for a channel that has no values to show (gate, unknown type, beyond
  // ChannelCount); dashes stand for one that is hidden or found no cycle.
  const std::vector<std::string> none = {"", "", "", "", ""};
  const std::vector<std::string> dashes = {"—", "—", "—", "—", "—"};
};

TEST_F(DispResultTest, ShownChannelsGetPrefixedValuesWithTheirTypesUnits) {
  s.ch[0].InputSignal = "Period";
  s.ch[1].InputSignal = "P.W.(%)";
  s.ch[2].InputSignal = "Freq.";
  s.ch[3].InputSignal = "Ample";
  s.ch[0].SigName = "A";
  setStats(0, core::kTime, 0.0012345, 0.5, 0.25, 5e-8, 1234);
  setStats(1, core::kTime, 95.5, 104.25, 0.25, 0.0625, 17);  // extremes in % of the mean
  // 12345.67 is cut to five significant digits, "12.346k", and a sigma of exactly 1 is shown as
  // "1000m", not "1".
  setStats(2, core::kFrequency, 1000, 12345.67, 2.5e7, 1, 3);
  // Both 0 and the tiny 1e-31 come out as "0.0" without a prefix.
  setStats(3, core::kAmplitude, 0, 1e-31, 123.4567, 0.001, 1);
  // A decoy: if the display read the time record for "Ample", nines would appear in channel 4.
  setStats(3, core::kTime, 9, 9, 9, 9, 9);  // not the kind of channel 4's type

  EXPECT_EQ(Disp_Result(*g, m, s), "Wave Length=5000");

  EXPECT_EQ(values(0),
            (std::vector<std::string>{"1.2345m s", "500m s", "250m s", "50.000n s", "1234"}));
  EXPECT_EQ(values(1),
            (std::vector<std::string>{"95.5 %", "104.25 %", "250m s", "62.5m s", "17"}));
  EXPECT_EQ(values(2),
            (std::vector<std::string>{"1000 Hz", "12.346k Hz", "25M Hz", "1000m Hz", "3"}));
  EXPECT_EQ(values(3),
            (std::vector<std::string>{"0.0 V", "0.0 V", "123.46 V", "1000.0u V", "1"}));
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t r = resultRow(ch);
    EXPECT_EQ(g->text(r, 10), "") << ch;
    EXPECT_EQ(g->text(r, 11), "") << ch;
    EXPECT_EQ(g->text(r, 12), "old") << ch;    // columns past 11 are not written
    EXPECT_EQ(g->text(r + 1, 7), "second") << ch;  // the second row's values stay
  }
  EXPECT_EQ(g->text(2, 1), "A");
  EXPECT_EQ(g->text(4, 2), "P.W.(%)");
  EXPECT_EQ(g->text(8, 2), "Ample");
  EXPECT_EQ(g->text(3, 1), "");
  EXPECT_EQ(g->text(2, 0), "1");  // column 0 is left as laid out
}

TEST_F(DispResultTest, HiddenChannelsShowDashesAndKeepTheirColourCell) {
  // Three separate ways to hide a channel: trace off, a display text other than "ON", and the
  // DispOff setting. Channel 4 stays shown for comparison.
  m.setup.ChDisplay[0] = "OFF";
  m.setup.ChDisplay[1] = "on";  // only "ON" counts
  s.ch[2].DispOff = true;
  for (int ch = 0; ch < 4; ++ch) {
    setStats(ch, core::kTime, 1, 2, 3, 4, 5);
    // 42 is an arbitrary colour that must survive on hidden channels; the shown channel's cell is
    // repainted to 65280.
    g->setBackColor(resultRow(ch), 1, 42);
  }
  Disp_Result(*g, m, s);
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t r = resultRow(ch);
    EXPECT_EQ(values(ch), dashes) << ch;
    EXPECT_EQ(g->text(r, 8), "") << ch;
    // Hidden channels are cleared up to the last column, whereas a shown channel keeps its text
    // from column 12 on.
    EXPECT_EQ(g->text(r, 14), "") << ch;
    EXPECT_EQ(g->text(r, 1), "") << ch;
    EXPECT_EQ(g->text(r, 2), "") << ch;
    EXPECT_EQ(g->backColor(r, 1), 42) << ch;
  }
  EXPECT_EQ(values(3), (std::vector<std::string>{"1000m s", "2 s", "3 s", "4 s", "5"}));
  EXPECT_EQ(g->backColor(resultRow(3), 1), 65280);
}

// A channel without a measurement: dashes instead of "0.0 s ... 0", and the reason for the
// status, which depends on where the wave set came from.
TEST_F(DispResultTest, ChannelsWithoutAMeasurementSayWhy) {
  struct Case {
    const char* name;
    const char* display;
    bool off;
    int32_t count;
    bool fromInstrument;
    NoMeasurement why;
    const char* text;
  };
  // The order of precedence shows in the rows: DispOff wins over a trace that is off, and only for
  // the latter does the source of the wave set choose between "display off" and "not transferred".
  const Case cases[] = {
      {"measured", "ON", false, 7, true, NoMeasurement::None, ""},
      {"OFF box", "ON", true, 7, true, NoMeasurement::Off, "channel 2 is OFF"},
      {"OFF box and trace off", "OFF", true, 7, false, NoMeasurement::Off, "channel 2 is OFF"},
      {"trace off, file", "OFF", false, 7, false, NoMeasurement::DisplayOff,
       "channel 2: display off"},
      {"trace off, instrument", "OFF", false, 7, true, NoMeasurement::NotTransferred,
       "channel 2 was not transferred"},
      {"no cycle", "ON", false, 0, true, NoMeasurement::NoCycle, "channel 2: no cycle found"},
  };
  for (const Case& c : cases) {
    SetUp();
    s.ch[1].InputSignal = "Duty";
    m.setup.ChDisplay[1] = c.display;
    s.ch[1].DispOff = c.off;
    // The other channels get five cycles each, so the note can only ever name channel 2.
    for (int ch = 0; ch < 4; ++ch) setStats(ch, core::kTime, 1, 2, 3, 4, 5);
    setStats(1, core::kDuty, 0, 0, 0, 0, c.count);
    EXPECT_EQ(noMeasurement(m, s, 1, c.fromInstrument), c.why) << c.name;
    EXPECT_EQ(noMeasurementText(1, c.why), c.text) << c.name;
    EXPECT_EQ(noMeasurementNote(m, s, c.fromInstrument),
              c.why == NoMeasurement::None ? std::string()
                                           : "No measurement: " + std::string(c.text) + ".")
        << c.name;
    Disp_Result(*g, m, s);
    if (c.why == NoMeasurement::None)
      EXPECT_EQ(values(1)[4], "7") << c.name;
    else
      EXPECT_EQ(values(1), dashes) << c.name;
    EXPECT_EQ(values(0)[4], "5") << c.name;
  }
  // Several at once, in channel order; a gate and a channel the instrument lacks are not listed.
  SetUp();
  // After the reset channel 2 has a count of 0 and is listed as having no cycle; channel 3 lies
  // beyond the count of 2.
  m.setup.ChannelCount = 2;
  s.ch[0].DispOff = true;
  s.ch[3].InputSignal = "Gate";
  EXPECT_EQ(noMeasurementNote(m, s, true),
            "No measurement: channel 1 is OFF; channel 2: no cycle found.");
}

TEST_F(DispResultTest, TwoChannelWaveSetNeverShowsChannelsThreeAndFour) {
  m.setup.ChannelCount = 2;
  for (int ch = 0; ch < 4; ++ch) setStats(ch, core::kTime, 1, 2, 3, 4, 5);
  Disp_Result(*g, m, s);
  EXPECT_EQ(values(1)[4], "5");
  for (int ch : {2, 3}) {
    // Blank, not dashes: the "old" markers are removed even though these channels do not exist in
    // the wave set.
    EXPECT_EQ(values(ch), none) << ch;
    EXPECT_EQ(g->text(resultRow(ch), 1), "") << ch;
    EXPECT_EQ(g->text(resultRow(ch), 2), "") << ch;
  }
}

TEST_F(DispResultTest, GateAndUnknownTypesShowNameAndTypeWithoutValues) {
  s.ch[3].InputSignal = "Gate";
  s.ch[3].SigName = "Z";
  s.ch[0].InputSignal = "Gate";  // not in the list of channels 1 to 3
  s.ch[1].InputSignal = "Bogus";
  for (int ch = 0; ch < 4; ++ch) setStats(ch, core::kTime, 1, 2, 3, 4, 5);
  Disp_Result(*g, m, s);
  for (int ch : {0, 1, 3}) {
    EXPECT_EQ(values(ch), none) << ch;
    EXPECT_EQ(g->text(resultRow(ch), 14), "") << ch;
  }
  EXPECT_EQ(g->text(8, 1), "Z");
  EXPECT_EQ(g->text(8, 2), "Gate");
  EXPECT_EQ(g->text(4, 2), "Bogus");
  EXPECT_EQ(values(2)[0], "1000m s");
}

// Columns 8 and 9 show the limits in force after every display, whatever was typed there:
// amplitude limits (mV x V Rate) in a channel's first row, duty limits (%) in its second.
TEST_F(DispResultTest, LimitColumnsShowTheLimitsInForce) {
  s.ch[3].InputSignal = "Gate";
  s.ch[2].DispOff = true;
  for (int ch = 0; ch < 4; ++ch) {
    m.ChResult[ch][core::kAmplitude].LowerLimit = 400.0f + static_cast<float>(ch);
    m.ChResult[ch][core::kAmplitude].UpperLimit = 600.5f;
    m.ChResult[ch][core::kDuty].LowerLimit = 40.0f;
    // Gives 0 for channel 1 and 1e-5 for channel 2, covering the plain zero and the exponent form
    // "1E-05".
    m.ChResult[ch][core::kDuty].UpperLimit = 1e-5f * static_cast<float>(ch);
  }
  m.ChResult[1][core::kAmplitude].UpperLimit = std::numeric_limits<float>::infinity();
  // No statistics are set here, so every count is 0; channels 1 and 2 still show their limits,
  // which therefore do not depend on cycles having been found.
  Disp_Result(*g, m, s);
  auto limits = [&](int ch, int k) {
    return std::vector<std::string>{g->text(resultRow(ch) + k, 8), g->text(resultRow(ch) + k, 9)};
  };
  EXPECT_EQ(limits(0, 0), (std::vector<std::string>{"400", "600.5"}));
  EXPECT_EQ(limits(0, 1), (std::vector<std::string>{"40", "0"}));
  EXPECT_EQ(limits(1, 0), (std::vector<std::string>{"401", "inf"}));
  EXPECT_EQ(limits(1, 1), (std::vector<std::string>{"40", "1E-05"}));
  // A hidden channel and a gate have no cycles to check: no limits shown.
  for (int ch : {2, 3})
    for (int k : {0, 1}) EXPECT_EQ(limits(ch, k), (std::vector<std::string>{"", ""})) << ch;
  // A second display after a limit change shows the new value.
  m.ChResult[0][core::kDuty].UpperLimit = 60.0f;
  Disp_Result(*g, m, s);
  EXPECT_EQ(limits(0, 1), (std::vector<std::string>{"40", "60"}));
}

TEST_F(DispResultTest, RewritesWhileHiddenAndGivesTheSamePictureTwice) {
  VisibilityLog log;
  g->setListener(&log);
  setStats(0, core::kTime, 1, 2, 3, 4, 5);
  Disp_Result(*g, m, s);
  const std::string first = g->rangeText(0, 0, 9, 14);
  Disp_Result(*g, m, s);
  EXPECT_EQ(g->rangeText(0, 0, 9, 14), first);
  // Each display hides the grid once and shows it once, giving one false, true pair per call.
  EXPECT_EQ(log.changes, (std::vector<bool>{false, true, false, true}));
  // The log is a local while the grid lives on in the fixture, so it is detached before it goes
  // out of scope.
  g->setListener(nullptr);
}

}  // namespace
}  // namespace pm::results
