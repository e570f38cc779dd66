// SPDX-License-Identifier: GPL-3.0-or-later
// A table model over a results::Grid: cell texts and colours come straight from the grid's
// compact storage when the view asks for them, so a grid of 500,005 rows costs the view nothing
// until rows are scrolled into sight.
#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <string>
#include <vector>

#include "results/grid.h"

namespace pm::ui {

class GridModel : public QAbstractTableModel, public results::GridListener {
 public:
  explicit GridModel(results::Grid& grid, QObject* parent = nullptr);
  ~GridModel() override;

  results::Grid& grid() { return grid_; }
  const results::Grid& grid() const { return grid_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  bool isFixed(int row, int col) const {
    return row < grid_.fixedRows() || col < grid_.fixedCols();
  }

  // Groups a bulk rewrite of the grid into one model reset: cell notifications inside it are
  // dropped and the views refresh once at the end.
  class Batch {
   public:
    explicit Batch(GridModel& m);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    GridModel& m_;
  };

  // Called after every reset, so a view can re-apply widths and frozen areas.
  void setStructureHook(std::function<void()> hook) { structureHook_ = std::move(hook); }

  // GridListener
  void cellChanged(int32_t row, int32_t col) override;
  void structureChanged() override;
  void visibilityChanged(bool visible) override;

 private:
  void resetFromGrid();
  // Small grids keep a copy of what the views last saw, so a rewrite that changes nothing (the
  // result display runs on every repaint) announces nothing and draws nothing.
  struct CellImage {
    std::string text;
    int64_t back = -1LL << 40;  // outside the colour range: no colour set
    int64_t fore = -1LL << 40;
    bool operator==(const CellImage&) const = default;
  };
  CellImage imageOf(int row, int col) const;
  void takeImage();
  bool imaged() const { return !image_.empty(); }

  results::Grid& grid_;
  int rows_ = 0;  // counts as the views know them; updated only inside a reset
  int cols_ = 0;
  int batchDepth_ = 0;
  bool resetting_ = false;
  std::function<void()> structureHook_;
  std::vector<CellImage> image_;
};

inline constexpr int kImagedCellLimit = 4096;

}  // namespace pm::ui
