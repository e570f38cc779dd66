// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/detail_cycles_form.h"

#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "comparator/comparator_file.h"
#include "shell/helpers.h"
#include "ui/caption_button.h"
#include "ui/dialogs.h"
#include "ui/form_builder.h"
#include "ui/grid_view.h"
#include "ui/main_form.h"

namespace pm::ui {

// Shows the per-cycle detail grid in a modal dialog, where a count limit can be edited in place
// and a comparator file chosen. The cells live in grid_ and view_ displays them; a single text
// box, edit_, is laid over the cell being edited, and edit_state_ records that cell and whether an
// edit is open. Double-click or Enter opens an edit, and Enter, Escape or a move to another cell
// goes to the comparator functions, whose outcome the methods here carry over to the widgets.
// After a new file or a new analysis the grid is judged and filled again.
DetailCyclesForm::DetailCyclesForm(MainForm& main)
    : QDialog(&main), main_(main), grid_(comparator::makeCycleGrid()) {
  setObjectName(QStringLiteral("DetailCyclesForm"));
  setWindowTitle(QStringLiteral("Cycle's Detail Data / Select Comparator"));
  setModal(true);
  setFont(main.font());
  const Twips tw{main.pxPerTwipX(), main.pxPerTwipY(), 0};
  resize(tw.px(6200), tw.py(3900));

  QGroupBox* frame = makeFrame(this, QStringLiteral("Frame1"), QStringLiteral("Select Comparator"),
                               tw.rect(120, 60, 5900, 1000));
  file_ = makeTextBox(frame, QStringLiteral("ComparatorFile"), QStringLiteral("Comparator File"),
                      tw.rect(120, 560, 4500, 285), QStringLiteral("Comparator File"));
  refer_ = makeButton(frame, QStringLiteral("SelectComparator"), QStringLiteral("Refer"),
                      tw.rect(4750, 520, 1000, 350));
  makeLabel(frame, QStringLiteral("Label1"), QStringLiteral("A Selected File"), tw.rect(120, 280, 2500, 255));
  makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Cycle's Detail Data"), tw.rect(120, 1150, 3000, 255));

  const int rowPx = tw.py(300);
  view_ = new GridView(*grid_, main.pxPerTwipX(), rowPx, this);
  view_->setObjectName(QStringLiteral("DetailCycleGrid"));
  view_->setAccessibleName(QStringLiteral("Cycle's Detail Data"));
  view_->setGeometry(tw.px(120), tw.py(1450), tw.px(5900), comparator::kCycleGridRows * rowPx + 2 * view_->frameWidth());
  view_->installEventFilter(this);
  edit_ = makeTextBox(this, QStringLiteral("GridEdit"), QStringLiteral("Edit"), tw.rect(0, 0, 800, 285),
                      QStringLiteral("Count limit"));
  edit_->hide();
  edit_->installEventFilter(this);

  connect(refer_, &QPushButton::clicked, this, [this] { SelectComparator_Click(); });
  connect(view_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    // BeginCycleEdit takes no cell of its own, so the clicked one must be made current in grid_
    // first.
    grid_->setCurrent(i.row(), i.column());
    BeginCycleEdit();
  });
  connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { CommitCycleEdit(); });
  // Comes last because it fills the grid through view_ and writes to file_, which must both exist
  // by then.
  Form_Load();
}

// The grid view listens to grid_, a member that goes before the window's children: the view is
// deleted first so it never reaches a grid that is gone.
DetailCyclesForm::~DetailCyclesForm() { delete view_; }

void DetailCyclesForm::Form_Load() {
  FillCycleGrid(true);
  file_->setText(QString::fromStdString(main_.comparatorFilePath()));
}

// Judges the counts before filling the grid, with one settings object for both steps. Only
// Form_Load passes layout as true; later refills pass false.
void DetailCyclesForm::FillCycleGrid(bool layout) {
  GridModel::Batch batch(view_->gridModel());
  core::Settings s = main_.readSettings();
  comparator::JudgeCounts(main_.model(), s, main_.analysed(), main_.resultGrid());
  comparator::FillCycleGrid(*grid_, main_.model(), s, main_.analysed(), layout);
}

void DetailCyclesForm::BeginCycleEdit() {
  const comparator::CycleEditOutcome o = comparator::BeginCycleEdit(edit_state_, *grid_);
  if (o.action != comparator::CycleEditOutcome::Action::Opened) return;
  const QRect cell = view_->visualRect(view_->gridModel().index(edit_state_.EditRow, edit_state_.EditCol));
  // visualRect answers in viewport coordinates, but edit_ is a child of the dialog. With the
  // viewport at (10, 100) in the dialog, a cell at (80, 40) puts the box at (90, 140).
  const QPoint at = view_->viewport()->mapTo(this, cell.topLeft());
  edit_->setGeometry(at.x(), at.y(), cell.width(), edit_->height());
  edit_->setText(QString::fromStdString(o.text));
  edit_->show();
  edit_->raise();
  edit_->setFocus();
}

void DetailCyclesForm::CommitCycleEdit() {
  // Runs on every change of the current cell, so without an open edit it must leave the grid and
  // the focus alone.
  if (!edit_state_.visible) return;
  edit_->hide();
  comparator::CommitCycleEdit(edit_state_, edit_->text().toStdString(), *grid_, main_.resultGrid(),
                              main_.model());
  view_->setFocus();
}

void DetailCyclesForm::GridEdit_KeyPress(int key) {
  if (!edit_state_.visible) return;
  const comparator::CycleEditOutcome o = comparator::CycleEditKey(
      edit_state_, key, edit_->text().toStdString(), *grid_, main_.resultGrid(), main_.model());
  // The key did not end the edit: the box stays open with its text and focus.
  if (o.action == comparator::CycleEditOutcome::Action::None) return;
  edit_->hide();
  view_->setCurrentIndex(view_->gridModel().index(edit_state_.EditRow, edit_state_.EditCol));
  view_->setFocus();
  if (o.runAnalysis) {
    // The analysis must run before the refill, which judges its results.
    main_.CommAnaProcess();
    FillCycleGrid(false);  // the new counts judged against the limits
  }
}

void DetailCyclesForm::SelectComparator_Click() {
  const std::string folder = main_.dataFolder();
  const QString path = main_.dialogs().openFile(
      this, QStringLiteral("Select Comparator file"), QString::fromStdString(folder) + QStringLiteral("/Comparator"),
      QString::fromStdString(main_.comparatorFilePath()), QStringLiteral("*.txt *.csv"));
  std::error_code ec;
  // Done before the check for a cancelled dialog, so the folder is restored either way. With ec
  // passed, a failure does not throw and is ignored.
  std::filesystem::current_path(folder, ec);  // the dialog may have moved it
  if (path.isEmpty()) return;
  file_->setText(path);
  main_.setComparatorFilePath(path.toStdString());
  const std::string p = path.toStdString();
  comparator::ComparatorResult r;
  if (shell::FileExists(p)) {
    r = comparator::ReadComparatorFile(p, main_.model());
  } else {
    // A missing file gets a result built here, so that it is reported by the same message code as
    // a failed read.
    r.status = comparator::ComparatorStatus::NoFile;
    r.message = comparator::kNoFile;
    r.title = p;
  }
  if (!r.ok()) {
    main_.dialogs().message(this, QString::fromStdString(r.message), QString::fromStdString(r.title),
                            Dialogs::Buttons::Ok);
    // Only a missing file ends here. After other failures the grid and the main window are still
    // refreshed, since the read was handed the model.
    if (r.status == comparator::ComparatorStatus::NoFile) return;
  }
  FillCycleGrid(false);
  main_.Disp_Result();
}

bool DetailCyclesForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (watched == edit_ && (enter || k->key() == Qt::Key_Escape)) {
      // 13 and 27 are the character codes of carriage return and escape. Returning true keeps the
      // key from QDialog, where Escape would close the window and Enter could press a default
      // button.
      GridEdit_KeyPress(enter ? 13 : 27);
      return true;
    }
    if (watched == view_ && enter && !edit_state_.visible) {
      const QModelIndex i = view_->currentIndex();
      if (i.isValid()) grid_->setCurrent(i.row(), i.column());
      BeginCycleEdit();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace pm::ui
