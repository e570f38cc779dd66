// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/grid_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pm::results {
namespace {

// Checks the factories and layout functions of the result, log and detail grids. The layout tests
// make a grid, lay it out together with a GridBases that stores the unscaled column width, and
// then read widths, headers and row counts back. The log and detail tests lay one grid out several
// times with the same bases, so the later calls depend on the base the first one stored. rowTexts
// and colTexts collect a run of cells, both ends included, so that a whole header compares in one
// step.
std::vector<std::string> rowTexts(const Grid& g, int32_t row, int32_t c0, int32_t c1) {
  std::vector<std::string> out;
  for (int32_t c = c0; c <= c1; ++c) out.push_back(g.text(row, c));
  return out;
}

std::vector<std::string> colTexts(const Grid& g, int32_t col, int32_t r0, int32_t r1) {
  std::vector<std::string> out;
  for (int32_t r = r0; r <= r1; ++r) out.push_back(g.text(r, col));
  return out;
}

TEST(GridFactories, DesignDimensions) {
  auto r = makeResultGrid();
  EXPECT_EQ(r->rows(), 10);
  EXPECT_EQ(r->cols(), 15);
  EXPECT_EQ(r->fixedRows(), 2);
  EXPECT_EQ(r->fixedCols(), 3);
  auto l = makeLogGrid();
  // Five fixed header rows plus 16000 data rows.
  EXPECT_EQ(l->rows(), 16005);
  EXPECT_EQ(l->cols(), 21);
  EXPECT_EQ(l->fixedRows(), 5);
  EXPECT_EQ(l->fixedCols(), 1);
  // The argument is the width its columns start with, read back below from the last one.
  auto d = makeDetailGrid(1500);
  EXPECT_EQ(d->rows(), 1005);
  EXPECT_EQ(d->cols(), 5);
  EXPECT_EQ(d->fixedRows(), 5);
  EXPECT_EQ(d->fixedCols(), 1);
  EXPECT_EQ(d->colWidth(4), 1500);
}

TEST(LayoutResultGrid, WidthsHeadersAndChannelCells) {
  auto g = makeResultGrid(1234);
  GridBases bases;
  core::Settings s;
  s.ch[1].SigName = "A phase";
  s.ch[3].InputSignal = "Gate";
  s.ch[2].BackColor = 0x00112233;
  // Old text in a header cell that the layout leaves blank: it must be gone afterwards.
  g->setText(0, 5, "stale");
  LayoutResultGrid(*g, bases, s);

  EXPECT_EQ(bases.ResultColBase, 1234);
  // 370.2, 1604.2, 1048.9, 1727.6 to the nearest integer.
  EXPECT_EQ(g->colWidth(0), 370);
  EXPECT_EQ(g->colWidth(1), 1604);
  EXPECT_EQ(g->colWidth(2), 1049);
  // The two limit columns get 2.3 times the base, 2838.2 rounded to 2838; the rest get 1.4 times.
  for (int32_t c = 3; c < 15; ++c) EXPECT_EQ(g->colWidth(c), c == 8 || c == 9 ? 2838 : 1728) << c;
  // Only columns 0 to 7 count towards the grid's own width, five of them 1728 wide; the limit
  // columns are left out. The sum is 11663, and 1.05 times that is 12246.15, hence the float
  // comparison.
  EXPECT_FLOAT_EQ(g->width(), 1.05f * (370 + 1604 + 1049 + 5 * 1728));

  EXPECT_EQ(g->text(0, 5), "");
  EXPECT_EQ(rowTexts(*g, 1, 0, 10),
            (std::vector<std::string>{"", "Signal Name", "Type", "Min", "Max", "Mean", "σ",
                                      "Total Counts", "Duty LL (%)", "Duty UL (%)", ""}));
  // The limit columns say what they limit and in which unit: the amplitude limits of a
  // channel's first row in header row 0, the duty limits of its second row in header row 1.
  EXPECT_EQ(rowTexts(*g, 0, 7, 10),
            (std::vector<std::string>{"", "Ample LL (mV×V Rate)", "Ample UL (mV×V Rate)", ""}));
  EXPECT_EQ(colTexts(*g, 0, 2, 9),
            (std::vector<std::string>{"1", "", "2", "", "3", "", "4", ""}));
  // Channel index i has its first row at 2 + 2i, so ch[1] shows in row 4 and ch[3] in row 8.
  // Channels the test did not set show the default texts.
  EXPECT_EQ(colTexts(*g, 1, 2, 9),
            (std::vector<std::string>{"Signal Name", "", "A phase", "", "Signal Name", "",
                                      "Signal Name", ""}));
  EXPECT_EQ(colTexts(*g, 2, 2, 9),
            (std::vector<std::string>{"Period", "", "Period", "", "Period", "", "Gate", ""}));
  EXPECT_EQ(g->backColor(2, 1), 65535);
  EXPECT_EQ(g->backColor(6, 1), 0x00112233);
  EXPECT_EQ(g->foreColor(6, 1), 0);                                       // black text on Ch3
  EXPECT_EQ(g->foreColor(8, 1), static_cast<int32_t>(0x80000012u));       // system colour
  EXPECT_FALSE(g->backColor(3, 1).has_value());  // second rows carry no colour
  EXPECT_TRUE(g->visible());
}

TEST(LayoutLogGrid, HeadersRowsAndStoredBase) {
  auto g = makeLogGrid();
  GridBases bases;
  LayoutLogGrid(*g, bases, 16000, true);
  EXPECT_EQ(g->rows(), 16005);
  EXPECT_EQ(bases.LogColBase, 1000);
  EXPECT_EQ(g->colWidth(0), 1100);
  for (int32_t c = 1; c < 21; ++c) EXPECT_EQ(g->colWidth(c), 1200) << c;

  EXPECT_EQ(colTexts(*g, 0, 0, 4),
            (std::vector<std::string>{"Channel", "Sig. Name", "Sig. Type", "", "Unit"}));
  // Each channel takes five columns from 1 + 5 ch on, so the fourth fills columns 16 to 20, the
  // last of the 21.
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t c = 1 + 5 * ch;
    EXPECT_EQ(g->text(0, c), std::to_string(ch + 1));
    EXPECT_EQ(g->text(0, c + 1), "");
    EXPECT_EQ(g->text(2, c + 4), "Total");
    EXPECT_EQ(rowTexts(*g, 3, c, c + 4),
              (std::vector<std::string>{"Min", "Max", "Mean", "σ", "Counts"}));
  }

  // A later run: column 0 is already scaled; the stored base keeps the widths as they are.
  g->clearTexts();
  // Scaling the current widths again would give 1100 × 1.1 = 1210 for column 0. The headers must
  // come back too, as the texts were just cleared.
  LayoutLogGrid(*g, bases, 3, false);
  EXPECT_EQ(g->rows(), 8);
  EXPECT_EQ(bases.LogColBase, 1000);
  EXPECT_EQ(g->colWidth(0), 1100);
  EXPECT_EQ(g->colWidth(20), 1200);
  EXPECT_EQ(g->text(3, 20), "Counts");

  LayoutLogGrid(*g, bases, 0, false);
  EXPECT_EQ(g->rows(), 5);
  // A negative count acts like zero: the five header rows remain.
  LayoutLogGrid(*g, bases, -7, false);
  EXPECT_EQ(g->rows(), 5);
}

TEST(LayoutDetailGrid, HeadersRowsAndStoredBase) {
  auto g = makeDetailGrid();
  GridBases bases;
  LayoutDetailGrid(*g, bases, 15000, true);
  EXPECT_EQ(g->rows(), 15005);
  EXPECT_EQ(bases.DetailColBase, 1000);
  for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(g->colWidth(c), 1300) << c;
  EXPECT_EQ(rowTexts(*g, 0, 0, 4), (std::vector<std::string>{"Channel", "1", "2", "3", "4"}));
  EXPECT_EQ(colTexts(*g, 0, 1, 4),
            (std::vector<std::string>{"Sig. Name", "Sig. Type", "Total No.", "Unit"}));

  // Growing far past the first size keeps the widths at 1.3 times the stored 1000, not 1.3 times
  // 1300.
  LayoutDetailGrid(*g, bases, 500000, false);
  EXPECT_EQ(g->rows(), 500005);
  EXPECT_EQ(g->colWidth(0), 1300);
  LayoutDetailGrid(*g, bases, 0, false);
  EXPECT_EQ(g->rows(), 5);
  EXPECT_EQ(g->text(4, 0), "Unit");
}

// A layout without takeBase before any base was taken must not collapse the columns.
TEST(LayoutDetailGrid, MissingBaseIsTakenFromTheGrid) {
  auto g = makeDetailGrid(900);
  GridBases bases;
  LayoutDetailGrid(*g, bases, 10, false);
  EXPECT_EQ(bases.DetailColBase, 900);
  // 1.3 × 900 = 1170.
  EXPECT_EQ(g->colWidth(3), 1170);
}

}  // namespace
}  // namespace pm::results
