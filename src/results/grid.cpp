// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/grid.h"

#include <algorithm>
#include <utility>

namespace pm::results {
namespace {

// Holds cell texts in chunks of 1024 rows and colours in a map keyed by row and column, both
// filled only by writes. Readers go through findRow, where a null result or a row shorter than the
// column means an empty cell; this constant lets text() return a reference in that case. Changes
// to content and layout end in cellTouched or structureTouched, which tell the listener. The free
// routines at the end write through SetCell, so they also move the current cell.
const std::string kEmpty;

}  // namespace

Grid::Grid(int32_t rows, int32_t cols, int32_t fixedRows, int32_t fixedCols, int32_t colWidth)
    : rows_(std::max(rows, 0)), cols_(std::max(cols, 0)), defaultWidth_(colWidth) {
  // rows_ and cols_ are already raised to at least 0 here, which the clamps below rely on:
  // std::clamp needs its lower bound not to exceed the upper.
  widths_.assign(static_cast<size_t>(cols_), defaultWidth_);
  fixedRows_ = std::clamp(fixedRows, 0, rows_);
  fixedCols_ = std::clamp(fixedCols, 0, cols_);
}

void Grid::setRows(int32_t n) {
  n = std::max(n, 0);
  if (n < rows_) {
    // Drop chunks wholly past the end, then empty the rows of the last chunk beyond n.
    const size_t keepChunks = static_cast<size_t>((n + kChunkRows - 1) / kChunkRows);
    // For n = 1500, keepChunks is 2523 / 1024 = 2; rows 476 to 1023 of the second chunk are then
    // emptied. Otherwise their old texts would reappear when the grid grows again.
    if (chunks_.size() > keepChunks) chunks_.resize(keepChunks);
    if (n % kChunkRows != 0 && chunks_.size() == keepChunks && keepChunks > 0 && chunks_.back())
      for (int32_t r = n % kChunkRows; r < kChunkRows; ++r) Row().swap(chunks_.back()->rows[r]);
    // The upper 32 bits of a key are the row, so the shift recovers it.
    std::erase_if(colors_, [n](const auto& e) { return static_cast<int32_t>(e.first >> 32) >= n; });
  }
  rows_ = n;
  fixedRows_ = std::min(fixedRows_, rows_);
  clampCurrent();
  structureTouched();
}

void Grid::setCols(int32_t n) {
  n = std::max(n, 0);
  if (n < cols_) {
    // Cuts the stored rows as well as the count, so a later widening does not bring old texts
    // back. Rows already short enough are left alone.
    for (auto& chunk : chunks_)
      if (chunk)
        for (Row& r : chunk->rows)
          if (r.size() > static_cast<size_t>(n)) r.resize(static_cast<size_t>(n));
    std::erase_if(colors_, [n](const auto& e) {
      // The lower 32 bits of a key are the column.
      return static_cast<int32_t>(e.first & 0xFFFFFFFFu) >= n;
    });
  }
  cols_ = n;
  // Remaining columns keep their widths; added ones get the width given to the constructor.
  widths_.resize(static_cast<size_t>(n), defaultWidth_);
  fixedCols_ = std::min(fixedCols_, cols_);
  clampCurrent();
  structureTouched();
}

void Grid::setFixedRows(int32_t n) {
  fixedRows_ = std::clamp(n, 0, rows_);
  structureTouched();
}

void Grid::setFixedCols(int32_t n) {
  fixedCols_ = std::clamp(n, 0, cols_);
  structureTouched();
}

// Expects a row that is not negative and does not compare it with rows_, so callers check or clamp
// first. Null means that no text was written in the whole chunk.
const Grid::Row* Grid::findRow(int32_t row) const {
  const size_t ci = static_cast<size_t>(row / kChunkRows);
  if (ci >= chunks_.size() || !chunks_[ci]) return nullptr;
  return &chunks_[ci]->rows[row % kChunkRows];
}

const std::string& Grid::text(int32_t row, int32_t col) const {
  if (!contains(row, col)) return kEmpty;
  const Row* r = findRow(row);
  // A row can be shorter than cols_: it is empty until its first text, and setCols does not
  // lengthen stored rows when columns are added.
  if (!r || static_cast<size_t>(col) >= r->size()) return kEmpty;
  return (*r)[static_cast<size_t>(col)];
}

bool Grid::setText(int32_t row, int32_t col, std::string t) {
  if (!contains(row, col)) return false;
  const size_t ci = static_cast<size_t>(row / kChunkRows);
  if (t.empty()) {
    // An empty text never materialises a row.
    if (ci < chunks_.size() && chunks_[ci]) {
      Row& r = chunks_[ci]->rows[row % kChunkRows];
      if (static_cast<size_t>(col) < r.size()) r[static_cast<size_t>(col)].clear();
    }
  } else {
    if (ci >= chunks_.size()) chunks_.resize(ci + 1);
    if (!chunks_[ci]) chunks_[ci] = std::make_unique<Chunk>();
    Row& r = chunks_[ci]->rows[row % kChunkRows];
    // Sized to the full column count at once, so filling the rest of the row needs no further
    // resize. This also lengthens a row stored before columns were added.
    if (r.size() <= static_cast<size_t>(col)) r.resize(static_cast<size_t>(cols_));
    r[static_cast<size_t>(col)] = std::move(t);
  }
  // Reported even when the text is the same as before, or when an empty text found nothing to
  // clear.
  cellTouched(row, col);
  return true;
}

void Grid::clearTexts() {
  // clear() alone would free the chunks but keep the capacity of the pointer list; shrink_to_fit
  // asks for that to be released too.
  chunks_.clear();
  chunks_.shrink_to_fit();
  structureTouched();
}

std::optional<int32_t> Grid::backColor(int32_t row, int32_t col) const {
  if (!contains(row, col)) return std::nullopt;
  auto it = colors_.find(key(row, col));
  if (it == colors_.end() || !it->second.hasBack) return std::nullopt;
  return it->second.back;
}

std::optional<int32_t> Grid::foreColor(int32_t row, int32_t col) const {
  if (!contains(row, col)) return std::nullopt;
  auto it = colors_.find(key(row, col));
  if (it == colors_.end() || !it->second.hasFore) return std::nullopt;
  return it->second.fore;
}

bool Grid::setBackColor(int32_t row, int32_t col, int32_t color) {
  if (!contains(row, col)) return false;
  // Creates the entry if the cell had none. The has flags keep the two colours independent, so
  // setting the background leaves the text colour unset rather than 0, which is black.
  Colors& c = colors_[key(row, col)];
  c.back = color;
  c.hasBack = true;
  cellTouched(row, col);
  return true;
}

bool Grid::setForeColor(int32_t row, int32_t col, int32_t color) {
  if (!contains(row, col)) return false;
  Colors& c = colors_[key(row, col)];
  c.fore = color;
  c.hasFore = true;
  cellTouched(row, col);
  return true;
}

void Grid::clearCellColors(int32_t row, int32_t col) {
  // The erase runs only for a cell inside the grid, and the listener is told only if there was an
  // entry to remove.
  if (!contains(row, col) || colors_.erase(key(row, col)) == 0) return;
  cellTouched(row, col);
}

void Grid::clearColors() {
  colors_.clear();
  structureTouched();
}

int32_t Grid::colWidth(int32_t col) const {
  if (col < 0 || col >= cols_) return 0;
  return widths_[static_cast<size_t>(col)];
}

void Grid::setColWidth(int32_t col, int32_t w) {
  if (col < 0 || col >= cols_) return;
  widths_[static_cast<size_t>(col)] = w;
  structureTouched();
}

void Grid::setWidth(float w) {
  width_ = w;
  structureTouched();
}

bool Grid::setCurrent(int32_t row, int32_t col) {
  if (!contains(row, col)) return false;
  row_ = rowSel_ = row;
  col_ = colSel_ = col;
  return true;
}

bool Grid::setSelectionEnd(int32_t row, int32_t col) {
  if (!contains(row, col)) return false;
  rowSel_ = row;
  colSel_ = col;
  return true;
}

// In a grid without rows or columns the positions fall to 0, which contains() still refuses, so
// selectionText returns an empty text.
void Grid::clampCurrent() {
  row_ = std::clamp(row_, 0, std::max(rows_ - 1, 0));
  col_ = std::clamp(col_, 0, std::max(cols_ - 1, 0));
  rowSel_ = std::clamp(rowSel_, 0, std::max(rows_ - 1, 0));
  colSel_ = std::clamp(colSel_, 0, std::max(cols_ - 1, 0));
}

std::string Grid::rangeText(int32_t row1, int32_t col1, int32_t row2, int32_t col2) const {
  // Without this, the clamps below would get -1 as upper bound with 0 as lower, which std::clamp
  // does not allow.
  if (rows_ == 0 || cols_ == 0) return {};
  int32_t top = std::clamp(std::min(row1, row2), 0, rows_ - 1);
  int32_t bottom = std::clamp(std::max(row1, row2), 0, rows_ - 1);
  int32_t left = std::clamp(std::min(col1, col2), 0, cols_ - 1);
  int32_t right = std::clamp(std::max(col1, col2), 0, cols_ - 1);
  std::string out;
  for (int32_t r = top; r <= bottom; ++r) {
    if (r > top) out.push_back('\r');
    const Row* row = findRow(r);
    for (int32_t c = left; c <= right; ++c) {
      if (c > left) out.push_back('\t');
      // Separators are written for unwritten cells too, so the shape survives: two empty rows of
      // three columns give two tabs, a carriage return and two tabs.
      if (row && static_cast<size_t>(c) < row->size()) out += (*row)[static_cast<size_t>(c)];
    }
  }
  return out;
}

std::string Grid::selectionText() const {
  if (!contains(row_, col_)) return {};
  return rangeText(row_, col_, rowSel_, colSel_);
}

void Grid::setVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  if (listener_) listener_->visibilityChanged(v);
}

// Nothing is queued while the grid is hidden; the listener has to catch up on visibilityChanged.
void Grid::cellTouched(int32_t row, int32_t col) {
  if (listener_ && visible_) listener_->cellChanged(row, col);
}

// Unlike cell changes, these are reported while the grid is hidden too.
void Grid::structureTouched() {
  if (listener_) listener_->structureChanged();
}

// ---- cell routines ----

void SetCell(Grid& g, int32_t row, int32_t col, std::string text) {
  // Doubles as the range check: a refused position leaves both the text and the current cell as
  // they were.
  if (!g.setCurrent(row, col)) return;
  g.setText(row, col, std::move(text));
}

std::string GetCell(Grid& g, int32_t row, int32_t col) {
  if (!g.setCurrent(row, col)) return {};
  return g.text(row, col);
}

void SetRowCells(Grid& g, int32_t row, int32_t lastCol, std::span<const std::string> texts) {
  SetRowRange(g, row, 0, lastCol, texts);
}

void SetRowRange(Grid& g, int32_t row, int32_t firstCol, int32_t lastCol,
                 std::span<const std::string> texts) {
  for (int32_t c = firstCol; c <= lastCol; ++c) {
    const size_t i = static_cast<size_t>(c - firstCol);
    // Texts are matched by position, so a column outside the grid still uses up its text: with
    // firstCol -1, texts[0] is dropped and texts[1] lands in column 0.
    if (i >= texts.size()) break;
    SetCell(g, row, c, texts[i]);
  }
}

void SetColumnRange(Grid& g, int32_t firstRow, int32_t lastRow, int32_t col,
                    std::span<const std::string> texts) {
  for (int32_t r = firstRow; r <= lastRow; ++r) {
    const size_t i = static_cast<size_t>(r - firstRow);
    if (i >= texts.size()) break;
    SetCell(g, r, col, texts[i]);
  }
}

void SetCellColors(Grid& g, int32_t row, int32_t col, int32_t back, int32_t fore) {
  if (!g.setCurrent(row, col)) return;
  g.setBackColor(row, col, back);
  g.setForeColor(row, col, fore);
}

}  // namespace pm::results
