// SPDX-License-Identifier: GPL-3.0-or-later
// The grid view over results::Grid: texts and colours from the grid, frozen fixed rows and
// columns, long grids, change notifications, the selection and its copy text.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "results/grid.h"
#include "ui/grid_view.h"
#include "ui/test_registry.h"

using pm::results::Grid;
using pm::ui::GridView;

namespace {

constexpr double kPxPerTwip = 96.0 / 1440.0;
constexpr int kRowPx = 16;

// A grid laid out like the detail grid: 5 header rows, 1 numbering column.
std::unique_ptr<Grid> detailLike(int rows) {
  auto g = std::make_unique<Grid>(rows, 5, 5, 1, 1000);
  g->setText(0, 0, "Channel");
  for (int c = 1; c < 5; ++c) g->setText(0, c, std::to_string(c));
  for (int r = 5; r < rows; ++r) {
    g->setText(r, 0, std::to_string(r - 4));
    g->setText(r, 1, "v" + std::to_string(r));
  }
  return g;
}

// Persistent indexes a model holds (views' current cells and selections, accessibility).
struct PersistentIndexes : QAbstractItemModel {
  static qsizetype of(const QAbstractItemModel& m) {
    return (m.*(&PersistentIndexes::persistentIndexList))().size();
  }
};
qsizetype persistentIndexes(const QAbstractItemModel& m) { return PersistentIndexes::of(m); }

QTableView* overlay(GridView& v, const char* suffix) {
  for (QTableView* t : v.findChildren<QTableView*>())
    if (t->accessibleName().endsWith(QString::fromUtf8(suffix))) return t;
  return nullptr;
}

}  // namespace

class GridViewTest : public QObject {
  Q_OBJECT

 private slots:
  void cellsComeFromTheGrid() {
    auto g = detailLike(12);
    g->setBackColor(6, 2, 0x0000FF);  // red, as 0x00BBGGRR
    g->setForeColor(6, 2, 0xFF0000);  // blue
    GridView v(*g, kPxPerTwip, kRowPx);
    const QAbstractItemModel* m = v.model();
    QCOMPARE(m->rowCount(), 12);
    QCOMPARE(m->columnCount(), 5);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Channel"));
    QCOMPARE(m->index(7, 1).data().toString(), QStringLiteral("v7"));
    QVERIFY(!m->index(7, 3).data().isValid());  // never written
    QCOMPARE(m->index(6, 2).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    QCOMPARE(m->index(6, 2).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    // Fixed cells have the button face and cannot be selected.
    QVERIFY(m->index(0, 3).data(Qt::BackgroundRole).isValid());
    QVERIFY(!(m->flags(m->index(0, 3)) & Qt::ItemIsSelectable));
    QVERIFY(!(m->flags(m->index(9, 0)) & Qt::ItemIsSelectable));
    QVERIFY(m->flags(m->index(9, 1)) & Qt::ItemIsSelectable);
    // Widths are the grid's twips at the view's scale.
    QCOMPARE(v.columnWidth(0), 67);  // 1000 twips at 96 dpi
    g->setColWidth(0, 1500);
    QCOMPARE(v.columnWidth(0), 100);
  }

  void fixedRowsAndColumnsStayInPlace() {
    auto g = detailLike(400);
    GridView v(*g, kPxPerTwip, kRowPx);
    v.resize(400, 300);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QCOMPARE(v.frozenHeight(), 5 * kRowPx);
    QCOMPARE(v.frozenWidth(), v.columnWidth(0));
    QTableView* top = overlay(v, " fixed rows");
    QTableView* left = overlay(v, " fixed columns");
    QVERIFY(top && left);
    QVERIFY(top->isVisible() && left->isVisible());
    QCOMPARE(top->model()->rowCount(), 5);  // the frozen rows hold only the header rows

    v.verticalScrollBar()->setValue(200 * kRowPx);
    v.horizontalScrollBar()->setValue(v.horizontalScrollBar()->maximum());
    QApplication::processEvents();
    QCOMPARE(top->indexAt(QPoint(2, 2)).row(), 0);  // still the header
    QCOMPARE(left->indexAt(QPoint(2, v.frozenHeight() + 2)).column(), 0);
    QCOMPARE(left->verticalScrollBar()->value(), v.verticalScrollBar()->value());
    QCOMPARE(top->horizontalScrollBar()->value(), v.horizontalScrollBar()->value());
    const int firstFree = v.indexAt(QPoint(v.frozenWidth() + 2, v.frozenHeight() + 2)).row();
    QVERIFY2(firstFree > 150, qPrintable(QString::number(firstFree)));

    // Without fixed rows and columns nothing is frozen and every cell can be selected.
    g->setFixedRows(0);
    g->setFixedCols(0);
    QCOMPARE(v.frozenHeight(), 0);
    QVERIFY(!top->isVisible() && !left->isVisible());
    QVERIFY(v.model()->flags(v.model()->index(0, 0)) & Qt::ItemIsSelectable);
  }

  void aLongGridLaysOutAtOnce() {
    auto g = detailLike(20);
    GridView v(*g, kPxPerTwip, kRowPx);
    v.resize(400, 300);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    g->setRows(500005);  // Enter in the maximum periods box with 500000
    QCOMPARE(v.model()->rowCount(), 500005);
    QCOMPARE(v.verticalHeader()->length(), 500005 * kRowPx);  // every row the fixed height
    QApplication::processEvents();  // the view lays itself out on the next turn of the loop
    v.scrollToBottom();
    QApplication::processEvents();
    QCOMPARE(v.rowAt(v.viewport()->height() - 1), 500004);
    QCOMPARE(v.model()->index(10, 1).data().toString(), QStringLiteral("v10"));
  }

  void hiddenRewritesAnnounceOnceAndOnlyChanges() {
    auto g = std::make_unique<Grid>(10, 15, 2, 3);
    GridView v(*g, kPxPerTwip, kRowPx);
    QSignalSpy changed(v.model(), &QAbstractItemModel::dataChanged);
    g->setVisible(false);
    g->setText(2, 3, "1.5m s");
    g->setText(4, 7, "39");
    QCOMPARE(changed.count(), 0);
    g->setVisible(true);
    QCOMPARE(changed.count(), 1);
    const auto a = changed[0][0].value<QModelIndex>(), b = changed[0][1].value<QModelIndex>();
    QCOMPARE(QPoint(a.column(), a.row()), QPoint(3, 2));
    QCOMPARE(QPoint(b.column(), b.row()), QPoint(7, 4));
    // The same texts again (the result display on every repaint): nothing to redraw.
    g->setVisible(false);
    g->setText(2, 3, "1.5m s");
    g->setVisible(true);
    g->setText(4, 7, "39");
    QCOMPARE(changed.count(), 1);
    g->setText(4, 7, "40");
    QCOMPARE(changed.count(), 2);
  }

  void copyKeyPutsTheSelectionOnTheClipboard() {
    auto g = detailLike(12);
    GridView v(*g, kPxPerTwip, kRowPx);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    v.selectRange(8, 2, 6, 1);  // corners in either order
    QTest::keyClick(&v, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("v6\t\rv7\t\rv8\t"));
    QCOMPARE(g->row(), 6);
    QCOMPARE(g->col(), 1);
    QCOMPARE(g->rowSel(), 8);
    QCOMPARE(g->colSel(), 2);
  }

  void aClickMakesTheCurrentCell() {
    auto g = detailLike(12);
    GridView v(*g, kPxPerTwip, kRowPx);
    v.resize(400, 300);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    const QRect r = v.visualRect(v.model()->index(7, 1));
    QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(g->row(), 7);
    QCOMPARE(g->col(), 1);
    QCOMPARE(v.selectionText(), std::string("v7"));
  }

  // A client that reads 10,000 cells of a long grid through the accessibility interface leaves
  // no persistent index in the model: Qt's own table kept one per cell read, and the model
  // updated and removed each one by one when the grid changed or the window closed. The cells
  // still answer with their texts, places and selection, in the child order QTableView's own
  // events count (a header row and column first).
  void accessibleCellsLeaveTheModelAsItWas() {
    auto g = detailLike(500005);
    auto v = std::make_unique<GridView>(*g, kPxPerTwip, kRowPx);
    v->resize(400, 300);
    v->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.get()));
    const qsizetype before = persistentIndexes(v->gridModel());  // the view's own current cell
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(v.get());
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::Table);
    QAccessibleTableInterface* t = a->tableInterface();
    QVERIFY(t);
    QCOMPARE(t->rowCount(), 500005);
    QCOMPARE(t->columnCount(), 5);
    int read = 0;
    for (int r = 5; read < 10000; r += 49)
      for (int c = 0; c < 5; ++c, ++read) {
        QAccessibleInterface* cell = t->cellAt(r, c);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name).toStdString(), g->text(r, c));
      }
    QCOMPARE(persistentIndexes(v->gridModel()), before);
    QCOMPARE(t->cellAt(5, 1), t->cellAt(5, 1));  // the same cell is the same interface
    QVERIFY(!t->cellAt(500005, 0));

    QAccessibleInterface* c = a->child((7 + 1) * 6 + 1 + 1);
    QVERIFY(c && c->tableCellInterface());
    QCOMPARE(c->role(), QAccessible::Cell);
    QCOMPARE(c->tableCellInterface()->rowIndex(), 7);
    QCOMPARE(c->tableCellInterface()->columnIndex(), 1);
    QCOMPARE(c->text(QAccessible::Name), QStringLiteral("v7"));
    QCOMPARE(a->indexOfChild(c), (7 + 1) * 6 + 1 + 1);
    QCOMPARE(c->parent(), a);
    QCOMPARE(c->rect().size(), v->visualRect(v->model()->index(7, 1)).size());
    QCOMPARE(a->childCount(), 500006 * 6);
    v->selectRange(6, 1, 6, 2);
    QVERIFY(t->cellAt(6, 2)->state().selected);
    QVERIFY(!t->cellAt(7, 2)->state().selected);
    QCOMPARE(t->selectedCellCount(), 2);
    const qsizetype withSelection = persistentIndexes(v->gridModel());

    // The frozen numbering column is a view of the same model: the same holds there.
    QTableView* left = overlay(*v, " fixed columns");
    QVERIFY(left);
    QAccessibleTableInterface* lt = QAccessible::queryAccessibleInterface(left)->tableInterface();
    QVERIFY(lt);
    for (int r = 0; r < 2000; ++r) QVERIFY(lt->cellAt(r, 0));
    QCOMPARE(persistentIndexes(v->gridModel()), withSelection);
    v.reset();  // with 12,000 cells handed out; the sanitizer build checks nothing is left
  }
};

PM_UI_TEST(GridViewTest);
#include "grid_view_test.moc"
