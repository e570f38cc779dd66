// SPDX-License-Identifier: GPL-3.0-or-later
// Text boxes whose texts go unquoted into the comma-separated files (sample name, index, signal
// names): a comma, CR or LF would shift or cut the files' columns, so an edit that brings one in
// is refused where it is typed or pasted, and the window says why.
#pragma once

#include <QString>
#include <QValidator>

#include <functional>

class QLineEdit;

namespace pm::ui {

class FileSafeTextValidator : public QValidator {
 public:
  // refused(caption) runs for every refused edit.
  FileSafeTextValidator(QString caption, std::function<void(const QString&)> refused,
                        QObject* parent);
  State validate(QString& input, int& pos) const override;

 private:
  QString caption_;
  std::function<void(const QString&)> refused_;
};

// Installs the validator on box; message(text) shows "<caption>: no commas or line breaks.".
void refuseFileBreakingText(QLineEdit* box, const QString& caption,
                            std::function<void(const QString&)> message);

}  // namespace pm::ui
