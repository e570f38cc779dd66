// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: reviewing saved waves. "Input from File" stays hidden as designed; a wave file can
// also be dropped on the window, opened with Ctrl+O from the output folder, or named on the
// command line. Each runs the same file-input sequence (read, draw, analyse, show, append to the
// test-results file) through inputFromFile.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>

#include <filesystem>

#include "core/settings.h"
#include "ui/dialogs.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"
#include "ui/main_form_texts.h"

namespace pm::ui {
namespace {

// The local files among the dropped URLs, in their order.
QStringList localFiles(const QMimeData* data) {
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& u : data->urls())
    if (u.isLocalFile()) files << u.toLocalFile();
  return files;
}

}  // namespace

void MainForm::buildReview() {
  setAcceptDrops(true);
  auto* open = new QShortcut(QKeySequence::Open, this);  // Ctrl+O
  open->setObjectName(QStringLiteral("OpenWaveFileShortcut"));
  connect(open, &QShortcut::activated, this, [this] { OpenWaveFile_Click(); });
}

void MainForm::OpenWaveFile_Click() {
  if (acquisitionRunning_) {
    setStatus(1, QString::fromUtf8(texts::kBusy));
    return;
  }
  const QString proposed = c_->SampleNo->text() + c_->SampleIndex->text() + QStringLiteral(".csv");
  const QString folder = QString::fromStdString(state_.DataFolder) + QStringLiteral("/OutputData");
  const QString path = dialogs_->openFile(this, QString::fromUtf8(texts::kInputFileTitle), folder,
                                          proposed, QString::fromUtf8(texts::kInputFileFilter));
  std::error_code ec;
  std::filesystem::current_path(state_.DataFolder, ec);  // the dialog may have moved it
  if (path.isEmpty()) {
    setStatus(1, QString::fromUtf8(texts::kInputFileCanceled));
    return;
  }
  inputFromFile(path.toStdString());
}

void MainForm::dragEnterEvent(QDragEnterEvent* e) {
  if (!localFiles(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void MainForm::dropEvent(QDropEvent* e) {
  const QStringList files = localFiles(e->mimeData());
  if (files.isEmpty()) return;
  e->acceptProposedAction();
  // Several files are read in turn, each as its own file input.
  for (const QString& f : files) inputFromFile(f.toStdString());
}

}  // namespace pm::ui
