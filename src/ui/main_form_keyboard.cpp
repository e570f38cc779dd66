// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: keys a user expects. F5 presses "Input from DSO"; Esc presses "Stop" while a run is
// active (and only then, so the limit edit box keeps its Esc); Tab leaves the comment box and the
// grids instead of typing a tab or moving to the next cell.
#include <QPlainTextEdit>
#include <QShortcut>

#include "ui/caption_button.h"
#include "ui/grid_view.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"

namespace pm::ui {

void MainForm::buildKeys() {
  auto* start = new QShortcut(QKeySequence(Qt::Key_F5), this);
  start->setObjectName(QStringLiteral("WFStartCommandShortcut"));
  connect(start, &QShortcut::activated, this, [this] { WFStartCommand_Click(); });
  stopKey_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopKey_->setObjectName(QStringLiteral("StopShortcut"));
  stopKey_->setEnabled(false);
  connect(stopKey_, &QShortcut::activated, this, [this] { Stop_Click(); });
  c_->Comment->setTabChangesFocus(true);
  // Tab leaves the grids too (the arrow keys move between their cells), so that every button
  // after them is reached.
  for (GridView* g : {c_->ResultGrid1, c_->LogGrid, c_->DetailDataGrid})
    if (g) g->setTabKeyNavigation(false);
  c_->WFStartCommand->setToolTip(QStringLiteral("F5"));
  c_->Stop->setToolTip(QStringLiteral("Esc while a run is active"));
}

void MainForm::runStateChanged(bool running) {
  if (stopKey_) stopKey_->setEnabled(running);
  refreshInstrumentIndicator();
}

}  // namespace pm::ui
