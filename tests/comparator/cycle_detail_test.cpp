// SPDX-License-Identifier: GPL-3.0-or-later
#include "comparator/cycle_detail.h"

#include <gtest/gtest.h>

#include "results/grid_layout.h"

namespace pm::comparator {
namespace {

// The cycle table is filled from a model and settings, its limit cells are edited through key
// presses, and the verdicts are checked in the model, in the table and in the count cells of the
// result grid. A committed edit goes through BeginCycleEdit and then CycleEditKey, which stores
// the limit and judges at once; JudgeCounts followed by FillCycleGrid shows the same verdicts
// after an analysis. The model lives for the whole process and is shared by the tests, so SetUp
// clears its results before each one.
core::Model& sharedModel() {
  static auto* m = new core::Model();
  return *m;
}

// Channel 1 with 150 cycles, channel 2 with none, channel 4 a gate; the result grid shows the
// counts of channels 1 and 2.
class CycleDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.ChResult = {};
    m.ChResult[0][0].TotalCount = 150;
    s.ch[3].InputSignal = "Gate";
    s.ch[0].BackColor = 0x123456;
    table = makeCycleGrid();
    result = results::makeResultGrid();
    // Channel 1 has its count in row 2 and channel 2 in row 4. Row 3 stays empty, which lets a
    // test check that an empty count cell gets no colour.
    result->setText(2, kResultCountCol, "150");
    result->setText(4, kResultCountCol, "0");
  }

  // Puts the cursor on a cell, opens the editor and commits the text with Enter, key code 13. A
  // failed ASSERT leaves this helper but not the calling test.
  void type(int32_t row, int32_t col, const std::string& text) {
    table->setCurrent(row, col);
    ASSERT_EQ(BeginCycleEdit(ed, *table).action, CycleEditOutcome::Action::Opened);
    const CycleEditOutcome o = CycleEditKey(ed, 13, text, *table, *result, m);
    EXPECT_TRUE(o.runAnalysis);
  }

  // The grid returns optional colours, and an unset one equals no number, so this also fails for a
  // cell that was never coloured.
  void expectColours(const results::Grid& g, int32_t row, int32_t col, int32_t back, int32_t fore) {
    EXPECT_EQ(g.backColor(row, col), back) << row << "," << col;
    EXPECT_EQ(g.foreColor(row, col), fore) << row << "," << col;
  }

  core::Model& m = sharedModel();
  core::Settings s;
  std::unique_ptr<results::Grid> table, result;
  // Kept across several type() calls, so a commit has to leave it in a state from which the next
  // cell can be opened.
  CycleEditState ed;
};

TEST_F(CycleDetailTest, BeforeTheFirstAnalysisTotalAndJudgementStayEmpty) {
  m.ChResult[0][0].CountLowerLimit = 100;
  // The first flag says that no analysis has run. The model already holds 150 cycles, yet the
  // total must stay empty while the limit is shown.
  FillCycleGrid(*table, m, s, false, true);
  EXPECT_EQ(table->text(0, 5), "Go/NG");
  EXPECT_EQ(table->text(1, 1), "Period");
  EXPECT_EQ(table->text(1, 3), "100");
  for (int32_t row = 1; row <= 4; ++row) {
    EXPECT_EQ(table->text(row, kColTotal), "");
    EXPECT_EQ(table->text(row, kColGoNg), "");
    expectColours(*table, row, kColGoNg, kWhite, kBlack);
  }
  expectColours(*table, 1, 1, 0x123456, s.ch[0].ForeColor);
  expectColours(*table, 0, kColLower, kYellow, kBlack);
  // Column widths from column 0's 1000 twips.
  EXPECT_EQ(table->colWidth(0), 300);
  EXPECT_EQ(table->colWidth(1), 1300);
  EXPECT_EQ(table->colWidth(5), 700);
  // 1.05 times 4700 is 4935; the comparison allows for the rounding of 1.05f.
  EXPECT_FLOAT_EQ(table->width(), 1.05f * 4700);
}

TEST_F(CycleDetailTest, AfterAnAnalysisEveryChannelWithLimitsButTheGateIsJudged) {
  m.ChResult[0][0].CountLowerLimit = 100;
  m.ChResult[0][0].CountUpperLimit = 200;
  m.ChResult[2][0].CountUpperLimit = 10;
  // Judging comes before filling, as after a real analysis: it colours the result grid, and the
  // table then shows the verdicts. 150 lies within 100 .. 200, so channel 1 is Go.
  JudgeCounts(m, s, true, *result);
  FillCycleGrid(*table, m, s, true, true);
  EXPECT_EQ(table->text(1, kColTotal), "150");
  EXPECT_EQ(table->text(1, kColGoNg), "Go");
  expectColours(*table, 1, kColGoNg, kGreen, kBlack);
  expectColours(*result, 2, kResultCountCol, kGreen, kBlack);
  // Channel 2 has no count limits: its count is shown, without a verdict.
  EXPECT_EQ(table->text(2, kColTotal), "0");
  EXPECT_EQ(table->text(2, kColGoNg), "");
  expectColours(*table, 2, kColGoNg, kWhite, kBlack);
  EXPECT_FALSE(result->backColor(4, kResultCountCol).has_value());
  // Channel 3 has no cycle: never Go, though 0 lies within 0 .. 10.
  EXPECT_EQ(table->text(3, kColTotal), "0");
  EXPECT_EQ(table->text(3, kColGoNg), "NG");
  expectColours(*table, 3, kColGoNg, kRed, kWhite);
  EXPECT_FALSE(m.ChResult[2][0].CountGo);
  // The gate shows neither count nor limits.
  for (int32_t col : {kColTotal, kColLower, kColUpper, kColGoNg}) EXPECT_EQ(table->text(4, col), "");
  // Empty result cells are not coloured.
  EXPECT_FALSE(result->backColor(3, kResultCountCol).has_value());
}

TEST_F(CycleDetailTest, TypedLimitsJudgeAtOnceInBothGrids) {
  // The fill has to come first because a commit leaves the count column alone. JudgeCounts is not
  // called here, so the verdicts below come from the edits themselves.
  FillCycleGrid(*table, m, s, true, true);
  type(1, kColLower, "100");
  // Until this value is stored the limits are 100 .. 0, which no count can meet, so the verdict is
  // read only after both are typed.
  type(1, kColUpper, "200");
  EXPECT_EQ(table->text(1, kColGoNg), "Go");
  expectColours(*table, 1, kColGoNg, kGreen, kBlack);
  expectColours(*result, 2, kResultCountCol, kGreen, kBlack);
  type(1, kColLower, "160");
  EXPECT_EQ(m.ChResult[0][0].CountLowerLimit, 160);
  EXPECT_FALSE(m.ChResult[0][0].CountGo);
  EXPECT_EQ(table->text(1, kColGoNg), "NG");
  EXPECT_EQ(table->text(1, kColLower), "160");
  expectColours(*table, 1, kColGoNg, kRed, kWhite);
  expectColours(*result, 2, kResultCountCol, kRed, kWhite);
  EXPECT_EQ(table->text(1, kColTotal), "150");  // a commit does not rewrite the count
}

// The verdict of a count against its limits, typed into the table: none while both limits
// are 0, never Go without a cycle, otherwise both limits included.
TEST_F(CycleDetailTest, VerdictsOfTypedLimits) {
  struct Case {
    int32_t total;
    const char* lower;
    const char* upper;
    // An empty string stands for no verdict, which must be told apart from NG.
    const char* verdict;
  } cases[] = {
      {150, "0", "0", ""},    {0, "0", "0", ""},      {0, "0", "10", "NG"},
      {0, "-5", "5", "NG"},   {150, "100", "200", "Go"}, {150, "0", "150", "Go"},
      {150, "151", "200", "NG"}, {1, "1", "1", "Go"},  {150, "200", "100", "NG"},
  };
  FillCycleGrid(*table, m, s, true, true);
  // The cases run on the same model and grids, so each starts with the limits and colours of the
  // one before. That is how a case without a verdict can show that old colours are removed.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " in " + c.lower + " .. " + c.upper);
    m.ChResult[0][0].TotalCount = c.total;
    type(1, kColLower, c.lower);
    type(1, kColUpper, c.upper);
    const std::string v = c.verdict;
    EXPECT_EQ(table->text(1, kColGoNg), v);
    // CountGo is false both for NG and for no verdict, so the flag alone cannot tell the two
    // apart.
    EXPECT_EQ(m.ChResult[0][0].CountGo, v == "Go");
    if (v.empty()) {
      expectColours(*table, 1, kColGoNg, kWhite, kBlack);
      // No verdict: the result grid's count cell loses the colours of the last one.
      EXPECT_FALSE(result->backColor(2, kResultCountCol).has_value());
      EXPECT_FALSE(result->foreColor(2, kResultCountCol).has_value());
    } else {
      expectColours(*table, 1, kColGoNg, v == "Go" ? kGreen : kRed, v == "Go" ? kBlack : kWhite);
      expectColours(*result, 2, kResultCountCol, v == "Go" ? kGreen : kRed,
                    v == "Go" ? kBlack : kWhite);
    }
    // The next fill shows the same verdict.
    FillCycleGrid(*table, m, s, true, false);
    EXPECT_EQ(table->text(1, kColGoNg), v);
  }
}

// Typed text is never refused, unlike a field of a comparator file: text without a number gives 0,
// and a number too large is held at the int32 maximum. Halves round to even, so 12.5 becomes 12
// and 13.5 becomes 14.
TEST_F(CycleDetailTest, TypedTextsAreReadByTheirLeadingNumber) {
  struct Case {
    const char* text;
    int32_t stored;
  } cases[] = {{"abc", 0}, {"12.5", 12}, {"13.5x", 14}, {" -3", -3}, {"1e20", INT32_MAX}};
  for (const Case& c : cases) {
    type(2, kColUpper, c.text);
    EXPECT_EQ(m.ChResult[1][0].CountUpperLimit, c.stored) << c.text;
  }
}

TEST_F(CycleDetailTest, OnlyLimitCellsOpenAndEscapeStoresNothing) {
  FillCycleGrid(*table, m, s, true, true);
  for (int32_t row = 0; row < kCycleGridRows; ++row)
    for (int32_t col = 0; col < kCycleGridCols; ++col) {
      // A new state for each cell keeps an editor opened by the last cell from affecting this one.
      CycleEditState e;
      table->setCurrent(row, col);
      // The gate's row is included: its limits are shown empty, but its cells can still be opened.
      const bool editable = row >= 1 && (col == kColLower || col == kColUpper);
      EXPECT_EQ(BeginCycleEdit(e, *table).action == CycleEditOutcome::Action::Opened, editable)
          << row << "," << col;
    }
  m.ChResult[0][0].CountLowerLimit = 5;
  table->setCurrent(1, kColLower);
  BeginCycleEdit(ed, *table);
  // Moves the cursor away while the editor is open. Escape, key code 27, must bring it back to the
  // edited cell, so the editor has to remember row and column itself.
  table->setCurrent(3, 1);
  const CycleEditOutcome o = CycleEditKey(ed, 27, "99", *table, *result, m);
  EXPECT_EQ(o.action, CycleEditOutcome::Action::Cancelled);
  EXPECT_FALSE(o.runAnalysis);
  EXPECT_EQ(m.ChResult[0][0].CountLowerLimit, 5);
  EXPECT_EQ(table->row(), 1);
  EXPECT_EQ(table->col(), kColLower);
  EXPECT_FALSE(ed.visible);
}

}  // namespace
}  // namespace pm::comparator
