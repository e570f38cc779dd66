// SPDX-License-Identifier: GPL-3.0-or-later
// The "Record" window: the station's name, the shared database it also records to, whether the
// per-cycle values are kept, and what waits to be sent.
#pragma once

#include <QDialog>

#include "ui/record_service.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pm::ui {

class RecordDialog : public QDialog {
 public:
  RecordDialog(RecordService& service, QWidget* parent = nullptr);

  // The settings as typed; valid() is false (and the reason is shown) while the database
  // address is not one.
  RecordSettings typed() const;
  bool valid();
  void accept() override;

 private:
  void refresh();
  RecordService& service_;
  QLineEdit* station_;
  QLineEdit* database_;
  QCheckBox* keepCycles_;
  QLabel* file_;
  QLabel* waiting_;
  QLabel* error_;
  QPushButton* syncNow_;
};

}  // namespace pm::ui
