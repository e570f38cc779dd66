// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/file_safe_text.h"

#include <QLineEdit>

#include "shell/results_line.h"

namespace pm::ui {

// Keeps text that would break the file columns out of a line edit. The box passes each proposed
// text to validate() and drops the edit on Invalid, after the callback has received a message
// built from the caption.
FileSafeTextValidator::FileSafeTextValidator(QString caption,
                                             std::function<void(const QString&)> refused,
                                             QObject* parent)
    : QValidator(parent), caption_(std::move(caption)), refused_(std::move(refused)) {}

QValidator::State FileSafeTextValidator::validate(QString& input, int&) const {
  if (!shell::breaksFileColumns(input.toStdString())) return Acceptable;
  if (refused_) refused_(QString::fromStdString(shell::noCommasMessage(caption_.toStdString())));
  return Invalid;
}

void refuseFileBreakingText(QLineEdit* box, const QString& caption,
                            std::function<void(const QString&)> message) {
  // setValidator() takes no ownership, so the box is made the parent and deletes the validator.
  box->setValidator(new FileSafeTextValidator(caption, std::move(message), box));
}

}  // namespace pm::ui
