// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/grid_layout.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "core/number_text.h"

namespace pm::results {
namespace {

// Sizes the result, log and detail grids and writes their fixed texts. The make functions only
// create a grid with its dimensions; the matching layout call then hides it, settles a base width
// in GridBases, makes the column widths multiples of that base and fills in the headers. The base
// is read from column 0 before that column is overwritten, so the read has to come first. A width
// that cannot be converted to int32 becomes 0.
int32_t scaled(int32_t base, double factor) {
  return core::toInt32(static_cast<double>(base) * factor).value_or(0);
}

// Hides the grid for the duration of a rewrite.
class HiddenWhile {
 public:
  // The earlier state is not kept: the grid is visible after the layout even if the caller had
  // hidden it, which is why DispDetailData hides its grid again after LayoutDetailGrid.
  explicit HiddenWhile(Grid& g) : g_(g) { g_.setVisible(false); }
  ~HiddenWhile() { g_.setVisible(true); }
  HiddenWhile(const HiddenWhile&) = delete;
  HiddenWhile& operator=(const HiddenWhile&) = delete;

 private:
  Grid& g_;
};

int32_t dataRowCount(int32_t dataRows) {
  // Added in 64 bits, so a count near INT32_MAX is capped instead of overflowing. Zero or a
  // negative count leaves the 5 header rows; 16000 gives 16005.
  const int64_t n = static_cast<int64_t>(dataRows > 0 ? dataRows : 0) + kHeaderRows;
  return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

// A base that was never taken (0) is taken now, so that a layout without takeBase cannot
// collapse the columns to zero width.
int32_t base(int32_t& stored, const Grid& g, bool takeBase) {
  if (takeBase || stored == 0) stored = g.colWidth(0);
  return stored;
}

}  // namespace

std::unique_ptr<Grid> makeResultGrid(int32_t colWidth) {
  return std::make_unique<Grid>(kResultRows, kResultCols, 2, 3, colWidth);
}

std::unique_ptr<Grid> makeLogGrid(int32_t colWidth) {
  return std::make_unique<Grid>(kLogDesignRows, kLogCols, kHeaderRows, 1, colWidth);
}

std::unique_ptr<Grid> makeDetailGrid(int32_t colWidth) {
  return std::make_unique<Grid>(kDetailDesignRows, kDetailCols, kHeaderRows, 1, colWidth);
}

void LayoutResultGrid(Grid& g, GridBases& bases, const core::Settings& s) {
  HiddenWhile hidden(g);
  const int32_t b = bases.ResultColBase = g.colWidth(0);
  g.setColWidth(0, scaled(b, 0.3));
  g.setColWidth(1, scaled(b, 1.3));
  g.setColWidth(2, scaled(b, 0.85));
  for (int32_t c = 3; c < kResultCols; ++c) g.setColWidth(c, scaled(b, 1.4));
  // The limit columns lie beyond the part in view; they are as wide as their headers.
  for (int32_t c : {kLowerLimitCol, kUpperLimitCol}) g.setColWidth(c, scaled(b, 2.3));
  // Only columns 0 to 7 set the grid's width, with 5% to spare. A base of 1000 gives 300 + 1300 +
  // 850 + 5 × 1400 = 9450, so the width is 9922.5.
  int64_t sum = 0;
  for (int32_t c = 0; c <= 7; ++c) sum += g.colWidth(c);
  g.setWidth(static_cast<float>(1.05 * static_cast<double>(sum)));

  const std::array<std::string, 13> row0 = {"", "", "", "", "", "", "", "",
                                             kAmpleLowerHeader, kAmpleUpperHeader};
  SetRowCells(g, 0, 12, row0);
  const std::array<std::string, kResultCols> row1 = {
      "", "Signal Name", "Type", "Min", "Max", "Mean", "σ", "Total Counts",
      kDutyLowerHeader, kDutyUpperHeader};
  SetRowCells(g, 1, kResultCols - 1, row1);
  for (int ch = 0; ch < core::kChannels; ++ch)
    SetCellColors(g, resultRow(ch), 1, s.ch[ch].BackColor, s.ch[ch].ForeColor);

  const std::array<std::string, 7> numbers = {"1", "", "2", "", "3", "", "4"};
  SetColumnRange(g, 2, 8, 0, numbers);
  // Entry 2ch belongs to row 2 + 2ch; the odd entries stay empty. Channel index 3 uses entry 6,
  // the last one of types, whose range ends at row 8 while names runs on to row 9.
  std::array<std::string, 7> types{};
  std::array<std::string, 8> names{};
  for (int ch = 0; ch < core::kChannels; ++ch) {
    types[static_cast<size_t>(2 * ch)] = s.ch[ch].InputSignal;
    names[static_cast<size_t>(2 * ch)] = s.ch[ch].SigName;
  }
  SetColumnRange(g, 2, 8, 2, types);
  SetColumnRange(g, 2, 9, 1, names);
}

void LayoutLogGrid(Grid& g, GridBases& bases, int32_t dataRows, bool takeBase) {
  HiddenWhile hidden(g);
  g.setRows(dataRowCount(dataRows));
  // With a stored base of 1000 and takeBase false, a repeated layout makes column 0 1100 wide
  // again, not 1210.
  const int32_t b = base(bases.LogColBase, g, takeBase);
  g.setColWidth(0, scaled(b, 1.1));
  for (int32_t c = 1; c < kLogCols; ++c) g.setColWidth(c, scaled(b, 1.2));
  SetCell(g, 0, 0, "Channel");
  SetCell(g, 1, 0, "Sig. Name");
  SetCell(g, 2, 0, "Sig. Type");
  SetCell(g, 4, 0, "Unit");
  static const std::array<std::string, 5> heads = {"Min", "Max", "Mean", "σ", "Counts"};
  // For ch = 2 the number stands in column 11 and "Total" in column 15, above "Counts". Names,
  // types and units are left to CopyResultToLog.
  for (int ch = 0; ch < core::kChannels; ++ch) {
    SetCell(g, 0, logCol(ch, 0), core::generalText(static_cast<int64_t>(ch + 1)));
    SetCell(g, 2, logCol(ch, 4), "Total");
    SetRowRange(g, 3, logCol(ch, 0), logCol(ch, 4), heads);
  }
}

void LayoutDetailGrid(Grid& g, GridBases& bases, int32_t dataRows, bool takeBase) {
  HiddenWhile hidden(g);
  g.setRows(dataRowCount(dataRows));
  const int32_t b = base(bases.DetailColBase, g, takeBase);
  for (int32_t c = 0; c < kDetailCols; ++c) g.setColWidth(c, scaled(b, 1.3));
  static const std::array<std::string, 5> row0 = {"Channel", "1", "2", "3", "4"};
  SetRowCells(g, 0, kDetailCols - 1, row0);
  static const std::array<std::string, 4> col0 = {"Sig. Name", "Sig. Type", "Total No.", "Unit"};
  SetColumnRange(g, 1, 4, 0, col0);
}

}  // namespace pm::results
