// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/record_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "records/database_url.h"
#include "records/record_store.h"

namespace pm::ui {

// Lets the operator edit the station name, the database address and the choice to keep cycles, and
// shows the record file and what waits to be sent. The constructor fills the fields from the
// service's settings and ends with refresh(), which needs the labels and the button to exist. OK
// runs accept(), which closes the window only if valid() takes the address. The service's settings
// are not changed here; the edited values are handed out by typed().
RecordDialog::RecordDialog(RecordService& service, QWidget* parent)
    : QDialog(parent), service_(service) {
  setObjectName(QStringLiteral("RecordDialog"));
  setWindowTitle(QStringLiteral("Record"));
  auto* form = new QFormLayout;
  station_ = new QLineEdit(QString::fromStdString(service.settings().station), this);
  station_->setObjectName(QStringLiteral("StationText"));
  station_->setAccessibleName(QStringLiteral("Station"));
  // An empty station stands for the host name, so the placeholder shows that name while the field
  // is empty.
  station_->setPlaceholderText(QString::fromStdString(records::hostStationName()));
  form->addRow(QStringLiteral("Station"), station_);
  database_ = new QLineEdit(QString::fromStdString(service.settings().database), this);
  database_->setObjectName(QStringLiteral("DatabaseText"));
  database_->setAccessibleName(QStringLiteral("Database"));
  database_->setPlaceholderText(QStringLiteral("postgresql://user@host:5432/database"));
  database_->setToolTip(QStringLiteral(
      "A PostgreSQL server that every record also goes to. The password is read from "
      "~/.pgpass or PGPASSWORD, never typed here."));
  form->addRow(QStringLiteral("Database"), database_);
  keepCycles_ = new QCheckBox(QStringLiteral("Keep cycles"), this);
  keepCycles_->setObjectName(QStringLiteral("KeepCyclesCheck"));
  keepCycles_->setAccessibleName(QStringLiteral("Keep cycles"));
  keepCycles_->setChecked(service.settings().keepCycles);
  form->addRow(QString(), keepCycles_);
  file_ = new QLabel(this);
  file_->setObjectName(QStringLiteral("RecordFileLabel"));
  file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(QStringLiteral("Record file"), file_);
  waiting_ = new QLabel(this);
  waiting_->setObjectName(QStringLiteral("RecordWaitingLabel"));
  syncNow_ = new QPushButton(QStringLiteral("Send Now"), this);
  syncNow_->setObjectName(QStringLiteral("SyncNowButton"));
  auto* row = new QHBoxLayout;
  row->addWidget(waiting_, 1);
  row->addWidget(syncNow_);
  form->addRow(QStringLiteral("Waiting"), row);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("RecordErrorLabel"));
  error_->setStyleSheet(QStringLiteral("color: #c00000"));
  error_->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("RecordButtons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &RecordDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RecordDialog::reject);
  // Wakes the sending as the service is configured now; an address just typed in the field plays
  // no part yet.
  connect(syncNow_, &QPushButton::clicked, this, [this] { service_.syncNow(); });
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(error_);
  layout->addWidget(buttons);
  refresh();
}

// Blanks at both ends are cut, so a database field holding only spaces gives "", which means no
// server.
RecordSettings RecordDialog::typed() const {
  RecordSettings s;
  s.station = station_->text().trimmed().toStdString();
  s.database = database_->text().trimmed().toStdString();
  s.keepCycles = keepCycles_->isChecked();
  return s;
}

bool RecordDialog::valid() {
  const RecordSettings s = typed();
  std::string error;
  // An empty address is valid and skips the parser; otherwise the parser's own reason is what the
  // operator reads.
  if (!s.database.empty() && !records::parseDatabaseUrl(s.database, &error)) {
    error_->setText(QString::fromStdString(error));
    return false;
  }
  // Takes away the reason left by an earlier refused attempt.
  error_->clear();
  return true;
}

// When the base class is not called the window stays open, with the typed text kept and the reason
// in view.
void RecordDialog::accept() {
  if (valid()) QDialog::accept();
}

void RecordDialog::refresh() {
  file_->setText(QString::fromStdString(service_.localPath()));
  const QString w = waitingText(service_.waiting(), service_.lastError());
  // waitingText() returns an empty text when nothing waits and no error is known.
  waiting_->setText(w.isEmpty() ? QStringLiteral("none") : w);
  // Goes by the service's settings, not by the field: without a database there is nothing to wake.
  syncNow_->setEnabled(!service_.settings().database.empty());
}

}  // namespace pm::ui
