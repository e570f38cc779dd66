// SPDX-License-Identifier: GPL-3.0-or-later
// The view of a results::Grid: a QTableView over a GridModel whose fixed rows and columns stay in
// place as frozen areas while the rest scrolls, with fixed row heights (so a grid of 500,005 rows
// lays out at once), column widths from the grid's twips, and a selection that copies as the
// grid's selection text (cells separated by tabs, rows by carriage returns).
#pragma once

#include <QTableView>

#include "results/grid.h"
#include "ui/grid_model.h"

namespace pm::ui {

class FixedRowsModel;

class GridView : public QTableView {
 public:
  // pxPerTwip converts the grid's column widths; rowHeightPx is the height of every row.
  GridView(results::Grid& grid, double pxPerTwip, int rowHeightPx, QWidget* parent = nullptr);
  ~GridView() override;

  GridModel& gridModel() { return *model_; }
  results::Grid& grid() { return model_->grid(); }

  // Copies the view's selection (or, with none, its current cell) into the grid's current cell
  // and selection, and returns the grid's selection text.
  std::string selectionText();

  // Re-reads widths and fixed rows/columns from the grid (done after every model reset).
  void applyStructure();

  // Selects the rectangle between two cells, as the user would by dragging.
  void selectRange(int row1, int col1, int row2, int col2);

  int frozenHeight() const { return frozenHeight_; }
  int frozenWidth() const { return frozenWidth_; }

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void updateGeometries() override;

 private:
  QTableView* makeOverlay(QAbstractItemModel* model);
  void placeOverlays();
  void setupSections(QTableView* v, int cols);

  GridModel* model_;
  FixedRowsModel* fixedRows_;
  QTableView* top_ = nullptr;     // fixed rows, scrolls sideways with the view
  QTableView* left_ = nullptr;    // fixed columns, scrolls up and down with the view
  QTableView* corner_ = nullptr;  // fixed rows × fixed columns, never scrolls
  double pxPerTwip_;
  int rowHeight_;
  int frozenHeight_ = 0;
  int frozenWidth_ = 0;
};

}  // namespace pm::ui
