// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/grid_edit.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/drivers.h"
#include "results/grid_layout.h"
#include "results/result_display.h"

namespace pm::results {
namespace {

core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

class QuietOutput : public core::AnalysisOutput {
 public:
  void status(const std::string&) override {}
};

constexpr int kPeriod = 100;

// Channel 1: 12 periods of 100 samples, 50 % duty, with high levels of 39, 39, 39, 50, 50, 60,
// 60, 70, 70, 40, 40, 40 mV (the low part 0 V). Channel 2: 12 periods at 5 V, high for 50
// samples except periods 3 (30 samples) and 7 (70 samples). Channels 3 and 4 are off.
class GridEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.ChResult = {};
    m.setup = {};
    const int cycles = 12;
    const int total = cycles * kPeriod + kPeriod / 2;
    m.WavePoints = total;
    m.setup.Points = total;
    m.setup.Delta = 1e-6f;
    m.setup.ChannelCount = 4;
    const float amps[12] = {0.039f, 0.039f, 0.039f, 0.05f, 0.05f, 0.06f,
                            0.06f, 0.07f, 0.07f, 0.04f, 0.04f, 0.04f};
    for (int i = 0; i < total; ++i) {
      const int c = i / kPeriod, j = i % kPeriod;
      const int high2 = c == 3 ? 30 : c == 7 ? 70 : 50;
      // Low first, so every cycle starts at a rising edge well inside the record.
      m.ChWave(0)[i] = j < 50 ? 0.0f : amps[c];
      m.ChWave(1)[i] = j < kPeriod - high2 ? 0.0f : 5.0f;
      m.ChWave(2)[i] = 0;
      m.ChWave(3)[i] = 0;
    }
    for (int ch = 0; ch < 4; ++ch) {
      m.setup.ChDisplay[ch] = ch < 2 ? "ON" : "OFF";
      m.setup.VoltPerDiv[ch] = 0.01f;
    }
    s = core::Settings{};
    s.SmoothingNo = "1";
    s.ch[1].InputSignal = "Duty";
    QuietOutput out;
    core::RunAnalysis(core::Driver::FileAnalysis, m, s, {"FILE", true}, out);
    grid = makeResultGrid();
  }

  GridEditOutcome commit(int32_t row, int32_t col, const std::string& text) {
    grid->setCurrent(row, col);
    const BeginEditOutcome b = BeginGridEdit(ed, *grid);
    EXPECT_TRUE(b.opened);
    return GridEdit(ed, kKeyEnter, text, *grid, m, s, ctx);
  }

  std::vector<int32_t> marks(int ch, int k) const {
    std::vector<int32_t> out;
    for (int i = 0; i < m.ChResult[ch][k].NgCount; ++i)
      out.push_back(k == 0 ? m.CycleMark(ch, i).Mark0 : m.CycleMark(ch, i).Mark1);
    return out;
  }

  core::Model& m = sharedModel();
  core::Settings s;
  std::unique_ptr<Grid> grid;
  GridEditState ed;
  GridEditContext ctx{true};
};

TEST_F(GridEditTest, OnlyTheLimitColumnsOfTheChannelRowsOpenTheEditBox) {
  grid->setText(4, 9, "12.5");
  for (int32_t row = 0; row < kResultRows; ++row) {
    for (int32_t col = 0; col < kResultCols; ++col) {
      GridEditState e;
      grid->setCurrent(row, col);
      const BeginEditOutcome b = BeginGridEdit(e, *grid);
      const bool editable = row >= 2 && (col == 8 || col == 9);
      EXPECT_EQ(b.opened, editable) << row << "," << col;
      EXPECT_EQ(e.visible, editable);
      if (editable) {
        EXPECT_EQ(e.EditRow, row);
        EXPECT_EQ(e.EditCol, col);
      }
    }
  }
  grid->setCurrent(4, 9);
  EXPECT_EQ(BeginGridEdit(ed, *grid).text, "12.5");
}

TEST_F(GridEditTest, EscapeStoresNothingAndReturnsToTheEditedCell) {
  grid->setText(2, 8, "400");
  m.ChResult[0][0].LowerLimit = 400;
  grid->setCurrent(2, 8);
  ASSERT_TRUE(BeginGridEdit(ed, *grid).opened);
  grid->setCurrent(5, 3);
  const GridEditOutcome o = GridEdit(ed, kKeyEscape, "999", *grid, m, s, ctx);
  EXPECT_EQ(o.action, GridEditOutcome::Action::Cancelled);
  EXPECT_TRUE(o.hideEditBox);
  EXPECT_FALSE(ed.visible);
  EXPECT_EQ(grid->row(), 2);
  EXPECT_EQ(grid->col(), 8);
  EXPECT_EQ(grid->text(2, 8), "400");
  EXPECT_EQ(m.ChResult[0][0].LowerLimit, 400.0f);
  // A closed box neither commits nor cancels.
  EXPECT_EQ(GridEdit(ed, kKeyEnter, "1", *grid, m, s, ctx).action, GridEditOutcome::Action::None);
  EXPECT_EQ(m.ChResult[0][0].LowerLimit, 400.0f);
}

TEST_F(GridEditTest, VRateTenAcceptsFortyToSixtyMillivoltsThroughTheGrid) {
  s.ch[0].VRate = "10";
  ASSERT_EQ(m.ChResult[0][0].CycleCount, 11);
  commit(2, 8, "400");
  const GridEditOutcome o = commit(2, 9, "600");
  EXPECT_EQ(o.action, GridEditOutcome::Action::Committed);
  EXPECT_TRUE(o.redisplay);
  EXPECT_EQ(o.searchBar, 0);
  EXPECT_EQ(m.ChResult[0][0].LowerLimit, 400.0f);
  EXPECT_EQ(m.ChResult[0][0].UpperLimit, 600.0f);
  EXPECT_EQ(grid->text(2, 9), "600");
  // Cycle i runs over the high parts of periods i and i+1 and has its middle edge at
  // 100 (i + 1): 39, 39, 50, 50, 60, 60, 70, 70, 70, 40, 40 mV. 40 and 60 pass.
  EXPECT_EQ(marks(0, 0), (std::vector<int32_t>{100, 200, 700, 800, 900}));
}

// The re-analysis of a commit keeps each channel's counts: the cycles its statistics cover.
TEST_F(GridEditTest, ACommitKeepsTheCycleCountsOfEveryShownChannel) {
  const int32_t cycles[2] = {m.ChResult[0][core::kTime].TotalCount,
                             m.ChResult[1][core::kDuty].TotalCount};
  ASSERT_EQ(cycles[0], 11);
  ASSERT_EQ(cycles[1], 11);
  commit(2, 8, "30");
  commit(5, 9, "60");
  for (int ch = 0; ch < 2; ++ch)
    for (int kind = 0; kind < core::kKinds; ++kind) {
      EXPECT_EQ(m.ChResult[ch][kind].TotalCount, cycles[ch]) << ch << "," << kind;
      EXPECT_EQ(m.ChResult[ch][kind].CycleCount, cycles[ch]) << ch << "," << kind;
    }
  Disp_Result(*grid, m, s);
  EXPECT_EQ(grid->text(2, 7), "11");
  EXPECT_EQ(grid->text(4, 7), "11");
}

// What was typed stays visible after the display that ends the commit, in both rows.
TEST_F(GridEditTest, TypedLimitsStayShownAfterTheDisplay) {
  commit(2, 8, "400");
  commit(2, 9, "6e2");
  commit(3, 9, "55.5");
  Disp_Result(*grid, m, s);
  EXPECT_EQ(grid->text(2, 8), "400");
  EXPECT_EQ(grid->text(2, 9), "600");
  EXPECT_EQ(grid->text(3, 8), "0");
  EXPECT_EQ(grid->text(3, 9), "55.5");
  // A limit that is not a number is shown as the 0 that is in force.
  commit(2, 8, "abc");
  Disp_Result(*grid, m, s);
  EXPECT_EQ(grid->text(2, 8), "0");
}

TEST_F(GridEditTest, UpperBelowLowerMarksEveryCycle) {
  commit(3, 8, "60");
  commit(3, 9, "40");
  EXPECT_EQ(m.ChResult[0][1].NgCount, m.ChResult[0][1].CycleCount);
  EXPECT_GT(m.ChResult[0][1].NgCount, 0);
}

TEST_F(GridEditTest, RowFiveSetsTheDutyLimitsOfChannelTwoAndMarksItsCycles) {
  commit(5, 8, "40");
  const GridEditOutcome o = commit(5, 9, "60");
  EXPECT_EQ(o.searchBar, 3);
  EXPECT_TRUE(o.resetSearchBars);
  EXPECT_EQ(m.ChResult[1][1].LowerLimit, 40.0f);
  EXPECT_EQ(m.ChResult[1][1].UpperLimit, 60.0f);
  // The amplitude limits of channel 2 are untouched.
  EXPECT_EQ(m.ChResult[1][0].LowerLimit, 0.0f);
  std::vector<int32_t> expected;
  for (int i = 0; i < m.ChResult[1][1].CycleCount; ++i) {
    const double d = m.CycleData(1, i).Duty;
    if (d < 40 || d > 60) expected.push_back(m.CycleData(1, i).MidEdge);
  }
  EXPECT_EQ(expected.size(), 2u);
  EXPECT_EQ(marks(1, 1), expected);
}

TEST_F(GridEditTest, ACommitAnalysesShownChannelsAgainAndLeavesHiddenOnes) {
  // Stale values in a hidden channel stay; a shown channel's marks of its other row are cleared.
  m.ChResult[2][0].TotalCount = 77;
  m.ChResult[0][1].NgCount = 4;
  m.ChResult[0][0].TotalCount = 0;
  commit(2, 9, "1e9");
  EXPECT_EQ(m.ChResult[2][0].TotalCount, 77);
  EXPECT_EQ(m.ChResult[0][1].NgCount, 0);
  EXPECT_GT(m.ChResult[0][0].TotalCount, 0);
  EXPECT_EQ(m.ChResult[0][0].NgCount, 0);  // every cycle between 0 and 1e9
}

TEST_F(GridEditTest, AFaultyStepIsReportedAndTheRestStillRuns) {
  s.ch[0].VRate = "ten";
  GridEditOutcome o = commit(2, 9, "abc");
  EXPECT_EQ(m.ChResult[0][0].UpperLimit, 0.0f);  // no leading number: 0
  EXPECT_EQ(o.status, "V Rate: not a number.");
  EXPECT_EQ(m.ChResult[0][0].NgCount, 0);
  EXPECT_TRUE(o.hideEditBox);

  s.ch[0].VRate = "1";
  s.MaxCycles = "x";
  o = commit(3, 9, "51");
  EXPECT_EQ(o.status, "Max Periods: not a number.");
  EXPECT_EQ(m.ChResult[0][1].UpperLimit, 51.0f);
  EXPECT_GT(m.ChResult[0][1].NgCount, 0);  // the check ran on the cycles of the last analysis
}

TEST_F(GridEditTest, WithoutAWaveSetOnlyTheLimitIsStoredAndChecked) {
  ctx.wavesLoaded = false;
  m.ChResult[0][0].CycleCount = 0;
  const GridEditOutcome o = commit(2, 8, "3.5e2");
  EXPECT_EQ(m.ChResult[0][0].LowerLimit, 350.0f);
  EXPECT_FALSE(o.resetSearchBars);
  EXPECT_EQ(m.ChResult[0][0].NgCount, 0);
  EXPECT_TRUE(o.status.empty());
}

}  // namespace
}  // namespace pm::results
