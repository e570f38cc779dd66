// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pm::results {
namespace {

// Exercises the Grid cell store, the free routines built on its current cell, the text of a
// selection and the listener calls. Tests change a grid through one path and read it back through
// another. text() leaves the current cell where it is, while SetCell, GetCell and the range
// routines move it, so several tests check row() and col() after a call. Size tests shrink the
// grid and then grow it again, because a cell outside the grid reads empty whether or not its
// content was dropped.
TEST(Grid, UnwrittenAndOutsideCellsReadEmptyAndRefuseWrites) {
  Grid g(10, 4, 1, 1);
  EXPECT_EQ(g.text(3, 2), "");
  EXPECT_FALSE(g.setText(10, 0, "x"));
  EXPECT_FALSE(g.setText(0, 4, "x"));
  EXPECT_FALSE(g.setText(-1, 0, "x"));
  EXPECT_EQ(g.text(10, 0), "");
  EXPECT_EQ(g.text(-1, -1), "");
  EXPECT_FALSE(g.backColor(10, 0).has_value());
  EXPECT_EQ(g.colWidth(4), 0);

  SetCell(g, 2, 1, "keep");
  SetCell(g, 99, 1, "ignored");  // outside: neither written nor made current
  EXPECT_EQ(g.row(), 2);
  EXPECT_EQ(g.col(), 1);
  EXPECT_EQ(GetCell(g, 99, 1), "");
  EXPECT_EQ(g.row(), 2);
}

// Rows live in chunks; shrinking across and inside a chunk must drop exactly the rows beyond
// the new end, so that growing again shows them empty.
TEST(Grid, SetRowsKeepsCellsInRangeAndDropsTheRest) {
  Grid g(5000, 3, 0, 0);
  // 1023/1024 and 2047/2048 lie on either side of multiples of 1024. 1500/1501 lie on either side
  // of the cut made below: row 1500 is the last one kept, 1501 the first one dropped, both between
  // the same two multiples.
  const std::vector<int32_t> written = {0, 1023, 1024, 1500, 1501, 2047, 2048, 4999};
  for (int32_t r : written) {
    ASSERT_TRUE(g.setText(r, 2, "r" + std::to_string(r)));
    // The row number serves as the colour, so row 0 also checks that a stored 0 counts as set.
    ASSERT_TRUE(g.setBackColor(r, 2, r));
  }
  g.setRows(1501);
  EXPECT_EQ(g.rows(), 1501);
  EXPECT_FALSE(g.setText(1501, 0, "x"));
  g.setRows(5000);
  for (int32_t r : written) {
    if (r < 1501) {
      EXPECT_EQ(g.text(r, 2), "r" + std::to_string(r)) << r;
      EXPECT_EQ(g.backColor(r, 2), r) << r;
    } else {
      EXPECT_EQ(g.text(r, 2), "") << r;
      EXPECT_FALSE(g.backColor(r, 2).has_value()) << r;
    }
  }
}

TEST(Grid, SetColsKeepsCellsInRangeAndNewColumnsGetTheDefaultWidth) {
  // The fifth argument is the default column width.
  Grid g(3, 4, 0, 0, 777);
  g.setText(1, 1, "b");
  g.setText(1, 3, "d");
  g.setForeColor(1, 3, 5);
  g.setColWidth(1, 50);
  g.setCols(2);
  // Column 3 was dropped and is now new: its text, colour and width must not return, while column
  // 1 keeps its own width of 50.
  g.setCols(6);
  EXPECT_EQ(g.text(1, 1), "b");
  EXPECT_EQ(g.text(1, 3), "");
  EXPECT_FALSE(g.foreColor(1, 3).has_value());
  EXPECT_EQ(g.colWidth(1), 50);
  EXPECT_EQ(g.colWidth(3), 777);
  EXPECT_TRUE(g.setText(1, 5, "f"));  // a row written before the grid grew takes new columns
  EXPECT_EQ(g.text(1, 5), "f");
}

TEST(Grid, ShrinkingPullsFixedCountsAndCurrentCellIntoRange) {
  Grid g(20, 6, 5, 1);
  SetCell(g, 15, 4, "x");
  g.setSelectionEnd(19, 5);
  g.setRows(3);
  g.setCols(2);
  // Five fixed rows no longer fit into three. The current cell (15, 4) and the selection end (19,
  // 5) both move to the last cell left, (2, 1).
  EXPECT_EQ(g.fixedRows(), 3);
  EXPECT_EQ(g.row(), 2);
  EXPECT_EQ(g.col(), 1);
  EXPECT_EQ(g.rowSel(), 2);
  EXPECT_EQ(g.colSel(), 1);
  // A negative count empties the grid; with no cell left, the selection must still read as empty
  // text.
  g.setRows(-4);
  EXPECT_EQ(g.rows(), 0);
  EXPECT_EQ(g.selectionText(), "");
}

TEST(Grid, ColoursDistinguishUnsetFromAnyValue) {
  Grid g(4, 4, 0, 0);
  EXPECT_FALSE(g.backColor(1, 1).has_value());
  // The cast keeps the bit pattern of a value above the int32_t maximum, so a negative colour must
  // be stored as a colour too.
  SetCellColors(g, 1, 1, 0, static_cast<int32_t>(0x80000012u));
  EXPECT_EQ(g.backColor(1, 1), 0);  // black is a colour, not "unset"
  EXPECT_EQ(g.foreColor(1, 1), static_cast<int32_t>(0x80000012u));
  EXPECT_EQ(g.row(), 1);
  EXPECT_EQ(g.col(), 1);
  g.setBackColor(2, 2, 255);
  EXPECT_FALSE(g.foreColor(2, 2).has_value());
  g.clearTexts();
  EXPECT_EQ(g.backColor(2, 2), 255);
  // One cell back to unset; the others keep theirs.
  g.clearCellColors(1, 1);
  EXPECT_FALSE(g.backColor(1, 1).has_value());
  EXPECT_FALSE(g.foreColor(1, 1).has_value());
  EXPECT_EQ(g.backColor(2, 2), 255);
  g.clearCellColors(9, 9);  // outside: nothing
  g.clearColors();
  EXPECT_FALSE(g.backColor(2, 2).has_value());
}

TEST(Grid, ClearTextsEmptiesEveryCellAndKeepsTheRest) {
  Grid g(3000, 5, 5, 1);
  g.setText(0, 0, "a");
  g.setText(2999, 4, "z");
  g.setColWidth(0, 1234);
  g.clearTexts();
  EXPECT_EQ(g.text(0, 0), "");
  EXPECT_EQ(g.text(2999, 4), "");
  EXPECT_EQ(g.rows(), 3000);
  EXPECT_EQ(g.fixedRows(), 5);
  EXPECT_EQ(g.colWidth(0), 1234);
  // Cleared cells stay part of the grid and take text again, even in the last row.
  EXPECT_TRUE(g.setText(2999, 4, "again"));
  EXPECT_EQ(g.text(2999, 4), "again");
}

TEST(GridRoutines, RangesWriteTheirCellsAndLeaveTheLastAsCurrent) {
  Grid g(6, 6, 0, 0);
  const std::vector<std::string> t = {"a", "b", "c", "d"};
  // The 2 is the last column, not a count: columns 0 to 2 take a, b and c, and d is left over.
  SetRowCells(g, 1, 2, t);
  EXPECT_EQ(g.text(1, 0), "a");
  EXPECT_EQ(g.text(1, 2), "c");
  EXPECT_EQ(g.text(1, 3), "");
  EXPECT_EQ(g.row(), 1);
  EXPECT_EQ(g.col(), 2);

  SetRowRange(g, 2, 3, 5, t);
  EXPECT_EQ(g.text(2, 3), "a");
  EXPECT_EQ(g.text(2, 5), "c");
  EXPECT_EQ(g.col(), 5);

  // Here the range comes first and the fixed column after it, whereas SetRowRange takes its fixed
  // row first.
  SetColumnRange(g, 2, 4, 0, t);
  EXPECT_EQ(g.text(2, 0), "a");
  EXPECT_EQ(g.text(4, 0), "c");
  EXPECT_EQ(g.row(), 4);
  EXPECT_EQ(g.col(), 0);

  // A list shorter than the range fills only what it has texts for.
  const std::vector<std::string> two = {"x", "y"};
  // The range has six cells but only two texts, so the current cell stops at column 1, the last
  // one written.
  SetRowRange(g, 5, 0, 5, two);
  EXPECT_EQ(g.text(5, 1), "y");
  EXPECT_EQ(g.text(5, 2), "");
  EXPECT_EQ(g.col(), 1);

  // text() reads without moving the current cell; GetCell moves it.
  EXPECT_EQ(g.text(1, 0), "a");
  EXPECT_EQ(g.row(), 5);
  EXPECT_EQ(GetCell(g, 1, 0), "a");
  EXPECT_EQ(g.row(), 1);
  EXPECT_EQ(g.col(), 0);
}

TEST(GridSelection, TabsBetweenCellsCarriageReturnsBetweenRows) {
  Grid g(5, 5, 0, 0);
  g.setText(1, 1, "a");
  g.setText(1, 2, "b");
  g.setText(2, 2, "d");
  // Cell (2, 1) was never written, so the second row starts with an empty text and its tab: "a",
  // tab, "b", return, tab, "d".
  EXPECT_EQ(g.rangeText(1, 1, 2, 2), "a\tb\r\td");
  EXPECT_EQ(g.rangeText(2, 2, 1, 1), "a\tb\r\td");  // corners in either order
  EXPECT_EQ(g.rangeText(4, 4, 9, 9), "");          // limited to the grid: one empty cell

  g.setCurrent(2, 2);
  EXPECT_EQ(g.selectionText(), "d");  // nothing selected: the current cell
  // The selection runs from the current cell (2, 2) up and left to (1, 1), yet reads in the same
  // order as from the top left.
  ASSERT_TRUE(g.setSelectionEnd(1, 1));
  EXPECT_EQ(g.selectionText(), "a\tb\r\td");
  g.setCurrent(1, 2);  // moving the current cell drops the selection
  EXPECT_EQ(g.selectionText(), "b");
}

// Keeps the calls in order of arrival, so a test can check both their number and their arguments.
struct RecordingListener : GridListener {
  std::vector<std::pair<int32_t, int32_t>> cells;
  int structure = 0;
  std::vector<bool> visibility;
  void cellChanged(int32_t r, int32_t c) override { cells.emplace_back(r, c); }
  void structureChanged() override { ++structure; }
  void visibilityChanged(bool v) override { visibility.push_back(v); }
};

TEST(GridListener, CellNotificationsOnlyWhileVisible) {
  Grid g(4, 4, 0, 0);
  RecordingListener l;
  g.setListener(&l);
  g.setText(1, 1, "shown");
  g.setVisible(false);
  g.setText(2, 2, "hidden");
  g.setBackColor(2, 2, 1);
  // Changes made while hidden are not reported later: showing the grid again sends the visibility
  // call alone, and cells still holds just (1, 1).
  g.setVisible(true);
  // The one change of size here, which accounts for the single structure call.
  g.setRows(3);
  ASSERT_EQ(l.cells.size(), 1u);
  EXPECT_EQ(l.cells[0], std::make_pair(1, 1));
  EXPECT_EQ(l.visibility, (std::vector<bool>{false, true}));
  EXPECT_EQ(l.structure, 1);
}

}  // namespace
}  // namespace pm::results
