// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grid_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "ui/grid_accessible.h"

namespace pm::ui {

// The fixed rows of a grid as a model of their own, so the views of the frozen rows hold
// sections for a handful of rows, not for every row of a long grid.
class FixedRowsModel : public QAbstractTableModel {
 public:
  explicit FixedRowsModel(GridModel* src, QObject* parent) : QAbstractTableModel(parent), src_(src) {
    // The source's reset is passed on in two halves, so rows_ changes only between
    // beginResetModel() and endResetModel().
    connect(src_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(src_, &QAbstractItemModel::modelReset, this, [this] {
      rows_ = std::min(src_->grid().fixedRows(), src_->rowCount());
      endResetModel();
    });
    connect(src_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex& b) {
              // Clips a change to the fixed rows: with 2 of them, a change of rows 0 to 9 goes on
              // as rows 0 to 1, and one that starts at row 2 is dropped.
              if (rows_ == 0 || a.row() >= rows_) return;
              emit dataChanged(index(a.row(), a.column()),
                               index(std::min(b.row(), rows_ - 1), b.column()));
            });
    rows_ = std::min(src_->grid().fixedRows(), src_->rowCount());
  }
  // Fixed rows changed without a reset of the source (cannot happen today; kept honest).
  void refresh() {
    const int n = std::min(src_->grid().fixedRows(), src_->rowCount());
    // After a source reset the modelReset handler has already updated rows_, so the call from
    // applyStructure() normally ends here without a second reset.
    if (n == rows_) return;
    beginResetModel();
    rows_ = n;
    endResetModel();
  }
  int rowCount(const QModelIndex& p = QModelIndex()) const override { return p.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& p = QModelIndex()) const override {
    return p.isValid() ? 0 : src_->columnCount();
  }
  QVariant data(const QModelIndex& i, int role) const override {
    // The fixed rows are the first rows of the source, so row and column carry over without an
    // offset.
    return src_->data(src_->index(i.row(), i.column()), role);
  }
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    return src_->flags(src_->index(i.row(), i.column()));
  }

 private:
  GridModel* src_;
  int rows_ = 0;
};

namespace {

void fixRowHeights(QTableView* v, int h) {
  QHeaderView* vh = v->verticalHeader();
  // The minimum is lowered first, so that the style's own minimum does not stand in the way of a
  // small height.
  vh->setMinimumSectionSize(1);
  vh->setDefaultSectionSize(h);
  vh->setSectionResizeMode(QHeaderView::Fixed);
}

}  // namespace

GridView::GridView(results::Grid& grid, double pxPerTwip, int rowHeightPx, QWidget* parent)
    : QTableView(parent), pxPerTwip_(pxPerTwip), rowHeight_(rowHeightPx) {
  // Both models are children of the view and are deleted with it; the grid itself is only
  // referenced.
  model_ = new GridModel(grid, this);
  fixedRows_ = new FixedRowsModel(model_, this);
  setModel(model_);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  fixRowHeights(this, rowHeight_);
  horizontalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  setHorizontalScrollMode(ScrollPerPixel);
  setVerticalScrollMode(ScrollPerPixel);
  setSelectionMode(ContiguousSelection);
  setSelectionBehavior(SelectItems);
  setEditTriggers(NoEditTriggers);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);
  verticalScrollBar()->setSingleStep(rowHeight_);

  top_ = makeOverlay(fixedRows_);
  left_ = makeOverlay(model_);
  corner_ = makeOverlay(fixedRows_);
  // Each pair of scroll bars is linked both ways, so scrolling over a frozen area moves the main
  // view too. The loop ends by itself because setValue() emits nothing when the value is
  // unchanged.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, top_->horizontalScrollBar(),
          &QScrollBar::setValue);
  connect(top_->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(),
          &QScrollBar::setValue);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, left_->verticalScrollBar(),
          &QScrollBar::setValue);
  connect(left_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(),
          &QScrollBar::setValue);
  // A drag in the main view that widens a column widens it in the frozen areas too.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int w) {
    for (QTableView* v : {top_, left_, corner_}) v->setColumnWidth(c, w);
    // The resized column may be a fixed one, which changes the frozen width.
    placeOverlays();
  });

  // Set only once the three overlays exist, since applyStructure() uses them all. The model took
  // its first counts before the hook was there, hence the direct call that follows.
  model_->setStructureHook([this] { applyStructure(); });
  applyStructure();
  for (QTableView* v : {static_cast<QTableView*>(this), top_, left_, corner_})
    useGridAccessibility(v);
}

// The model is a child object and outlives this destructor's body; without the hook a late reset
// cannot call into a half-destroyed view.
GridView::~GridView() { model_->setStructureHook(nullptr); }

// Builds a frozen area as a plain table that is a child of the view. It takes no focus and has no
// selection of its own, so keys and the current cell stay with the main view. It must match the
// main view's row height and pixel scrolling, or its cells would drift out of line. It stays
// hidden until placeOverlays() shows it.
QTableView* GridView::makeOverlay(QAbstractItemModel* model) {
  auto* v = new QTableView(this);
  v->setModel(model);
  v->setFocusPolicy(Qt::NoFocus);
  v->horizontalHeader()->hide();
  v->verticalHeader()->hide();
  fixRowHeights(v, rowHeight_);
  v->horizontalHeader()->setMinimumSectionSize(1);
  v->setSelectionMode(NoSelection);
  v->setEditTriggers(NoEditTriggers);
  v->setFrameShape(QFrame::NoFrame);
  v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  v->setHorizontalScrollMode(ScrollPerPixel);
  v->setVerticalScrollMode(ScrollPerPixel);
  v->setWordWrap(false);
  v->setTextElideMode(Qt::ElideNone);
  v->setShowGrid(true);
  v->hide();
  return v;
}

void GridView::setupSections(QTableView* v, int cols) {
  results::Grid& g = grid();
  for (int c = 0; c < cols; ++c) {
    // At 96 dpi a twip is 1/15 pixel, so 850 twips give 56.67 and are rounded to 57. A width of 0
    // becomes 1 pixel.
    const int px = std::max(1, static_cast<int>(std::lround(g.colWidth(c) * pxPerTwip_)));
    v->setColumnWidth(c, px);
  }
}

void GridView::applyStructure() {
  results::Grid& g = grid();
  const int cols = model_->columnCount();
  {
    // Without the blocker each width set here would run the sectionResized handler, copying the
    // width and placing the overlays once per column. The overlays get their widths in the loop
    // below instead.
    const QSignalBlocker block(horizontalHeader());
    setupSections(this, cols);
  }
  for (QTableView* v : {top_, left_, corner_}) setupSections(v, cols);
  fixedRows_->refresh();

  // The grid may declare more fixed rows or columns than it has, so both counts are capped. Every
  // row has the same height: 2 fixed rows of 18 pixels freeze 36.
  const int fr = std::min(g.fixedRows(), model_->rowCount());
  const int fc = std::min(g.fixedCols(), cols);
  frozenHeight_ = fr * rowHeight_;
  frozenWidth_ = 0;
  for (int c = 0; c < fc; ++c) frozenWidth_ += columnWidth(c);
  placeOverlays();
}

// Can be called at any time once the overlays exist, and repeated calls do no harm to the layout.
// The frozen width is summed anew from the live column widths, which the user may have dragged;
// the frozen height comes from the last applyStructure().
void GridView::placeOverlays() {
  results::Grid& g = grid();
  const int cols = model_->columnCount();
  const int fc = std::min(g.fixedCols(), cols);
  frozenWidth_ = 0;
  for (int c = 0; c < fc; ++c) frozenWidth_ += columnWidth(c);
  // The viewport's geometry is in the view's coordinates, the same ones its child overlays are
  // placed in.
  const QRect vp = viewport()->geometry();
  top_->setAccessibleName(accessibleName() + QStringLiteral(" fixed rows"));
  left_->setAccessibleName(accessibleName() + QStringLiteral(" fixed columns"));
  corner_->setAccessibleName(accessibleName() + QStringLiteral(" fixed corner"));
  const bool rowsFrozen = frozenHeight_ > 0;
  const bool colsFrozen = frozenWidth_ > 0;
  top_->setVisible(rowsFrozen);
  left_->setVisible(colsFrozen);
  corner_->setVisible(rowsFrozen && colsFrozen);
  if (rowsFrozen) {
    // Capped at the viewport, so a frozen area larger than the window does not cover the scroll
    // bars.
    top_->setGeometry(vp.x(), vp.y(), vp.width(), std::min(frozenHeight_, vp.height()));
    // A new size can change the range of the overlay's scroll bar, so its position is copied
    // again.
    top_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
  }
  if (colsFrozen) {
    left_->setGeometry(vp.x(), vp.y(), std::min(frozenWidth_, vp.width()), vp.height());
    left_->verticalScrollBar()->setValue(verticalScrollBar()->value());
  }
  if (rowsFrozen && colsFrozen) {
    corner_->setGeometry(vp.x(), vp.y(), std::min(frozenWidth_, vp.width()),
                         std::min(frozenHeight_, vp.height()));
    // The top and left areas overlap in this corner, so the corner must lie above both.
    corner_->raise();
  }
}

void GridView::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  placeOverlays();
}

void GridView::updateGeometries() {
  QTableView::updateGeometries();
  // Qt can call this while the constructor is still setting up the view, before there are overlays
  // to place.
  if (top_) placeOverlays();
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid()) return;
  // Cells under the frozen areas are scrolled into the free part of the view instead.
  QTableView::scrollTo(index, hint);
  const int y = rowViewportPosition(index.row());
  // With 36 frozen pixels and a row at y = 10, the bar goes back by 26 and the row lands at 36,
  // just below the frozen area. This relies on per-pixel scrolling. Fixed rows are left out, as
  // their overlay shows them wherever the view is scrolled.
  if (index.row() >= grid().fixedRows() && y < frozenHeight_)
    verticalScrollBar()->setValue(verticalScrollBar()->value() - (frozenHeight_ - y));
  const int x = columnViewportPosition(index.column());
  if (index.column() >= grid().fixedCols() && x < frozenWidth_)
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (frozenWidth_ - x));
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // Keeps the grid's current cell in step with the view; when the view loses its current cell, the
  // grid keeps the old one.
  if (current.isValid()) grid().setCurrent(current.row(), current.column());
}

void GridView::selectRange(int row1, int col1, int row2, int col2) {
  const QModelIndex a = model_->index(row1, col1), b = model_->index(row2, col2);
  // A corner outside the model gives an invalid index, and the selection then stays as it was.
  if (!a.isValid() || !b.isValid()) return;
  // NoUpdate moves only the current cell, which reaches the grid through currentChanged(); the
  // selection itself changes once, in the next call.
  selectionModel()->setCurrentIndex(a, QItemSelectionModel::NoUpdate);
  selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::ClearAndSelect);
}

std::string GridView::selectionText() {
  results::Grid& g = grid();
  const QItemSelection sel = selectionModel() ? selectionModel()->selection() : QItemSelection();
  if (!sel.isEmpty()) {
    // The selection may consist of several ranges; the grid gets the one rectangle that encloses
    // them all. Rows 1 to 2 and rows 3 to 4 of the same columns become rows 1 to 4.
    int top = INT32_MAX, left = INT32_MAX, bottom = -1, right = -1;
    for (const QItemSelectionRange& r : sel) {
      top = std::min(top, r.top());
      left = std::min(left, r.left());
      bottom = std::max(bottom, r.bottom());
      right = std::max(right, r.right());
    }
    g.setCurrent(top, left);
    g.setSelectionEnd(bottom, right);
  } else if (currentIndex().isValid()) {
    g.setCurrent(currentIndex().row(), currentIndex().column());
  }
  // With neither a selection nor a current cell in the view, the grid answers from the state it
  // already holds.
  return g.selectionText();
}

void GridView::keyPressEvent(QKeyEvent* e) {
  // Caught before the base class, whose own copy takes only the current cell.
  if (e == QKeySequence::Copy) {
    const std::string t = selectionText();
    QApplication::clipboard()->setText(QString::fromStdString(t));
    e->accept();
    return;
  }
  QTableView::keyPressEvent(e);
}

}  // namespace pm::ui
