// SPDX-License-Identifier: GPL-3.0-or-later
// The reject range read from dso-sim's zoom window and cursors during an acquisition, and the
// instrument's screen stored as a PNG file.
#include "acquisition_fixture.h"
#include "link/dso_reject_read.h"
#include "support/loopback.h"

namespace pm::link::testing {
namespace {

// Drives acquisitions and screen captures against dso-sim, then checks three things: the model or
// file produced, the boxes shown to the user, and the commands the simulator logged. The reject
// range tests run a whole acquisition and look at what follows its first GTL, where the zoom
// window is read. The screen tests call CaptureDsoScreen directly, which returns the number of
// bytes stored, -1 when no instrument answers and -2 when the capture or its storing fails.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApp);

// The tail of the log from the first match on, that match included; empty when there is none.
std::vector<std::string> after(const std::vector<std::string>& log, const std::string& first) {
  const auto it = std::find(log.begin(), log.end(), first);
  return {it, log.end()};
}

// Record of 10000 points at 1 ms/div; zoom window 0.1 ms/div at delay 0 (samples 4500 ..
// 5500); cursors at -3 and +2 divisions, positions 2 and 7 across the zoom window.
const QStringList kZoomed = {"--points", "10000", "--tdiv",   "1E-03", "--zoom",
                             "1E-04,0",  "--cursors", "-3,2", "--cursor-mode", "DH"};

// The first GTL must precede the queries, because the simulator reports its zoomed time base only
// after it. TDIV 0.001 then sets the main time base back before control is returned again.
TEST_F(AcquisitionTest, RejectRangeIsReadFromTheZoomWindowAfterTheTransfer) {
  startSim(21, kZoomed);
  settings_.OmitRangeEffect = true;
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");

  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].text, kRejectQuestion);
  EXPECT_EQ(view_.boxes[0].buttons, MessageButtons::OKCancel);
  EXPECT_EQ(view_.boxes[0].title, kRejectTitle);
  const core::WaveSetup& s = model_.setup;
  EXPECT_EQ(s.ZoomTimePerDiv, 1e-4f);
  // The main record has 10000 / 10 = 1000 samples per division, so a zoom division is 100 samples.
  // Ten of them centred on sample 5000 span 4500 to 5500.
  EXPECT_EQ(s.ZoomStart, 4500);
  EXPECT_EQ(s.ZoomEnd, 5500);
  EXPECT_EQ(s.CursorPos1, 2.0f);
  EXPECT_EQ(s.CursorPos2, 7.0f);
  // Cursor position 2 is 4500 + 2 * 100 = 4700, and position 7 is 4500 + 7 * 100 = 5200.
  EXPECT_EQ(s.RejectStart, 4700);
  EXPECT_EQ(s.RejectEnd, 5200);
  EXPECT_TRUE(s.RejectRangeSet);
  EXPECT_EQ(s.TimePerDiv, 1e-3f);  // the main record's time base is kept

  const auto log = sim_.logAfter("GTL", 3);
  EXPECT_EQ(after(log, "GTL"), (std::vector<std::string>{"GTL", "TDIV?", "TRDL?", "HCUR?", "CURM?",
                                                         "TDIV 0.001", "GTL", "GTL"}));
  EXPECT_EQ(lineCount(resultsFile()), 3u);
}

TEST_F(AcquisitionTest, CancelledRejectRangeIsNotReadButTheAcquisitionIsAnalysed) {
  startSim(22, kZoomed);
  settings_.OmitRangeEffect = true;
  // A marker value: finding it unchanged afterwards shows that Cancel leaves the stored range
  // alone.
  model_.setup.RejectStart = 123;
  view_.rejectAnswer = MessageAnswer::Cancel;
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(run_.lastRun().analysed, 1);
  EXPECT_FALSE(model_.setup.RejectRangeSet);
  EXPECT_EQ(model_.setup.RejectStart, 123);
  const auto log = sim_.logAfter("GTL", 2);
  // No query stands between the two GTLs, so the zoom window was not read.
  EXPECT_EQ(after(log, "GTL"), (std::vector<std::string>{"GTL", "GTL"}));
}

TEST_F(AcquisitionTest, RejectRangeNeedsAWaveSetOfFiveHundredPoints) {
  startSim(23, {"--points", "490"});
  settings_.OmitRangeEffect = true;
  acq_.DaqCheck = false;
  run_.WFStartCommand_Click();
  ASSERT_EQ(run_.lastRun().failure, "");
  EXPECT_EQ(model_.setup.Points, 490);
  // The range is also asked for by hand here; with 490 points neither the run nor this call may
  // open a box.
  run_.ReadRejectRange_Click();
  EXPECT_TRUE(view_.boxes.empty());
  EXPECT_EQ(countOf(sim_.logAfter("GTL"), "TDIV?"), 1u);  // only the setup query's
}

TEST_F(AcquisitionTest, ScreenIsStoredExactlyAsThePngBytes) {
  startSim(24);
  const std::string path = dir_.filePath(QStringLiteral("screen.png")).toStdString();
  { std::ofstream(path) << "an older, longer file that must be replaced whole ..........."; }
  const int64_t n = CaptureDsoScreen(ctx_, path);
  ASSERT_GT(n, 1000) << view_.last();
  // Equal sizes show that nothing of the older file is left behind the picture.
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(path)), n);
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // A PNG ends with the chunk type IEND and a 4-byte checksum, so the type starts 8 bytes before
  // the end. The block's terminating byte, if stored too, would shift it.
  EXPECT_EQ(bytes.substr(bytes.size() - 8, 4), "IEND");
  EXPECT_FALSE(state_.LinkOpen);  // the screen connects without opening the link for others
  // The whole log is compared, so a capture sends no setup queries and ends by returning control
  // with GTL.
  EXPECT_EQ(sim_.logAfter("GTL"), (std::vector<std::string>{"DISP ON", "TSCRN? PNG", "GTL"}));
}

TEST_F(AcquisitionTest, ScreenThatCannotBeStoredSaysSo) {
  startSim(25);
  const std::string folder = dir_.filePath(QStringLiteral("no/such/dir")).toStdString();
  EXPECT_EQ(CaptureDsoScreen(ctx_, folder + "/s.png"), -2);
  // The design's text, then the file and the system's reason.
  EXPECT_EQ(view_.last(), std::string(kScreenFailed) + " Cannot write " + folder +
                              "/s.png: cannot create a file in " + folder +
                              ": No such file or directory.");
  const std::string path = dir_.filePath(QStringLiteral("s.png")).toStdString();
  // A failed store must not spoil the next capture, which runs on the same context with a path
  // that can be written.
  EXPECT_GT(CaptureDsoScreen(ctx_, path), 1000);
}

// Whatever lies beside the picture under a temporary-looking name (a link to another file) is
// neither followed nor written through.
TEST_F(AcquisitionTest, ScreenIsNotWrittenThroughALinkBesideIt) {
  startSim(28);
  const std::string path = dir_.filePath(QStringLiteral("s.png")).toStdString();
  const std::string victim = dir_.filePath(QStringLiteral("victim.txt")).toStdString();
  { std::ofstream(victim) << "kept"; }
  // A writer that opened this name for its temporary file would follow the link and overwrite
  // victim.txt.
  std::filesystem::create_symlink(victim, path + ".part");
  ASSERT_GT(CaptureDsoScreen(ctx_, path), 1000) << view_.last();
  std::ifstream f(victim, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), {}), "kept");
  // The link itself must also survive, neither removed nor replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(path + ".part"));
}

TEST_F(AcquisitionTest, ScreenWithoutInstrumentAsksAndReturnsMinusOne) {
  // No simulator is started, so nothing listens at this address; it is set by hand because
  // startSim is not called.
  acq_.IPAdressText = pm::testing::loopbackAddress(26);
  EXPECT_EQ(CaptureDsoScreen(ctx_, dir_.filePath(QStringLiteral("s.png")).toStdString()), -1);
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].text, kNotInterfaced);
  EXPECT_EQ(view_.boxes[0].buttons, MessageButtons::OKCancel);
  EXPECT_FALSE(std::filesystem::exists(dir_.filePath(QStringLiteral("s.png")).toStdString()));
}

TEST_F(AcquisitionTest, ScreenBlockWithABadHeaderFailsAndTheNextCaptureWorks) {
  // The fault applies once: the first capture gets the false header and the second a correct
  // block.
  startSim(27, {"--lying-header", "over", "--fault-times", "1"});
  const std::string path = dir_.filePath(QStringLiteral("s.png")).toStdString();
  EXPECT_EQ(CaptureDsoScreen(ctx_, path), -2);
  // rfind from position 0 tests whether the message begins with the fixed text, whatever reason
  // follows it.
  EXPECT_EQ(view_.last().rfind(kScreenFailed, 0), 0u) << view_.last();
  // A block refused at its header must leave no file, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_GT(CaptureDsoScreen(ctx_, path), 1000);
}

}  // namespace
}  // namespace pm::link::testing
