// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: limits typed into the result grid (the edit box GridEdit over columns 8 and 9), and
// the cycle-detail window behind "Set Comparator".
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "comparator/sample_name.h"
#include "results/grid_edit.h"
#include "ui/caption_button.h"
#include "ui/detail_cycles_form.h"
#include "ui/grid_view.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"

namespace pm::ui {
namespace {

// Enter and Esc of the edit box and Enter of the grid, passed to the window's handlers.
class LimitKeys : public QObject {
 public:
  LimitKeys(MainForm& w, QLineEdit* edit, GridView* grid) : QObject(&w), w_(w), edit_(edit), grid_(grid) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (watched == edit_ && (enter || k->key() == Qt::Key_Escape)) {
      w_.GridEdit_KeyPress(enter ? results::kKeyEnter : results::kKeyEscape);
      return true;
    }
    if (watched == grid_ && enter && edit_->isHidden()) {
      w_.BeginGridEdit();
      return true;
    }
    return false;
  }

 private:
  MainForm& w_;
  QLineEdit* edit_;
  GridView* grid_;
};

}  // namespace

void MainForm::connectLimitHandlers() {
  auto* keys = new LimitKeys(*this, c_->GridEdit, c_->ResultGrid1);
  c_->GridEdit->installEventFilter(keys);
  c_->ResultGrid1->installEventFilter(keys);
  connect(c_->ResultGrid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    resultGrid_->setCurrent(i.row(), i.column());
    BeginGridEdit();
  });
  connect(c_->ResultGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { CommitGridEdit(); });
  connect(c_->CyclesDetail, &QPushButton::clicked, this, [this] { CyclesDetail_Click(); });
}

void MainForm::BeginGridEdit() {
  results::GridEditState ed{gridEditOpen_, EditRow, EditCol};
  const QModelIndex cur = c_->ResultGrid1->currentIndex();
  if (cur.isValid() && !gridEditOpen_) resultGrid_->setCurrent(cur.row(), cur.column());
  const results::BeginEditOutcome o = results::BeginGridEdit(ed, *resultGrid_);
  if (!o.opened) return;
  gridEditOpen_ = true;
  EditRow = ed.EditRow;
  EditCol = ed.EditCol;
  // Over the cell as the grid shows it now (the limit columns lie in its scrolled part).
  GridView* view = c_->ResultGrid1;
  view->scrollTo(view->gridModel().index(EditRow, EditCol));
  const QRect cell = view->visualRect(view->gridModel().index(EditRow, EditCol));
  const QPoint at = view->viewport()->mapTo(c_->GridEdit->parentWidget(), cell.topLeft());
  c_->GridEdit->setGeometry(at.x(), at.y(), cell.width(), c_->GridEdit->height());
  c_->GridEdit->setText(QString::fromStdString(o.text));
  c_->GridEdit->show();
  c_->GridEdit->raise();
  c_->GridEdit->setFocus();
}

void MainForm::GridEdit_KeyPress(int key) {
  if (!gridEditOpen_) return;
  results::GridEditState ed{gridEditOpen_, EditRow, EditCol};
  const core::Settings s = readSettings();
  const results::GridEditOutcome o =
      results::GridEdit(ed, key, c_->GridEdit->text().toStdString(), *resultGrid_, *model_, s,
                        results::GridEditContext{state_.WavesLoaded});
  if (o.action == results::GridEditOutcome::Action::None) return;
  gridEditOpen_ = false;
  c_->GridEdit->hide();
  c_->ResultGrid1->setCurrentIndex(c_->ResultGrid1->gridModel().index(EditRow, EditCol));
  c_->ResultGrid1->setFocus();
  if (o.action != results::GridEditOutcome::Action::Committed) return;
  if (o.resetSearchBars)
    for (QScrollBar* b : c_->SearchScroll) b->setValue(0);
  if (!o.status.empty()) setStatus(1, QString::fromStdString(o.status));
  if (o.redisplay) Disp_Result();  // also sets every search bar's range to its NgCount
  analysisEnded();  // new limits, and the shown channels analysed again
}

void MainForm::CommitGridEdit() {
  if (gridEditOpen_) GridEdit_KeyPress(results::kKeyEnter);
}

void MainForm::CyclesDetail_Click() {
  DetailCyclesForm form(*this);
  // Twips, in single precision as the placement is specified.
  const float left = static_cast<float>(x() / pxX_) + static_cast<float>(width() / pxX_) / 2 + 400;
  const float top = static_cast<float>(y() / pxY_) + static_cast<float>(height() / pxY_) / 2 + 300;
  form.move(static_cast<int>(left * pxX_), static_cast<int>(top * pxY_));
  if (detailRunner_) detailRunner_(form);
  else form.exec();
  if (const auto name = comparator::SampleNoFromComparatorPath(comparatorFilePath_))
    c_->SampleNo->setText(QString::fromStdString(*name));
}

}  // namespace pm::ui
