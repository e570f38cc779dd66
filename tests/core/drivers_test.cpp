// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/drivers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core_fixture.h"

namespace pm::core {
namespace {

using testing::sharedModel;

struct RecordingOutput : AnalysisOutput {
  std::vector<std::string> statuses;
  int gateMessages = 0, searchResets = 0, repaints = 0, saves = 0;
  void status(const std::string& t) override { statuses.push_back(t); }
  void gateMessage() override { ++gateMessages; }
  void resetSearchBars() override { ++searchResets; }
  void repaint() override { ++repaints; }
  void saveTestResults() override { ++saves; }
};

// Four channels: square waves of periods 100, 200, 400 samples (0..5 V), channel 4 a gate that is
// high from 2000 to 5999 in a record of 10000. Codes follow the volts at 1 V/div.
void loadSet(Model& m, float ch2Swing = 5.0f) {
  const int32_t n = 10000;
  const int periods[3] = {100, 200, 400};
  for (int ch = 0; ch < 4; ++ch) {
    for (int32_t i = 0; i < n; ++i) {
      float v;
      if (ch < 3)
        v = (i % periods[ch]) < periods[ch] / 2 ? 0.0f : (ch == 1 ? ch2Swing : 5.0f);
      else
        v = (i >= 2000 && i < 6000) ? 5.0f : 0.0f;
      m.ChWave(ch)[i] = v;
      m.ChRaw(ch)[i] = static_cast<int16_t>(v * 8192 / 2);  // 2 V/div
    }
    m.setup.VoltPerDiv[ch] = 2.0f;
    m.setup.ChOffset[ch] = 0.0f;
    m.setup.ChDisplay[ch] = "ON";
  }
  m.WavePoints = n;
  m.setup.Points = n;
  m.setup.Delta = 1e-6f;
  m.setup.ChannelCount = 4;
  m.setup.SmoothCount = 3;
  m.setup.RejectRangeSet = false;
}

DriverContext fileCtx() { return {"FILE", true}; }
DriverContext dsoCtx() { return {"DSO", true}; }

TEST(Drivers, FileAnalysisMeasuresEveryChannelOverTheGate) {
  Model& m = sharedModel();
  loadSet(m);
  Settings s;
  s.ch[3].InputSignal = "Gate";
  RecordingOutput out;
  ASSERT_EQ(RunAnalysis(Driver::FileAnalysis, m, s, fileCtx(), out), DriverResult::Ran);
  EXPECT_EQ(m.window().WinStart, 1999);
  EXPECT_EQ(m.window().WinEnd, 6000);
  EXPECT_EQ(m.window().AnaStart, 1999);
  EXPECT_EQ(m.window().AnaEnd, 6000);
  const int32_t expected[3] = {39, 19, 9};
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(m.ChResult[ch][kTime].TotalCount, expected[ch]) << ch;
    EXPECT_DOUBLE_EQ(m.ChResult[ch][kTime].MeanValue,
                     static_cast<double>(1e-6f) * (100 << ch)) << ch;
  }
  EXPECT_EQ(m.ChResult[3][kTime].TotalCount, 0);
  EXPECT_EQ(m.ChResult[3][0].TopLevel, 0);
  EXPECT_EQ(out.statuses, std::vector<std::string>{"Completed Analysis."});
  EXPECT_EQ(out.saves, 1);
  EXPECT_EQ(out.searchResets, 1);
  EXPECT_EQ(out.repaints, 1);
}

TEST(Drivers, WhichChannelsTakePart) {
  Model& m = sharedModel();
  struct Case {
    const char* name;
    Driver d;
    bool ch2Off;
    std::string ch2Display;
    bool analysed;
  };
  const Case cases[] = {
      {"OFF box, file", Driver::FileAnalysis, true, "ON", false},
      {"OFF box, acquisition", Driver::AnalysisCommon, true, "ON", false},
      // not transferred: its tables hold an earlier acquisition's samples
      {"trace off, acquisition", Driver::AnalysisCommon, false, "OFF", false},
      {"trace off, file", Driver::FileAnalysis, false, "OFF", false},
      {"trace off, limit edit", Driver::CommAnaProcess, false, "OFF", false},
      {"trace off, re-analysis", Driver::ReAnalysis, false, "OFF", false},
  };
  for (const auto& c : cases) {
    loadSet(m);
    Settings s;
    RecordingOutput out;
    // results of an earlier run must not survive a run that does not analyse the channel
    RunAnalysis(Driver::FileAnalysis, m, s, fileCtx(), out);
    ASSERT_GT(m.ChResult[1][kTime].TotalCount, 0);
    s.ch[1].DispOff = c.ch2Off;
    m.setup.ChDisplay[1] = c.ch2Display;
    RunAnalysis(c.d, m, s, c.d == Driver::FileAnalysis ? fileCtx() : dsoCtx(), out);
    EXPECT_EQ(m.ChResult[1][kTime].TotalCount > 0, c.analysed) << c.name;
    if (!c.analysed) {
      EXPECT_EQ(m.ChResult[1][kTime].MeanValue, 0) << c.name;
      EXPECT_FALSE(m.ChResult[1][0].NoCycle) << c.name;
    }
  }
}

TEST(Drivers, TwoChannelSetIgnoresStaleChannels) {
  Model& m = sharedModel();
  loadSet(m);
  m.setup.ChannelCount = 2;
  Settings s;
  s.ch[3].InputSignal = "Gate";
  RecordingOutput out;
  RunAnalysis(Driver::AnalysisCommon, m, s, dsoCtx(), out);
  EXPECT_EQ(m.window().WinStart, 0);  // channel 4 of a 2-channel set is no gate
  EXPECT_EQ(m.ChResult[2][kTime].TotalCount, 0);
  EXPECT_GT(m.ChResult[0][kTime].TotalCount, 0);
}

TEST(Drivers, GateHandlingPerDriver) {
  Model& m = sharedModel();
  Settings s;
  s.ch[3].InputSignal = "Gate";
  s.ch[3].DispOff = true;
  RecordingOutput out;
  loadSet(m);
  RunAnalysis(Driver::AnalysisCommon, m, s, dsoCtx(), out);
  EXPECT_EQ(m.window().WinStart, 0);  // gate switched off: whole record
  EXPECT_EQ(m.window().WinEnd, 9999);
  RunAnalysis(Driver::FileAnalysis, m, s, fileCtx(), out);
  EXPECT_EQ(m.window().WinStart, 1999);  // the file path does not look at the OFF box
  // A gate swing of at most a third of a division: message (acquisition only), whole record.
  s.ch[3].DispOff = false;
  for (int32_t i = 0; i < m.WavePoints; ++i) m.ChRaw(3)[i] /= 10;  // 0.5 V at 2 V/div
  RunAnalysis(Driver::AnalysisCommon, m, s, dsoCtx(), out);
  EXPECT_EQ(out.gateMessages, 1);
  EXPECT_EQ(m.window().WinStart, 0);
  RunAnalysis(Driver::CommAnaProcess, m, s, dsoCtx(), out);
  EXPECT_EQ(out.gateMessages, 1);
  EXPECT_EQ(m.window().WinEnd, 9999);
}

TEST(Drivers, GateTraceTheInstrumentDidNotSendIsNotSearched) {
  Model& m = sharedModel();
  Settings s;
  s.ch[3].InputSignal = "Gate";
  RecordingOutput out;
  loadSet(m);
  m.setup.ChDisplay[3] = "OFF";  // channel 4's table still holds a gate of an earlier record
  for (Driver d : {Driver::AnalysisCommon, Driver::CommAnaProcess}) {
    RunAnalysis(d, m, s, dsoCtx(), out);
    EXPECT_EQ(m.window().WinStart, 0);
    EXPECT_EQ(m.window().WinEnd, 9999);
  }
  EXPECT_EQ(out.gateMessages, 0);
}

TEST(Drivers, SignalSizeCheckOnInstrumentPathsOnly) {
  Model& m = sharedModel();
  loadSet(m, 0.6f);  // channel 2 swings 0.3 divisions at 2 V/div
  Settings s;
  RecordingOutput out;
  RunAnalysis(Driver::AnalysisCommon, m, s, dsoCtx(), out);
  EXPECT_EQ(m.ChResult[1][kTime].TotalCount, 0);
  EXPECT_GT(m.ChResult[0][kTime].TotalCount, 0);
  RunAnalysis(Driver::ReAnalysis, m, s, dsoCtx(), out);
  EXPECT_GT(m.ChResult[1][kTime].TotalCount, 0);
}

TEST(Drivers, TextsThatAreNotNumbers) {
  Model& m = sharedModel();
  loadSet(m);
  Settings good;
  RecordingOutput out;
  RunAnalysis(Driver::FileAnalysis, m, good, fileCtx(), out);
  const int32_t before = m.ChResult[0][kTime].TotalCount;
  struct Case { Driver d; std::string Settings::*field; const char* text; const char* status; };
  const Case cases[] = {
      {Driver::FileAnalysis, &Settings::MaxCycles, "abc", "Max Periods: not a number."},
      {Driver::FileAnalysis, &Settings::LimitPoints, "x", "Margin: not a number."},
      {Driver::ReAnalysis, &Settings::LimitPoints, "", "Margin: not a number."},
      {Driver::AnalysisCommon, &Settings::PLevel, "5O", "Level: not a number."},
  };
  for (const auto& c : cases) {
    Settings s;
    s.*c.field = c.text;
    RecordingOutput o;
    EXPECT_EQ(RunAnalysis(c.d, m, s, c.d == Driver::AnalysisCommon ? dsoCtx() : fileCtx(), o),
              DriverResult::NotANumber);
    EXPECT_EQ(o.statuses, std::vector<std::string>{c.status});
    EXPECT_EQ(o.saves + o.repaints, 0);
    EXPECT_EQ(m.ChResult[0][kTime].TotalCount, before);
  }
  // The lenient paths take the leading number of the level text.
  Settings s;
  s.PLevel = "50%";
  EXPECT_EQ(RunAnalysis(Driver::FileAnalysis, m, s, fileCtx(), out), DriverResult::Ran);
}

TEST(Drivers, ReAnalysisMarginRuleAndPrecondition) {
  Model& m = sharedModel();
  loadSet(m);
  Settings s;
  s.LimitPoints = "12";
  RecordingOutput out;
  EXPECT_EQ(RunAnalysis(Driver::ReAnalysis, m, s, {"FILE", false}, out), DriverResult::NotRun);
  EXPECT_EQ(s.LimitPoints, "0");
  EXPECT_TRUE(out.statuses.empty());
  s.LimitPoints = "9";
  EXPECT_EQ(RunAnalysis(Driver::ReAnalysis, m, s, fileCtx(), out), DriverResult::Ran);
  EXPECT_EQ(s.LimitPoints, "9");
  EXPECT_EQ(out.saves, 1);
  s.LimitPoints = "9.5";
  RunAnalysis(Driver::ReAnalysis, m, s, fileCtx(), out);
  EXPECT_EQ(s.LimitPoints, "0");
  // The re-analysis keeps the gate window of the run before.
  m.window().WinStart = 100;
  m.window().WinEnd = 5000;
  RunAnalysis(Driver::ReAnalysis, m, s, fileCtx(), out);
  EXPECT_EQ(m.window().AnaStart, 100);
  EXPECT_EQ(m.window().AnaEnd, 5000);
}

}  // namespace
}  // namespace pm::core

namespace pm::core {
namespace {

TEST(Drivers, LimitEditDriverMeasuresFileDataInVolts) {
  Model& m = sharedModel();
  loadSet(m);
  // A wave file's code table holds 8-bit screen codes (128 at the centre, 32 per division).
  for (int ch = 0; ch < 4; ++ch)
    for (int32_t i = 0; i < m.WavePoints; ++i)
      m.ChRaw(ch)[i] = static_cast<int16_t>(128 + m.ChWave(ch)[i] / 2.0f * 32);
  Settings s;
  RecordingOutput out;
  RunAnalysis(Driver::CommAnaProcess, m, s, fileCtx(), out);
  EXPECT_EQ(m.ChResult[0][kTime].TotalCount, 99);
  EXPECT_FLOAT_EQ(m.ChResult[0][0].TopLevel, 5.0f);
  // The same codes read as instrument codes are far below a third of a division: cleared.
  RunAnalysis(Driver::CommAnaProcess, m, s, dsoCtx(), out);
  EXPECT_EQ(m.ChResult[0][kTime].TotalCount, 0);
}

}  // namespace
}  // namespace pm::core
