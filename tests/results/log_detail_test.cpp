// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/log_detail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "results/result_display.h"

namespace pm::results {
namespace {

namespace fs = std::filesystem;

core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

// A model whose channels 1 and 2 hold 3 and 2 period cycles; channel 3 trace off; channel 4 gate.
struct DetailFixture : ::testing::Test {
  core::Model& m = sharedModel();
  core::Settings s;
  GridBases bases;
  std::unique_ptr<Grid> result = makeResultGrid();
  std::unique_ptr<Grid> log = makeLogGrid();
  std::unique_ptr<Grid> detail = makeDetailGrid();

  void SetUp() override {
    m.ChResult = {};
    m.setup = {};
    m.setup.ChannelCount = 4;
    m.setup.Points = 1000;
    m.setup.Delta = 1e-6f;
    for (int ch = 0; ch < 4; ++ch) m.setup.ChDisplay[ch] = "ON";
    m.setup.ChDisplay[2] = "OFF";
    s.ch[1].InputSignal = "Duty";
    s.ch[3].InputSignal = "Gate";
    s.ch[0].SigName = "A phase";
    const double periods[3] = {100, 101, 102};
    for (int k = 0; k < 3; ++k) {
      m.CycleData(0, k).PeriodLen = periods[k];
      m.CycleData(1, k).Duty = 40 + k;
    }
    m.ChResult[0][core::kTime].TotalCount = 3;
    m.ChResult[0][core::kTime].MinValue = 100e-6;
    m.ChResult[0][core::kTime].MeanValue = 101e-6;
    m.ChResult[1][core::kDuty].TotalCount = 2;
    m.ChResult[1][core::kDuty].MaxValue = 12.5;
    // stale cycle of an earlier analysis beyond channel 2's own count
    m.CycleData(1, 2).Duty = 99;
    LayoutResultGrid(*result, bases, s);
    LayoutLogGrid(*log, bases, 16000, true);
    LayoutDetailGrid(*detail, bases, 15000, true);
  }
};

TEST_F(DetailFixture, DetailGridListsEveryShownChannelsOwnCycles) {
  DispDetailData(*detail, bases, 3, m, s);
  EXPECT_EQ(detail->rows(), 8);
  const char* expected[8][5] = {
      {"Channel", "1", "2", "3", "4"},
      {"Sig. Name", "A phase", "Signal Name", "", "Signal Name"},
      {"Sig. Type", "Period", "Duty", "", "Gate"},
      {"Total No.", "3", "2", "", ""},
      {"Unit", "s", "%", "", ""},
      // The float32 of 100e-6 s lies just below it: rounded at the last decimal shown.
      {"1", "100.00u", "40", "", ""},
      {"2", "101.00u", "41", "", ""},
      {"3", "102.00u", "", "", ""},  // channel 2 has 2 cycles: no stale value below them
  };
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 5; ++c) EXPECT_EQ(detail->text(r, c), expected[r][c]) << r << "," << c;
  // more cycles than the grid shows: 15000 rows, the total shows 15000
  m.ChResult[0][core::kTime].TotalCount = 20000;
  DispDetailData(*detail, bases, 20000, m, s);
  EXPECT_EQ(detail->rows(), 15005);
  EXPECT_EQ(detail->text(3, 1), "15000");
  EXPECT_EQ(detail->text(15004, 0), "15000");
}

TEST_F(DetailFixture, SavedDetailFileIsACopyOfTheGrid) {
  DispDetailData(*detail, bases, 3, m, s);
  const fs::path dir = fs::temp_directory_path() / ("pm_detail_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "Sample1_Detail.csv";
  ASSERT_TRUE(SaveDetailData(file.string(), *detail));
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.rfind("Channel,1,2,3,4\r\nSig. Name,A phase,Signal Name,,Signal Name\r\n", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
  EXPECT_NE(text.find("\r\n3,102.00u,,,\r\n"), std::string::npos) << text;
  // a folder that does not exist: reported, nothing left behind
  EXPECT_FALSE(SaveDetailData((dir / "no" / "x.csv").string(), *detail));
  fs::remove_all(dir);
}

TEST_F(DetailFixture, LogRowsHoldSpreadsheetNumbersAndTheFirstRunsHeaders) {
  Disp_Result(*result, m, s);
  CopyResultToLog(1, *result, *log, s);
  EXPECT_EQ(log->text(5, 0), "1");
  EXPECT_EQ(log->text(1, logCol(0, 0)), "A phase");
  EXPECT_EQ(log->text(2, logCol(1, 0)), "Duty");
  EXPECT_EQ(log->text(4, logCol(0, 0)), "s");
  EXPECT_EQ(log->text(4, logCol(0, 4)), "");  // counts carry no unit
  EXPECT_EQ(log->text(5, logCol(0, 0)), "100.00e-6");  // the float32 of 1E-04, rounded as shown
  EXPECT_EQ(log->text(5, logCol(0, 4)), "3");
  EXPECT_EQ(log->text(5, logCol(1, 1)), "12.5");
  // a channel without a measurement: its dashes, no unit
  EXPECT_EQ(log->text(5, logCol(2, 0)), "—");
  EXPECT_EQ(log->text(5, logCol(2, 4)), "—");
  EXPECT_EQ(log->text(4, logCol(2, 0)), "");
  // a later acquisition writes its row and leaves the headers of the first
  s.ch[0].SigName = "renamed";
  Disp_Result(*result, m, s);
  CopyResultToLog(2, *result, *log, s);
  EXPECT_EQ(log->text(6, 0), "2");
  EXPECT_EQ(log->text(1, logCol(0, 0)), "A phase");
}

}  // namespace
}  // namespace pm::results
