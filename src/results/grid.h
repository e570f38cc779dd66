// SPDX-License-Identifier: GPL-3.0-or-later
// A grid of text cells without any window system: fixed header rows and columns, per-cell text
// and colours, column widths in twips, a current cell and a selection that reads as text. The
// result, log and detail grids of the main window are Grids; the window shows them through a
// table view that reads cells on demand.
//
// Storage is proportional to the cells written, not to the row count: rows are materialised in
// chunks the first time a non-empty text lands in them, and colours live in a sparse map. A
// detail grid of 500,005 rows costs a few bytes until cells are written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace pm::results {

inline constexpr int32_t kDefaultColWidth = 1000;  // twips

// Told about changes so that a view can follow the grid. Cell notifications arrive only while
// the grid is visible; a view refreshes everything when the grid is shown again.
class GridListener {
 public:
  virtual ~GridListener() = default;
  virtual void cellChanged(int32_t /*row*/, int32_t /*col*/) {}
  // Row or column count, fixed rows/columns, widths, or a bulk clear.
  virtual void structureChanged() {}
  virtual void visibilityChanged(bool /*visible*/) {}
};

class Grid {
 public:
  Grid(int32_t rows, int32_t cols, int32_t fixedRows, int32_t fixedCols,
       int32_t colWidth = kDefaultColWidth);
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  int32_t rows() const { return rows_; }
  int32_t cols() const { return cols_; }
  // Cells that remain in range keep their texts and colours; the others are dropped. Negative
  // counts count as 0. Fixed counts and the current cell are pulled into the new range.
  void setRows(int32_t n);
  void setCols(int32_t n);
  int32_t fixedRows() const { return fixedRows_; }
  int32_t fixedCols() const { return fixedCols_; }
  void setFixedRows(int32_t n);  // limited to 0 .. rows()
  void setFixedCols(int32_t n);  // limited to 0 .. cols()

  bool contains(int32_t row, int32_t col) const {
    return row >= 0 && row < rows_ && col >= 0 && col < cols_;
  }

  // Text of a cell; empty for a cell never written and for a cell outside the grid. Does not
  // move the current cell.
  const std::string& text(int32_t row, int32_t col) const;
  // Sets a cell's text without moving the current cell; false (and nothing written) outside
  // the grid.
  bool setText(int32_t row, int32_t col, std::string text);
  // Empties every cell text; colours, widths and dimensions stay.
  void clearTexts();

  // Colours 0x00BBGGRR (negative: a system colour, stored as given). nullopt: no colour set,
  // the view's default applies.
  std::optional<int32_t> backColor(int32_t row, int32_t col) const;
  std::optional<int32_t> foreColor(int32_t row, int32_t col) const;
  bool setBackColor(int32_t row, int32_t col, int32_t color);
  bool setForeColor(int32_t row, int32_t col, int32_t color);
  // Back to no colour (the view's default) for one cell, or for all.
  void clearCellColors(int32_t row, int32_t col);
  void clearColors();

  int32_t colWidth(int32_t col) const;  // 0 outside the grid
  void setColWidth(int32_t col, int32_t width);
  // Width of the whole control, twips.
  float width() const { return width_; }
  void setWidth(float w);

  // The current cell, and the far corner of the selection that spans from it. Moving the
  // current cell collapses the selection onto it. Positions outside the grid are refused.
  int32_t row() const { return row_; }
  int32_t col() const { return col_; }
  bool setCurrent(int32_t row, int32_t col);
  int32_t rowSel() const { return rowSel_; }
  int32_t colSel() const { return colSel_; }
  bool setSelectionEnd(int32_t row, int32_t col);

  // Cells of the rectangle between two corners (either order, limited to the grid): cells
  // separated by a tab, rows by a carriage return, nothing after the last row.
  std::string rangeText(int32_t row1, int32_t col1, int32_t row2, int32_t col2) const;
  // rangeText of the selection; with nothing selected, the current cell's text.
  std::string selectionText() const;

  bool visible() const { return visible_; }
  void setVisible(bool v);

  void setListener(GridListener* l) { listener_ = l; }

 private:
  static constexpr int32_t kChunkRows = 1024;
  using Row = std::vector<std::string>;  // empty until a text is written; at most cols_ long
  struct Chunk {
    Row rows[kChunkRows];
  };
  struct Colors {
    int32_t back = 0;
    int32_t fore = 0;
    bool hasBack = false;
    bool hasFore = false;
  };

  static uint64_t key(int32_t row, int32_t col) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(row)) << 32) | static_cast<uint32_t>(col);
  }
  const Row* findRow(int32_t row) const;
  void cellTouched(int32_t row, int32_t col);
  void structureTouched();
  void clampCurrent();

  int32_t rows_ = 0;
  int32_t cols_ = 0;
  int32_t fixedRows_ = 0;
  int32_t fixedCols_ = 0;
  int32_t defaultWidth_ = kDefaultColWidth;
  std::vector<std::unique_ptr<Chunk>> chunks_;  // grows only as far as rows are written
  std::unordered_map<uint64_t, Colors> colors_;
  std::vector<int32_t> widths_;
  float width_ = 0;
  int32_t row_ = 0, col_ = 0, rowSel_ = 0, colSel_ = 0;
  bool visible_ = true;
  GridListener* listener_ = nullptr;
};

// Cell routines of the grid writers. Each leaves the last cell it wrote or read as the current
// cell; cells outside the grid are skipped, and a text list shorter than the range fills only
// the cells it has texts for.
void SetCell(Grid& g, int32_t row, int32_t col, std::string text);
std::string GetCell(Grid& g, int32_t row, int32_t col);
// Columns 0..lastCol of the row get texts[0..lastCol].
void SetRowCells(Grid& g, int32_t row, int32_t lastCol, std::span<const std::string> texts);
// Columns firstCol..lastCol get texts[0..lastCol-firstCol].
void SetRowRange(Grid& g, int32_t row, int32_t firstCol, int32_t lastCol,
                 std::span<const std::string> texts);
// Rows firstRow..lastRow of the column get texts[0..lastRow-firstRow].
void SetColumnRange(Grid& g, int32_t firstRow, int32_t lastRow, int32_t col,
                    std::span<const std::string> texts);
// Background and text colour of one cell; makes it the current cell.
void SetCellColors(Grid& g, int32_t row, int32_t col, int32_t back, int32_t fore);

}  // namespace pm::results
