// SPDX-License-Identifier: GPL-3.0-or-later
// The acquisition sequence end to end against dso-sim: single acquisitions and series, Stop
// during the wait, the link kept between runs, the display stop by model, the reject range from
// the cursors and the screen picture.
#include <QTimer>
#include <cmath>

#include "acquisition_fixture.h"
#include "results/grid_layout.h"
#include "link/dso_reject_read.h"

namespace pm::link::testing {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

std::vector<std::string> linesStartingWith(const std::vector<std::string>& log,
                                           const std::string& head) {
  std::vector<std::string> out;
  for (const auto& l : log)
    if (l.rfind(head, 0) == 0) out.push_back(l);
  return out;
}

TEST_F(AcquisitionTest, SingleAcquisitionRunsFromLinkToResultFiles) {
  startSim(1, {"--points", "20000", "--tdiv", "2E-04"});
  acq_.DDSaveCheck = true;
  acq_.WDSaveCheck = true;
  run_.WFStartCommand_Click();

  const RunOutcome& r = run_.lastRun();
  ASSERT_EQ(r.failure, "");
  EXPECT_TRUE(r.fileErrors.empty());
  EXPECT_EQ(r.analysed, 1);

  // What the instrument was told, in order: identify, new acquisition, setup, channel 4 first,
  // the front panel back at the end.
  const auto log = sim_.logAfter("GTL");
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[0], "*IDN?");
  EXPECT_EQ(log[1], "*ESE 255");
  EXPECT_EQ(log[2], "TESR?");
  EXPECT_EQ(log[3], "WSGL");
  EXPECT_EQ(log.back(), "GTL");
  EXPECT_EQ(countOf(log, "STOP;ROLL OFF;DISP OFF"), 0u);  // DS-5354: 5th character 3
  EXPECT_EQ(linesStartingWith(log, "WAVESRC"),
            (std::vector<std::string>{"WAVESRC CH4", "WAVESRC CH1", "WAVESRC CH2", "WAVESRC CH3"}));
  EXPECT_EQ(countOf(log, "DTFORM BYTE"), 4u);

  // The operator saw the progress and the button came back.
  for (const char* t : {kConnecting, kAcquiring, kTransferingSingle, kReadingSetup,
                        kTransferring, kTransferDone, "Completed Analysis.", kCompletedTransfer})
    EXPECT_TRUE(view_.showed(t)) << t;
  EXPECT_EQ(view_.last(), kCompletedTransfer);
  EXPECT_EQ(view_.status2texts, std::vector<std::string>{""});
  EXPECT_EQ(view_.startEnabled, (std::vector<bool>{false, true}));
  EXPECT_TRUE(view_.boxes.empty());
  EXPECT_EQ(view_.draws, 1);
  EXPECT_EQ(view_.drawnCount, 20000);
  EXPECT_EQ(view_.drawnTimePerDiv, 2e-4f);

  // The wave set, the state and the analysis.
  EXPECT_TRUE(state_.LinkOpen);
  EXPECT_TRUE(state_.WavesLoaded);
  EXPECT_TRUE(state_.IndexAdvancePending);
  EXPECT_EQ(state_.InputKind, "DSO");
  EXPECT_EQ(model_.WavePoints, 20000);
  EXPECT_EQ(model_.setup.Points, 20000);
  EXPECT_EQ(model_.setup.ChannelCount, 4);
  EXPECT_EQ(model_.setup.ModelName, "DS-5354");
  EXPECT_EQ(model_.setup.SmoothCount, 3);
  EXPECT_EQ(model_.window().WinStart, 0);
  EXPECT_EQ(model_.window().WinEnd, 19999);
  const core::ChannelResult& period = model_.ChResult[0][core::kTime];
  EXPECT_NEAR(period.MeanValue, 1e-4, 1e-6);  // 10 kHz encoder
  EXPECT_GE(period.TotalCount, 18);  // 2 ms record
  EXPECT_EQ(run_.RepeatCount, 1);

  // Log row 1, detail grid, and the three files.
  EXPECT_EQ(logGrid_->text(5, 0), "1");
  EXPECT_NE(logGrid_->text(5, results::logCol(0, 2)), "");
  EXPECT_EQ(logGrid_->text(4, results::logCol(0, 2)), "s");
  EXPECT_EQ(detailGrid_->text(5, 0), "1");
  EXPECT_EQ(lineCount(resultsFile()), 3u);
  EXPECT_EQ(lineCount(out("Sample1_Detail.csv")), static_cast<size_t>(detailGrid_->rows()));
  EXPECT_GT(lineCount(out("Sample1_Wave.csv")), 20000u);
}

TEST_F(AcquisitionTest, SeriesOfThreeNamesItsFilesAndFillsThreeLogRows) {
  startSim(2, {"--points", "10000"});
  acq_.RepeatCheck = true;
  acq_.TotalRepeats = "3";
  acq_.DDSaveCheck = true;
  acq_.WDSaveCheck = true;
  run_.WFStartCommand_Click();

  const RunOutcome& r = run_.lastRun();
  ASSERT_EQ(r.failure, "");
  EXPECT_EQ(r.analysed, 3);
  EXPECT_EQ(view_.repetitions, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(view_.status2texts,
            (std::vector<std::string>{"Repeat count=1", "Repeat count=2", "Repeat count=3"}));
  EXPECT_FALSE(view_.showed(kCompletedTransfer));  // a series shows no completion message
  // Every line takes its own sample index; the box ends on the last one written.
  EXPECT_TRUE(state_.IndexAdvancePending);
  EXPECT_EQ(settings_.SampleIndex, "3");
  EXPECT_EQ(logGrid_->rows(), 8);
  for (int n = 1; n <= 3; ++n) {
    const std::string k = std::to_string(n);
    EXPECT_EQ(logGrid_->text(4 + n, 0), k);
    EXPECT_NE(logGrid_->text(4 + n, results::logCol(1, 2)), "") << n;
    EXPECT_TRUE(std::filesystem::exists(out("Sample1_Detail_" + k + ".csv"))) << n;
    EXPECT_GT(lineCount(out("Sample1_Wave_" + k + ".csv")), 10000u) << n;
  }
  EXPECT_FALSE(std::filesystem::exists(out("Sample1_Detail.csv")));
  EXPECT_FALSE(std::filesystem::exists(out("Sample1_Detail_4.csv")));
  EXPECT_EQ(lineCount(resultsFile()), 2u + 3u);
  // Three new acquisitions, each record different from the one before.
  const auto log = sim_.logAfter("GTL");
  EXPECT_EQ(countOf(log, "WSGL"), 3u);
  EXPECT_EQ(countOf(log, "*IDN?"), 1u);
  EXPECT_EQ(log.back(), "GTL");
  EXPECT_EQ(countOf(log, "GTL"), 1u);
}

TEST_F(AcquisitionTest, SeriesWithoutNewAcquisitionRunsOnce) {
  startSim(3, {"--points", "5000"});
  acq_.RepeatCheck = true;
  acq_.TotalRepeats = "20000";  // limited to 16000
  acq_.DaqCheck = false;
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(acq_.TotalRepeats, "16000");
  EXPECT_EQ(logGrid_->rows(), 16005);
  EXPECT_EQ(view_.repetitions, std::vector<int32_t>{1});
  const auto log = sim_.logAfter("GTL");
  EXPECT_EQ(countOf(log, "WSGL"), 0u);
  EXPECT_EQ(countOf(log, "TESR?"), 0u);
}

TEST_F(AcquisitionTest, StopDuringTheWaitEndsTheRunWithoutTransferOrResultsLine) {
  startSim(4, {"--points", "10000", "--acquire-ms", "60000"});
  acq_.RepeatCheck = true;
  acq_.TotalRepeats = "3";
  // The operator presses Stop while the sequence polls the instrument.
  int polls = 0;
  view_.onEvents = [&] {
    if (++polls == 3) run_.Stop_Click();
  };
  run_.WFStartCommand_Click();

  const RunOutcome& r = run_.lastRun();
  EXPECT_EQ(r.failure, "");
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.analysed, 0);
  EXPECT_TRUE(view_.showed(kAcquisitionAborted));
  EXPECT_EQ(view_.last(), kStoppedInWait);
  EXPECT_FALSE(view_.showed(kTransferDone));  // the instrument's old record is not taken
  EXPECT_TRUE(view_.repetitions.empty());
  EXPECT_FALSE(std::filesystem::exists(resultsFile()));
  EXPECT_EQ(settings_.SampleIndex, "1");
  EXPECT_FALSE(state_.IndexAdvancePending);
  EXPECT_EQ(view_.startEnabled, (std::vector<bool>{false, true}));
  const auto log = sim_.logAfter("GTL");
  EXPECT_GE(countOf(log, "TESR?"), 3u);  // polled a while
  EXPECT_EQ(countOf(log, "WSGL"), 1u);
  EXPECT_EQ(countOf(log, "DTWAVE?"), 0u);
  EXPECT_EQ(log.back(), "GTL");
}

TEST_F(AcquisitionTest, SecondRunKeepsTheLinkAndTheFirstIdentification) {
  startSim(5, {"--points", "5000"});
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(settings_.SampleIndex, "1");
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(settings_.SampleIndex, "2");  // the single acquisition advances the next one
  EXPECT_EQ(model_.setup.ChannelCount, 4);
  const auto log = sim_.logAfter("GTL", 2);
  EXPECT_EQ(countOf(log, "*IDN?"), 1u);
  EXPECT_EQ(countOf(log, "GTL"), 2u);
  EXPECT_EQ(lineCount(resultsFile()), 4u);
  EXPECT_EQ(std::count(view_.status1.begin(), view_.status1.end(), kConnecting), 1);
}

struct ModelCase {
  const char* name;
  int host;
  QStringList options;
  bool stopsDisplay;
  int16_t channels;
};
// The simulator's options, for the test's name in ctest and in failure reports.
void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << "dso-sim " << (c.options.isEmpty() ? std::string("(defaults)")
                                            : c.options.join(QLatin1Char(' ')).toStdString());
}

// The display is stopped when the 5th character of the model is a digit above 3.
const std::vector<ModelCase>& modelCases() {
  static const std::vector<ModelCase> cases = {
      {"DS5354", 6, {}, false, 4},
      {"DS5352", 7, {"--channels", "2"}, false, 2},
      {"DS6454", 8, {"--model", "DS-6454"}, true, 4},
      {"DS9952", 9, {"--model", "DS-9952", "--channels", "2"}, true, 2},
  };
  return cases;
}

class DisplayStopTest : public AcquisitionTest,
                        public ::testing::WithParamInterface<ModelCase> {};

TEST_P(DisplayStopTest, SentBeforeEveryAcquisitionOnlyForLaterModels) {
  const ModelCase& m = GetParam();
  startSim(m.host, m.options + QStringList{"--points", "5000"});
  acq_.RepeatCheck = true;
  acq_.TotalRepeats = "2";
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(model_.setup.ChannelCount, m.channels);
  const auto log = sim_.logAfter("GTL");
  EXPECT_EQ(countOf(log, "STOP;ROLL OFF;DISP OFF"), m.stopsDisplay ? 2u : 0u);
  if (m.stopsDisplay) {
    // Before each new acquisition.
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i] == "*ESE 255") {
        EXPECT_EQ(log[i - 1], "STOP;ROLL OFF;DISP OFF");
      }
  }
  // A two-channel instrument is asked about channels 1 and 2 only.
  EXPECT_EQ(countOf(log, "C3:VDIV?"), m.channels == 4 ? 2u : 0u);
  EXPECT_EQ(countOf(log, "WAVESRC CH3"), m.channels == 4 ? 2u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Models, DisplayStopTest, ::testing::ValuesIn(modelCases()),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace pm::link::testing
