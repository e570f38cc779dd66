// SPDX-License-Identifier: GPL-3.0-or-later
// Every fault of dso-sim during an acquisition: the run reports it, the wave set loaded before
// and the test-results file stay exactly as they were, a dead link is closed (and sent no
// "GTL"), and the next run works again.
#include "acquisition_fixture.h"
#include "support/loopback.h"

namespace pm::link::testing {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

// With a new acquisition that completes at once ("--acquire-ms 0") a first run on a 4-channel
// instrument is 59 command lines and 40 replies: "*IDN?", two "TESR?", 7 setup queries, 24
// channel queries, "HCUR?", "CURM?" and 4 blocks. The second run repeats it without "*IDN?":
// its replies are 41, 42 ("TESR?"), 43 ("DTINF?"), 44 ("TDIV?") ... 75 ("CURM?") and the
// blocks 76 (CH4), 77 (CH1), 78 (CH2), 79 (CH3); its lines are 60 .. 117. The fault options
// pick their event in the second run.
constexpr size_t kFirstRunLines = 59;

struct FaultCase {
  const char* name;
  int host;
  QStringList options;
  std::string reported;  // in the last status text and the run's failure
  bool linkStaysOpen;
};
// The simulator's fault options, for the test's name in ctest and in failure reports.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << "dso-sim " << c.options.join(QLatin1Char(' ')).toStdString();
}

const std::vector<FaultCase>& faultCases() {
  static const std::vector<FaultCase> cases = {
      {"DelayedSetupReply", 31, {"--delay-ms", "3000", "--fault-skip", "42"}, kLinkTimedOut,
       false},
      {"IgnoredWaveQuery", 32, {"--ignore", "DTWAVE?", "--fault-skip", "5"}, kLinkTimedOut,
       false},
      {"ClosedDuringSetup", 33, {"--close-after", "64"}, kLinkLost, false},
      {"ShortBlock", 34, {"--short-block", "--fault-skip", "5"}, "were requested", false},
      {"HeaderClaimsMore", 35, {"--lying-header", "over", "--fault-skip", "4"}, "were requested",
       false},
      {"HeaderClaimsAllSendsHalf", 36, {"--lying-header", "short", "--fault-skip", "6"},
       kLinkTimedOut, false},
      {"GarbageTimeBase", 37, {"--garbage", "--fault-skip", "43"}, kSetupFailed, true},
      {"GarbageInsteadOfBlock", 38, {"--garbage", "--fault-skip", "76"}, "data block header",
       false},
  };
  return cases;
}

class FaultTest : public AcquisitionTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, IsReportedLosesNothingAndTheNextRunWorks) {
  const FaultCase& f = GetParam();
  startSim(f.host, f.options + QStringList{"--points", "10000", "--acquire-ms", "0",
                                           "--fault-times", "1"});
  acq_.DDSaveCheck = true;

  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  ASSERT_EQ(sim_.logAfter("GTL").size(), kFirstRunLines) << "the event numbers above are off";
  const WaveSetPrint before = WaveSetPrint::of(model_);
  const std::string detailBefore = out("Sample1_Detail.csv");
  ASSERT_EQ(lineCount(resultsFile()), 3u);
  const size_t detailLines = lineCount(detailBefore);

  run_.WFStartCommand_Click();
  const RunOutcome& r = run_.lastRun();
  EXPECT_NE(r.failure.find(f.reported), std::string::npos) << r.failure;
  EXPECT_NE(view_.last().find(f.reported), std::string::npos) << view_.last();
  EXPECT_EQ(r.analysed, 0);
  EXPECT_TRUE(WaveSetPrint::of(model_) == before) << "the loaded wave set changed";
  EXPECT_TRUE(state_.WavesLoaded);
  EXPECT_EQ(lineCount(resultsFile()), 3u);
  EXPECT_EQ(lineCount(detailBefore), detailLines);
  EXPECT_EQ(state_.LinkOpen, f.linkStaysOpen);
  EXPECT_EQ(view_.startEnabled.back(), true);
  EXPECT_TRUE(view_.boxes.empty());

  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(lineCount(resultsFile()), 4u);
  EXPECT_FALSE(WaveSetPrint::of(model_) == before);  // a new record

  // "GTL" closes the first and the third run, and the second only while its link was alive.
  const auto log = sim_.logAfter("GTL", f.linkStaysOpen ? 3 : 2);
  EXPECT_EQ(countOf(log, "GTL"), f.linkStaysOpen ? 3u : 2u);
  EXPECT_EQ(countOf(log, "*IDN?"), f.linkStaysOpen ? 1u : 2u);  // a closed link reconnects
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(faultCases()),
                         [](const auto& c) { return std::string(c.param.name); });

TEST_F(AcquisitionTest, NoInstrumentAtTheAddressAsksAndSendsNothing) {
  acq_.IPAdressText = pm::testing::loopbackAddress(39);  // nothing listens there
  run_.WFStartCommand_Click();
  const RunOutcome& r = run_.lastRun();
  EXPECT_FALSE(r.started);
  EXPECT_NE(r.failure, "");
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].text, kNotConnected);
  EXPECT_EQ(view_.boxes[0].buttons, MessageButtons::CancelRetryContinue);
  EXPECT_EQ(view_.boxes[0].title, kConfirmation);
  EXPECT_EQ(view_.status1, std::vector<std::string>{kConnecting});
  EXPECT_TRUE(view_.startEnabled.empty());  // the button was never disabled
  EXPECT_FALSE(state_.LinkOpen);
  EXPECT_FALSE(state_.WavesLoaded);
}

TEST_F(AcquisitionTest, GarbledIdentificationClosesTheLinkAndTheNextRunIdentifiesAgain) {
  startSim(40, {"--garbage", "--fault-times", "1", "--points", "5000"});
  run_.WFStartCommand_Click();
  EXPECT_NE(run_.lastRun().failure.find("identification"), std::string::npos)
      << run_.lastRun().failure;
  EXPECT_FALSE(state_.LinkOpen);
  EXPECT_FALSE(state_.WavesLoaded);
  EXPECT_TRUE(view_.startEnabled.empty());
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(countOf(sim_.logAfter("GTL"), "*IDN?"), 2u);
}

TEST_F(AcquisitionTest, InstrumentGoneBetweenRunsIsFoundAtTheFirstCommand) {
  startSim(41, {"--points", "5000"});
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  const WaveSetPrint before = WaveSetPrint::of(model_);
  sim_.stop();
  run_.WFStartCommand_Click();
  EXPECT_NE(run_.lastRun().failure, "");
  EXPECT_FALSE(state_.LinkOpen);
  EXPECT_TRUE(WaveSetPrint::of(model_) == before);
  EXPECT_EQ(lineCount(resultsFile()), 3u);
}

TEST_F(AcquisitionTest, TextTheAnalysisCannotReadStopsTheRunBeforeAnythingIsSent) {
  startSim(42, {"--points", "5000"});
  settings_.PLevel = "50%";  // read strictly by the instrument analysis
  run_.WFStartCommand_Click();
  EXPECT_NE(run_.lastRun().failure.find("Level"), std::string::npos) << run_.lastRun().failure;
  EXPECT_FALSE(run_.lastRun().started);
  EXPECT_FALSE(state_.WavesLoaded);
  EXPECT_FALSE(state_.LinkOpen);
  EXPECT_TRUE(sim_.log().empty());
}

}  // namespace
}  // namespace pm::link::testing
