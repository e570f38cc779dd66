// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the record of every analysis. The station's database (OutputData/pulsemeter.sqlite
// in the data folder) is opened at start-up with the settings of the resume file; the button
// "Record" beside "Statistics" opens the window where the station's name, a shared database
// and "Keep cycles" are set; the status bar says how many records wait for that database.
#include <QLabel>
#include <QStatusBar>

#include "ui/caption_button.h"
#include "ui/form_builder.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"
#include "ui/record_dialog.h"

namespace pm::ui {

void MainForm::buildRecords(QWidget* page) {
  records_ = std::make_unique<RecordService>(this);
  const Twips tp{pxX_, pxY_, Twips{pxX_, pxY_, 0}.py(330)};
  // Left of "Statistics", level with it.
  c_->RecordSetup = makeButton(page, QStringLiteral("RecordSetup"), QStringLiteral("Record"),
                               tp.rect(9600, 3480, 1500, 420), QColor(192, 192, 255));
  c_->RecordSetup->setToolTip(
      QStringLiteral("The record of every analysis: station, shared database, keep cycles"));
  connect(c_->RecordSetup, &QPushButton::clicked, this, [this] { Record_Click(); });

  auto* l = new QLabel(c_->StatusBar1);
  l->setObjectName(QStringLiteral("RecordIndicator"));
  l->setAccessibleName(QStringLiteral("Records waiting"));
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->hide();
  c_->StatusBar1->insertPermanentWidget(1, l);
  c_->RecordIndicator = l;
  records_->setOnChange([this] { refreshRecordIndicator(); });
}

// After the resume file: the station's database with the settings it holds. A database that
// cannot be opened is said in panel 1; the analyses go on without records until the settings
// are set again.
void MainForm::startRecords() {
  const std::string error = records_->configure(state_.DataFolder, recordSettings_);
  state_.recorder = records_->recorder();
  if (!error.empty()) {
    const QString text = QString::fromStdString(shell::recordFailedText(error));
    startupStatus_ = startupStatus_.isEmpty() ? text : startupStatus_ + QStringLiteral(" ") + text;
  }
  refreshRecordIndicator();
}

std::string MainForm::setRecordSettings(const RecordSettings& s) {
  recordSettings_ = s;
  const std::string error = records_->configure(state_.DataFolder, s);
  state_.recorder = records_->recorder();
  refreshRecordIndicator();
  return error;
}

void MainForm::Record_Click() {
  RecordDialog dialog(*records_, this);
  const int answer = recordRunner_ ? recordRunner_(dialog) : dialog.exec();
  if (answer != QDialog::Accepted) return;
  const std::string error = setRecordSettings(dialog.typed());
  setStatus(1, error.empty()
                   ? QStringLiteral("Records go to %1%2.")
                         .arg(QString::fromStdString(records_->localPath()),
                              recordSettings_.database.empty()
                                  ? QString()
                                  : QStringLiteral(" and %1").arg(QString::fromStdString(
                                                       recordSettings_.database)))
                   : QString::fromStdString(shell::recordFailedText(error)));
}

void MainForm::refreshRecordIndicator() {
  QLabel* l = c_->RecordIndicator;
  if (!l) return;
  const QString text = waitingText(records_->waiting(), records_->lastError());
  l->setText(text);
  l->setToolTip(records_->lastError());
  l->setVisible(!text.isEmpty());
}

}  // namespace pm::ui
