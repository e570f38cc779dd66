// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the result display on every repaint, the search bars, and the copy and fixed-row
// commands of the log and detail grids.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

#include "results/result_display.h"
#include "ui/dialogs.h"
#include "ui/encoder_panel.h"
#include "ui/grid_view.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"
#include "ui/main_form_texts.h"

namespace pm::ui {

void MainForm::Disp_Result() {
  const std::string waveLength = results::Disp_Result(*resultGrid_, *model_, readSettings());
  const QString t = QString::fromStdString(waveLength);
  if (c_->TotalWaveDatas->text() != t) c_->TotalWaveDatas->setText(t);
  updateSearchRanges();
  encoder_->show(model_->Encoder);
}

void MainForm::noteUnmeasuredChannels() {
  const std::string note =
      results::noMeasurementNote(*model_, readSettings(), state_.InputKind == "DSO");
  if (note.empty()) return;
  const QString text = statusText(1);
  setStatus(1, (text.isEmpty() ? QString() : text + QLatin1Char(' ')) + QString::fromStdString(note));
}

// Bar i steps through the out-of-limit cycles of channel i/2, row i%2: its positions run from 0
// to the number of marks, so a position never picks a mark left by an earlier check.
void MainForm::updateSearchRanges() {
  for (int i = 0; i < 8; ++i) {
    const int16_t ng = model_->ChResult[static_cast<size_t>(i / 2)][static_cast<size_t>(i % 2)].NgCount;
    QScrollBar* b = c_->SearchScroll[static_cast<size_t>(i)];
    const int max = std::max<int>(0, ng);
    if (b->maximum() != max) b->setMaximum(max);
  }
}

void MainForm::SearchScroll_Change(int index) {
  if (index < 0 || index > 7) return;
  const int ch = index / 2, k = index % 2;
  const int p = c_->SearchScroll[static_cast<size_t>(index)]->value();
  core::ChannelResult& rec = model_->ChResult[static_cast<size_t>(ch)][static_cast<size_t>(k)];
  if (p < 1 || rec.NgCount < 1 || p > rec.NgCount) return;
  const core::CycleMarkEntry& mark = model_->CycleMark(ch, p - 1);
  rec.SearchPos = static_cast<int16_t>(p);
  rec.SearchMark = k == 0 ? mark.Mark0 : mark.Mark1;
  showCycle(rec.SearchMark);
}

void MainForm::ResultCopy_Click(int index) {
  if (index < 0 || index > 1) return;
  copyGridSelection(index == 0 ? *c_->LogGrid : *c_->DetailDataGrid);
}

void MainForm::copyGridSelection(GridView& view) {
  const QString text = QString::fromStdString(view.selectionText());
  QClipboard* cb = QApplication::clipboard();
  cb->clear();
  cb->setText(text);
  if (cb->text() != text) {
    setStatus(1, QString::fromUtf8(texts::kCopyFailed));
    return;
  }
  dialogs_->message(this, QString::fromUtf8(texts::kCopiedMessage), QString::fromUtf8(texts::kCopiedTitle),
                    Dialogs::Buttons::Ok);
}

// Unticked: one fixed column and five fixed rows; ticked (or grey): none, so the headers and
// the numbering column can be selected and copied too.
void MainForm::FixGridOff_Click(int index) {
  if (index < 0 || index > 1) return;
  results::Grid& g = index == 0 ? *logGrid_ : *detailGrid_;
  const bool off = c_->FixGridOff[static_cast<size_t>(index)]->checkState() != Qt::Unchecked;
  GridModel::Batch batch((index == 0 ? c_->LogGrid : c_->DetailDataGrid)->gridModel());
  g.setFixedCols(off ? 0 : 1);
  g.setFixedRows(off ? 0 : results::kHeaderRows);
}

}  // namespace pm::ui
