// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grid_model.h"

#include <QApplication>
#include <QBrush>
#include <QPalette>

#include <algorithm>

#include "ui/colors.h"

namespace pm::ui {

// Serves a results::Grid to Qt views and turns the grid's listener calls into model signals.
// data() reads the grid directly, while rows_ and cols_ keep the counts last announced to the
// views. A cell write is compared with image_, where one is kept, and announced only if it
// differs. A structure change, or the end of the outermost Batch, runs resetFromGrid(), which
// takes new counts and a new image and then calls the structure hook. The grid must outlive the
// model, because the destructor still unregisters from it.
GridModel::GridModel(results::Grid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid), rows_(grid.rows()), cols_(grid.cols()) {
  grid_.setListener(this);
  takeImage();
}

GridModel::~GridModel() { grid_.setListener(nullptr); }

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : cols_;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int r = index.row(), c = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole: {
      const std::string& t = grid_.text(r, c);
      if (t.empty()) return {};
      return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    case Qt::BackgroundRole: {
      if (auto b = grid_.backColor(r, c)) return QBrush(vbColor(*b));
      // A colour set in the grid wins; the button colour is only the fallback for fixed cells.
      if (isFixed(r, c)) return QBrush(QApplication::palette().color(QPalette::Button));
      return {};
    }
    case Qt::ForegroundRole: {
      if (auto f = grid_.foreColor(r, c)) return QBrush(vbColor(*f));
      return {};
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default: return {};
  }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Fixed cells cannot be selected; switching the fixed rows off makes them selectable.
  if (isFixed(index.row(), index.column())) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

GridModel::Batch::Batch(GridModel& m) : m_(m) { ++m_.batchDepth_; }

GridModel::Batch::~Batch() {
  // Batches nest: only the one that brings the depth back to 0 resets, and it does so even if
  // nothing was written.
  if (--m_.batchDepth_ == 0) m_.resetFromGrid();
}

GridModel::CellImage GridModel::imageOf(int row, int col) const {
  CellImage c;
  c.text = grid_.text(row, col);
  if (auto b = grid_.backColor(row, col)) c.back = *b;
  if (auto f = grid_.foreColor(row, col)) c.fore = *f;
  return c;
}

void GridModel::takeImage() {
  image_.clear();
  // An empty image_ means that no copy is kept. 64 rows by 64 columns, 4096 cells, are still
  // imaged; one more row is too many. The product is formed in 64 bits so that a huge grid cannot
  // overflow int.
  if (static_cast<int64_t>(rows_) * cols_ > kImagedCellLimit) return;
  image_.reserve(static_cast<size_t>(rows_) * static_cast<size_t>(cols_));
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < cols_; ++c) image_.push_back(imageOf(r, c));
}

void GridModel::cellChanged(int32_t row, int32_t col) {
  if (batchDepth_ > 0 || resetting_) return;
  // The grid may have grown past the counts the views know; such a cell has no index here and no
  // place in image_.
  if (row >= rows_ || col >= cols_) return;
  if (imaged()) {
    CellImage now = imageOf(row, col);
    CellImage& seen = image_[static_cast<size_t>(row) * static_cast<size_t>(cols_) + static_cast<size_t>(col)];
    if (now == seen) return;
    seen = std::move(now);
  }
  const QModelIndex i = index(row, col);
  emit dataChanged(i, i);
}

void GridModel::structureChanged() {
  if (batchDepth_ > 0 || resetting_) return;
  resetFromGrid();
}

void GridModel::visibilityChanged(bool visible) {
  // Cell writes made while the grid was hidden were not announced: refresh everything once.
  if (!visible || batchDepth_ > 0 || resetting_) return;
  if (rows_ != grid_.rows() || cols_ != grid_.cols()) {
    resetFromGrid();
  } else if (imaged()) {
    // Starts as an inside-out rectangle, so bottom stays -1 if no cell differs. Changes at (2,5)
    // and (7,1) give one signal for rows 2 to 7, columns 1 to 5.
    int top = rows_, left = cols_, bottom = -1, right = -1;
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) {
        CellImage now = imageOf(r, c);
        CellImage& seen = image_[static_cast<size_t>(r) * static_cast<size_t>(cols_) + static_cast<size_t>(c)];
        if (now == seen) continue;
        seen = std::move(now);
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
      }
    if (bottom >= 0) emit dataChanged(index(top, left), index(bottom, right));
  } else if (rows_ > 0 && cols_ > 0) {
    emit dataChanged(index(0, 0), index(rows_ - 1, cols_ - 1));
  }
}

void GridModel::resetFromGrid() {
  // While this is set, listener calls that arrive during the reset are ignored, so no second reset
  // can start inside it. The hook runs last, when the views already know the new counts.
  resetting_ = true;
  beginResetModel();
  rows_ = grid_.rows();
  cols_ = grid_.cols();
  takeImage();
  endResetModel();
  resetting_ = false;
  if (structureHook_) structureHook_();
}

}  // namespace pm::ui
