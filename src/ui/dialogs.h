// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes and the file dialog of the main window, behind an interface so that tests can
// answer them without a person.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class QWidget;

namespace pm::ui {

class Dialogs {
 public:
  enum class Buttons { Ok, OkCancel, YesNo, CancelRetryContinue };
  enum class Answer { Ok, Cancel, Yes, No, Retry, Continue };

  virtual ~Dialogs() = default;
  virtual Answer message(QWidget* parent, const QString& text, const QString& title, Buttons buttons);
  // A file to open; empty when the operator cancels.
  virtual QString openFile(QWidget* parent, const QString& title, const QString& folder,
                           const QString& proposedName, const QString& filter);
  // A file to save to; empty when the operator cancels.
  virtual QString saveFile(QWidget* parent, const QString& title, const QString& folder,
                           const QString& proposedName, const QString& filter);
  // The colour dialog: the colour chosen as 0x00BBGGRR, nullopt on Cancel.
  virtual std::optional<int32_t> pickColour(QWidget* parent);
};

}  // namespace pm::ui
