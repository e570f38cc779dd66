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

}  // namespace
}  // namespace pm::link::testing
