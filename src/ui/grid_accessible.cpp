// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/grid_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace pm::ui {
namespace {

// Marks the views that get the table below.
constexpr const char* kByCell = "pmAccessibleByCell";

// Child indices count a header row and a header column before the cells, as QTableView's own
// focus and selection events do: child (row + 1) × (columns + 1) + column + 1 is cell (row,
// column); row or column -1 is a header.
int childIndex(int row, int col, int cols) { return (row + 1) * (cols + 1) + col + 1; }

// One cell or header, known only by its row and column, with -1 for a header. It keeps no content:
// each answer is read from the view and its model when asked, so changed texts need no update
// here. QAccessible owns it once GridTableAccessible::cell() has registered it.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  GridCellAccessible(QTableView* view, int row, int col) : view_(view), row_(row), col_(col) {}

  bool isValid() const override {
    // A client may still hold the cell after the view has gone or the model has shrunk; the
    // QPointer is then null or the range test fails. With 3 rows and 2 columns, rows -1 to 2 and
    // columns -1 to 1 are valid.
    if (!view_ || !view_->model()) return false;
    const QAbstractItemModel* m = view_->model();
    return row_ >= -1 && col_ >= -1 && row_ < m->rowCount() && col_ < m->columnCount();
  }
  // A cell is no QObject, so window() and parent() have to go through the view.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    return view_ && view_->window() ? view_->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    const QAbstractItemModel* m = view_->model();
    if (row_ < 0 || col_ < 0) {
      // Headers answer only to Name, and the corner (-1, -1) has no text at all.
      if (t != QAccessible::Name || (row_ < 0 && col_ < 0)) return {};
      return row_ < 0 ? m->headerData(col_, Qt::Horizontal).toString()
                      : m->headerData(row_, Qt::Vertical).toString();
    }
    const QModelIndex i = index();
    switch (t) {
      case QAccessible::Name: {
        // The model can give a text meant for speech; without one, the displayed text serves.
        const QString a = m->data(i, Qt::AccessibleTextRole).toString();
        return a.isEmpty() ? m->data(i, Qt::DisplayRole).toString() : a;
      }
      case QAccessible::Description: return m->data(i, Qt::AccessibleDescriptionRole).toString();
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    if (!isValid() || row_ < 0 || col_ < 0) return {};
    const QRect r = view_->visualRect(index());
    // visualRect() counts from the viewport, while accessibility clients expect screen
    // coordinates.
    return r.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
  }
  QAccessible::Role role() const override {
    // The row is tested first, so the corner (-1, -1) counts as a column header.
    if (row_ < 0) return QAccessible::ColumnHeader;
    if (col_ < 0) return QAccessible::RowHeader;
    return QAccessible::Cell;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    if (row_ < 0 || col_ < 0) {
      s.invisible = true;  // the grid shows no header sections of its own
      return s;
    }
    const QModelIndex i = index();
    const QRect r = view_->visualRect(i);
    // A cell scrolled out of the viewport still exists and can be asked for its text, but is
    // reported as invisible.
    s.invisible = !r.intersects(view_->viewport()->rect());
    const Qt::ItemFlags f = view_->model()->flags(i);
    if (f & Qt::ItemIsSelectable) {
      s.selectable = true;
      s.focusable = true;
      s.multiSelectable = view_->selectionMode() != QAbstractItemView::SingleSelection;
      s.selected = isSelected();
    }
    // Needs both: the current cell of a view without keyboard focus is not focused.
    s.focused = view_->hasFocus() && view_->currentIndex() == i;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast must come before the conversion to void*, because the second base class lies at a
    // different address from the object's start.
    return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                : nullptr;
  }

  bool isSelected() const override {
    // Headers are ruled out before index() is called, as no model index exists for row or column
    // -1.
    return isValid() && row_ >= 0 && col_ >= 0 && view_->selectionModel() &&
           view_->selectionModel()->isSelected(index());
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return col_; }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  int row() const { return row_; }
  int col() const { return col_; }
  const QTableView* view() const { return view_.data(); }

 private:
  // Dereferences the view unchecked, so callers test isValid() first.
  QModelIndex index() const { return view_->model()->index(row_, col_, view_->rootIndex()); }

  QPointer<QTableView> view_;
  const int row_, col_;
};

// Stands in for Qt's own table interface on marked views. Cells are made by cell() when first
// asked for, kept by id in cells_, and dropped when the model's shape changes or the table goes.
// Child indices count the header row and column; the table functions such as cellAt() count real
// cells only.
class GridTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit GridTableAccessible(QTableView* view) : QAccessibleWidget(view, QAccessible::Table) {}
  // The cells belong to QAccessible's cache and not to this object, so they would stay behind if
  // not deleted here.
  ~GridTableAccessible() override { dropCells(); }

  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // ---- the cells as children
  int childCount() const override {
    const QAbstractItemModel* m = model();
    // 3 rows and 2 columns give 4 × 3 = 12 children, headers and corner included.
    return m ? (m->rowCount() + 1) * (m->columnCount() + 1) : 0;
  }
  QAccessibleInterface* child(int index) const override {
    const QAbstractItemModel* m = model();
    if (!m || index < 0 || index >= childCount()) return nullptr;
    const int cols = m->columnCount() + 1;
    // The reverse of childIndex(): with 2 columns the divisor is 3, so child 7 is row 7 / 3 - 1 =
    // 1 and column 7 % 3 - 1 = 0, and childIndex(1, 0, 2) gives 7 again.
    return cell(index / cols - 1, index % cols - 1);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* c = dynamic_cast<const GridCellAccessible*>(child);
    // Cells of another view, and cells whose row or column no longer exists, are not children of
    // this table.
    if (!c || c->view() != view() || !c->isValid()) return -1;
    return childIndex(c->row(), c->col(), columnCount());
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QTableView* v = view();
    if (!v || !v->model()) return nullptr;
    // indexAt() expects viewport coordinates; a point beside the cells gives an invalid index and
    // so no child.
    const QModelIndex i = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
    return i.isValid() ? cell(i.row(), i.column()) : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const QTableView* v = view();
    if (!v || !v->hasFocus() || !v->currentIndex().isValid()) return nullptr;
    return cell(v->currentIndex().row(), v->currentIndex().column());
  }

  // ---- QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    // cell() itself checks no range and would register an interface for a place that does not
    // exist, so the check is made here.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    return cell(row, column);
  }
  int columnCount() const override { return model() ? model()->columnCount() : 0; }
  int rowCount() const override { return model() ? model()->rowCount() : 0; }
  QString columnDescription(int column) const override {
    return model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
  }
  QString rowDescription(int row) const override {
    return model() ? model()->headerData(row, Qt::Vertical).toString() : QString();
  }
  int selectedCellCount() const override {
    return selection() ? static_cast<int>(selection()->selectedIndexes().size()) : 0;
  }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> out;
    if (!selection()) return out;
    for (const QModelIndex& i : selection()->selectedIndexes())
      out.append(cell(i.row(), i.column()));
    return out;
  }
  int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  QList<int> selectedColumns() const override {
    QList<int> out;
    if (!selection()) return out;
    // Qt lists a column here only if it is selected from top to bottom; single selected cells show
    // up in selectedCells() alone. selectedRows() works the same way across a row.
    for (const QModelIndex& i : selection()->selectedColumns(0)) out.append(i.column());
    return out;
  }
  QList<int> selectedRows() const override {
    QList<int> out;
    if (!selection()) return out;
    for (const QModelIndex& i : selection()->selectedRows(0)) out.append(i.row());
    return out;
  }
  bool isColumnSelected(int column) const override {
    return selection() && selection()->isColumnSelected(column, view()->rootIndex());
  }
  bool isRowSelected(int row) const override {
    return selection() && selection()->isRowSelected(row, view()->rootIndex());
  }
  // -1 on the other axis tells select() whether a whole row or a whole column is meant.
  bool selectRow(int row) override { return select(row, -1, true); }
  bool selectColumn(int column) override { return select(-1, column, true); }
  bool unselectRow(int row) override { return select(row, -1, false); }
  bool unselectColumn(int column) override { return select(-1, column, false); }

  // The rows and columns have changed: the cells handed out so far are dropped, as Qt's own
  // table does.
  void modelChange(QAccessibleTableModelChangeEvent*) override { dropCells(); }

 private:
  // The constructor accepts only a QTableView, so the static cast holds. Once the view is
  // destroyed object() is null, and model() and selection() turn null with it.
  QTableView* view() const { return static_cast<QTableView*>(object()); }
  QAbstractItemModel* model() const { return view() ? view()->model() : nullptr; }
  QItemSelectionModel* selection() const { return view() ? view()->selectionModel() : nullptr; }

  // The interface of a cell (or header), made on first use and kept for the same answer to
  // every later question, as clients expect.
  QAccessibleInterface* cell(int row, int col) const {
    // The row fills the upper 32 bits and the column the lower. Adding 1 turns header index -1
    // into 0, so no negative column spills into the row's half: cell (1, 0) has key 2 × 2^32 + 1.
    const qint64 key = (qint64{row + 1} << 32) | static_cast<quint32>(col + 1);
    // QAccessible may have deleted the interface since; its id then finds nothing, and a new cell
    // is made and replaces the stale entry.
    if (const auto it = cells_.constFind(key); it != cells_.cend())
      if (QAccessibleInterface* c = QAccessible::accessibleInterface(it.value())) return c;
    auto* c = new GridCellAccessible(view(), row, col);
    // Registering hands ownership to QAccessible; only the id is kept here.
    cells_.insert(key, QAccessible::registerAccessibleInterface(c));
    return c;
  }

  void dropCells() {
    // Empties the member before deleting, so a call into cell() during the loop cannot find an id
    // that is about to go.
    const QHash<qint64, QAccessible::Id> cells = std::exchange(cells_, {});
    for (const QAccessible::Id id : cells) QAccessible::deleteAccessibleInterface(id);
  }

  // Selects or clears a whole row (column -1) or column (row -1), within the view's rules.
  bool select(int row, int col, bool on) {
    QTableView* v = view();
    if (!v || !selection() || v->selectionMode() == QAbstractItemView::NoSelection) return false;
    // The selection model needs one real cell to extend from: row 2 starts at (2, 0), column 3 at
    // (0, 3). An empty table or an index out of range has none, and the call returns false.
    const QModelIndex i = model()->index(std::max(row, 0), std::max(col, 0), v->rootIndex());
    if (!i.isValid()) return false;
    const QItemSelectionModel::SelectionFlags whole =
        row >= 0 ? QItemSelectionModel::Rows : QItemSelectionModel::Columns;
    if (!on) {
      selection()->select(i, QItemSelectionModel::Deselect | whole);
      return true;
    }
    // In the other selection modes the new row or column replaces what was selected; in
    // MultiSelection it is added.
    if (v->selectionMode() != QAbstractItemView::MultiSelection) v->clearSelection();
    selection()->select(i, QItemSelectionModel::Select | whole);
    return true;
  }

  // Mutable because const questions such as child() and focusChild() fill it.
  mutable QHash<qint64, QAccessible::Id> cells_;  // by row and column, each plus 1
};

// Qt asks with each class name up the inheritance chain, so a class derived from QTableView is
// matched when its base name comes up. Returning null for other names and unmarked views lets Qt
// go on to its own interfaces.
QAccessibleInterface* gridFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("QTableView") || !object || !object->property(kByCell).toBool())
    return nullptr;
  auto* view = qobject_cast<QTableView*>(object);
  return view ? new GridTableAccessible(view) : nullptr;
}

}  // namespace

void useGridAccessibility(QTableView* view) {
  // The static is initialised once, so the factory is installed a single time however many views
  // are set up.
  static const bool installed = (QAccessible::installFactory(&gridFactory), true);
  (void)installed;
  // Must be set before the query below, because gridFactory() turns down a view without it.
  view->setProperty(kByCell, true);
  // An interface made while the view was being built is Qt's own; it goes, and the next
  // question gets the table above.
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
  // On a second call for the same view the interface is already a GridTableAccessible and stays,
  // with the cells it has handed out.
  if (iface && !dynamic_cast<GridTableAccessible*>(iface)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    QAccessible::queryAccessibleInterface(view);
  }
}

}  // namespace pm::ui
