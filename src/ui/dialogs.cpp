// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace pm::ui {

// Puts questions to the operator through Qt's modal dialogs and turns each outcome into a plain
// value: an Answer, a path or a packed colour. Each call opens its own dialog and waits for it to
// close, so no state passes from one call to the next. A cancelled file or colour dialog comes
// back as an empty string or nullopt.
Dialogs::Answer Dialogs::message(QWidget* parent, const QString& text, const QString& title,
                                 Buttons buttons) {
  QMessageBox box(parent);
  box.setWindowTitle(title);
  box.setText(text);
  switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::CancelRetryContinue: {
      QPushButton* cancel = box.addButton(QMessageBox::Cancel);
      QPushButton* retry = box.addButton(QObject::tr("Try Again"), QMessageBox::AcceptRole);
      QPushButton* cont = box.addButton(QObject::tr("Continue"), QMessageBox::AcceptRole);
      // Both added buttons have AcceptRole, so the choice is read from clickedButton() and not
      // from the result of exec(). Escape counts as the Cancel button and ends in Answer::Cancel.
      box.exec();
      if (box.clickedButton() == retry) return Answer::Retry;
      if (box.clickedButton() == cont) return Answer::Continue;
      (void)cancel;
      return Answer::Cancel;
    }
  }
  switch (box.exec()) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
  }
}

QString Dialogs::openFile(QWidget* parent, const QString& title, const QString& folder,
                          const QString& proposedName, const QString& filter) {
  // ";;" separates name filters, so the dialog offers "*" as a further choice after the caller's
  // filter.
  QFileDialog dlg(parent, title, folder, filter + QStringLiteral(";;*"));
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.selectFile(proposedName);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().front();
}

QString Dialogs::saveFile(QWidget* parent, const QString& title, const QString& folder,
                          const QString& proposedName, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(proposedName), filter);
}

std::optional<int32_t> Dialogs::pickColour(QWidget* parent) {
  const QColor c = QColorDialog::getColor(Qt::white, parent);
  if (!c.isValid()) return std::nullopt;
  // Red goes in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 × 256 = 33023, or
  // 0x000080FF.
  return static_cast<int32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

}  // namespace pm::ui
