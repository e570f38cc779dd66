// SPDX-License-Identifier: GPL-3.0-or-later
// What an acquisition run records against dso-sim: channels the instrument did not send, the
// sample index of every results line over failures, restarts and Stop, a results file that
// cannot be written, names that would shift its columns, "Try Again" and the acquisition wait's
// time limit. Loopback hosts 171 ... 189.
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "acquisition_fixture.h"
#include "results/grid_layout.h"
#include "results/result_display.h"
#include "results/test_results.h"
#include "support/loopback.h"

namespace pm::link::testing {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

// The data lines of the test-results file (after its two header lines), CR removed.
std::vector<std::string> dataLines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream f(path, std::ios::binary);
  int n = 0;
  for (std::string l; std::getline(f, l); ++n) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (n >= 2) out.push_back(l);
  }
  return out;
}

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

TEST_F(AcquisitionTest, ChannelTheInstrumentDidNotSendIsNotAnalysedOnItsOldSamples) {
  startSim(171, {"--points", "10000"});
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  ASSERT_GT(model_.ChResult[1][core::kTime].TotalCount, 0);  // channel 2 has cycles

  // The next instrument reports channel 2's trace OFF ("C2:TRA?"), so it sends no samples of it.
  Sim other(dir_.filePath(QStringLiteral("other.log")));
  ASSERT_TRUE(other.start(172, {"--points", "10000", "--off", "2"}));
  link_.close();
  state_.LinkOpen = false;
  acq_.IPAdressText = other.address();
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");

  EXPECT_EQ(model_.ChResult[1][core::kTime].TotalCount, 0);
  EXPECT_EQ(model_.ChResult[1][core::kTime].MeanValue, 0);
  EXPECT_GT(model_.ChResult[0][core::kTime].TotalCount, 0);
  EXPECT_EQ(resultGrid_->text(results::resultRow(1), 3), results::kNoValue);
  EXPECT_EQ(resultGrid_->text(results::resultRow(1), 7), results::kNoValue);
  EXPECT_NE(results::noMeasurementNote(model_, settings_, true).find("channel 2 was not transferred"),
            std::string::npos);
  // The results line holds zeros for it, as for a channel switched off.
  const auto lines = dataLines(resultsFile());
  ASSERT_EQ(lines.size(), 2u);
  const auto f = fields(lines[1]);
  ASSERT_EQ(f.size(), 25u);
  for (int k = 7; k <= 11; ++k) EXPECT_EQ(f[static_cast<size_t>(k)], "0") << k;
  EXPECT_NE(f[5], "0");  // channel 1's count
}

// The sample names of the results lines, in file order.
std::vector<std::string> lineNames(const std::string& path) {
  std::vector<std::string> out;
  for (const std::string& l : dataLines(path)) out.push_back(fields(l)[0]);
  return out;
}

TEST_F(AcquisitionTest, EveryResultsLineTakesTheNextIndexAndAFailedRunUsesNone) {
  // The 17th wave query (the first of the third run) gets no answer.
  startSim(173, {"--points", "5000", "--acquire-ms", "0", "--ignore", "DTWAVE?", "--fault-skip",
                 "16", "--fault-times", "1"});
  run_.WFStartCommand_Click();  // a single acquisition
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(settings_.SampleIndex, "1");
  acq_.RepeatCheck = true;
  acq_.TotalRepeats = "3";
  std::vector<std::string> shown;  // the index after each repetition
  view_.onRepetition = [&](int32_t) { shown.push_back(settings_.SampleIndex); };
  run_.WFStartCommand_Click();  // a series
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "3", "4"}));
  acq_.RepeatCheck = false;
  run_.WFStartCommand_Click();  // fails in its transfer, after connecting
  EXPECT_EQ(run_.lastRun().failure, kLinkTimedOut);
  EXPECT_EQ(settings_.SampleIndex, "4");
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(lineNames(resultsFile()),
            (std::vector<std::string>{"Sample1", "Sample2", "Sample3", "Sample4", "Sample5"}));
  EXPECT_EQ(settings_.SampleIndex, "5");
}

TEST_F(AcquisitionTest, StopInTheWaitOfALaterRepetitionKeepsTheLinesBeforeIt) {
  startSim(174, {"--points", "5000", "--acquire-ms", "100"});
  acq_.RepeatCheck = true;
  acq_.TotalRepeats = "5";
  bool pressed = false;
  view_.onEvents = [&] {
    // the first poll of the second repetition's wait
    if (!pressed && view_.repetitions.size() == 1 && view_.showed(kAcquiring) &&
        view_.last() == kAcquiring) {
      pressed = true;
      run_.Stop_Click();
    }
  };
  run_.WFStartCommand_Click();
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(run_.lastRun().stopped);
  EXPECT_EQ(run_.lastRun().analysed, 1);
  EXPECT_EQ(lineNames(resultsFile()), std::vector<std::string>{"Sample1"});
  EXPECT_EQ(settings_.SampleIndex, "1");
  const auto log = sim_.logAfter("GTL");
  EXPECT_EQ(countOf(log, "WSGL"), 2u);
  EXPECT_EQ(countOf(log, "DTWAVE?"), 4u);  // the first repetition's channels only
}

TEST_F(AcquisitionTest, AcquisitionThatNeverCompletesEndsAtTheTimeLimit) {
  startSim(175, {"--points", "5000", "--acquire-ms", "60000"});
  acq_.acquireTimeoutS = 1.25;
  run_.WFStartCommand_Click();
  EXPECT_EQ(run_.lastRun().failure, "DSO did not complete the acquisition in 1.25 s.");
  EXPECT_EQ(view_.last(), "DSO did not complete the acquisition in 1.25 s.");
  EXPECT_EQ(view_.waited, std::vector<int>{1});
  EXPECT_FALSE(std::filesystem::exists(resultsFile()));
  EXPECT_TRUE(state_.LinkOpen);  // the instrument answered all along
  const auto log = sim_.logAfter("GTL");
  EXPECT_EQ(countOf(log, "DTWAVE?"), 0u);
  EXPECT_EQ(log.back(), "GTL");
}

// The window closes during a run: a reply the instrument holds back for seconds is not waited
// for, and the instrument still gets "GTL" on the link it is connected by.
TEST_F(AcquisitionTest, AbortEndsAWaitOnTheInstrumentAtOnceAndStillSendsGtl) {
  // every reply from the 5th on (the setup query) comes 4 s late
  startSim(176, {"--points", "5000", "--acquire-ms", "0", "--delay-ms", "4000", "--fault-skip",
                 "4"});
  link_.setTimeouts({2000, 2000, 8000, 8000, 200});
  // Posted as the setup query starts: it runs inside the wait for the held-back reply.
  view_.onStatus = [&](const std::string& t) {
    if (t == kReadingSetup) QTimer::singleShot(0, [&] { run_.Abort(); });
  };
  run_.WFStartCommand_Click();
  EXPECT_EQ(run_.lastRun().failure, kLinkInterrupted);
  EXPECT_EQ(run_.lastRun().analysed, 0);
  EXPECT_FALSE(state_.LinkOpen);  // closed after "GTL": late replies would be taken for others
  EXPECT_FALSE(link_.interrupted());
  EXPECT_FALSE(std::filesystem::exists(resultsFile()));
  const auto log = sim_.logAfter("GTL");
  EXPECT_EQ(log.back(), "GTL");
  EXPECT_EQ(countOf(log, "DTWAVE?"), 0u);
}

TEST_F(AcquisitionTest, TryAgainConnectsAgain) {
  acq_.IPAdressText = pm::testing::loopbackAddress(177);  // nothing there yet
  view_.answer = [&](const ScriptedView::Box& b) {
    if (b.text != kNotConnected) return MessageAnswer::Cancel;
    if (view_.boxes.size() == 1) {
      EXPECT_TRUE(sim_.start(177, {"--points", "5000"}));
      return MessageAnswer::Retry;
    }
    return MessageAnswer::Cancel;
  };
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(std::count(view_.status1.begin(), view_.status1.end(), kConnecting), 2);
  EXPECT_EQ(lineNames(resultsFile()), std::vector<std::string>{"Sample1"});
  // Continue and Cancel end the command.
  for (MessageAnswer a : {MessageAnswer::Continue, MessageAnswer::Cancel}) {
    link_.close();
    state_.LinkOpen = false;
    acq_.IPAdressText = pm::testing::loopbackAddress(178);
    view_.boxes.clear();
    view_.answer = [a](const ScriptedView::Box&) { return a; };
    run_.WFStartCommand_Click();
    EXPECT_FALSE(run_.lastRun().started);
    EXPECT_EQ(view_.boxes.size(), 1u);
  }
}

TEST_F(AcquisitionTest, ResultsFileThatCannotBeWrittenStopsTheSeriesWithAMessageBox) {
  startSim(179, {"--points", "5000", "--acquire-ms", "0"});
  std::filesystem::create_directories(resultsFile());  // a folder where the file should be
  acq_.RepeatCheck = true;
  acq_.TotalRepeats = "3";
  run_.WFStartCommand_Click();
  ASSERT_EQ(view_.boxes.size(), 1u);
  const std::string& text = view_.boxes[0].text;
  EXPECT_EQ(view_.boxes[0].buttons, MessageButtons::OK);
  EXPECT_EQ(text, std::string(results::kTestResultsFailed) +
                      " Cannot open the file: Is a directory.\n" + resultsFile() + "\n" +
                      kSeriesStopped);
  EXPECT_NE(run_.lastRun().failure.find(resultsFile()), std::string::npos);
  EXPECT_EQ(view_.repetitions, std::vector<int32_t>{1});
  EXPECT_EQ(settings_.SampleIndex, "1");  // no line used it
  EXPECT_FALSE(state_.IndexAdvancePending);
  auto log = sim_.logAfter("GTL");
  EXPECT_EQ(countOf(log, "WSGL"), 1u);

  // A single acquisition shows the same box, without the series' sentence.
  acq_.RepeatCheck = false;
  view_.boxes.clear();
  run_.WFStartCommand_Click();
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].text, std::string(results::kTestResultsFailed) +
                                     " Cannot open the file: Is a directory.\n" + resultsFile());
  EXPECT_NE(view_.last(), kCompletedTransfer);
}

TEST_F(AcquisitionTest, NamesThatWouldShiftTheFilesColumnsAreRefusedBeforeAnythingIsSent) {
  startSim(180, {"--points", "5000"});
  struct Case {
    std::function<void(core::Settings&)> set;
    const char* message;
  };
  const Case cases[] = {
      {[](core::Settings& s) { s.SampleNo = "Lot,7"; }, "Sample Name: no commas or line breaks."},
      {[](core::Settings& s) { s.SampleIndex = "1\n2"; }, "Index: no commas or line breaks."},
      {[](core::Settings& s) { s.ch[2].SigName = "Z\rphase"; },
       "Ch3 Signal Name: no commas or line breaks."},
  };
  for (const Case& c : cases) {
    core::Settings s;
    c.set(s);
    settings_ = s;
    run_.WFStartCommand_Click();
    EXPECT_EQ(run_.lastRun().failure, c.message);
    EXPECT_EQ(view_.last(), c.message);
    EXPECT_FALSE(run_.lastRun().started);
  }
  EXPECT_TRUE(sim_.log().empty());
  EXPECT_FALSE(std::filesystem::exists(resultsFile()));
}

}  // namespace
}  // namespace pm::link::testing
