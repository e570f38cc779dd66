// SPDX-License-Identifier: GPL-3.0-or-later
// The window's record of every analysis: a file input and the re-analyses that write a results
// line each leave a record in the data folder's database; the window "Record" sets the station,
// a shared database and "Keep cycles"; records waiting for that database show in the status bar.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "shell/resume_record.h"
#include "ui/record_dialog.h"
#include "ui/statistics_form.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

// The reasons of the records in the data folder's database, oldest first.
QStringList reasons(const fs::path& data, const char* column = "reason") {
  QStringList out;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(QString::fromStdString((data / "OutputData" / "pulsemeter.sqlite").string()));
    if (db.open()) {
      QSqlQuery q(db);
      q.exec(QStringLiteral("SELECT %1 FROM measurement ORDER BY rowid").arg(QLatin1String(column)));
      while (q.next()) out << q.value(0).toString();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("check"));
  return out;
}

struct RecordsFixture : FormFixture {
  std::string wave;
  RecordsFixture() : FormFixture(false) {
    wave = (dir.path() / "wave.csv").string();
    writeEncoderWave(wave);
  }
};

}  // namespace

class RecordsTest : public QObject {
  Q_OBJECT

 private slots:
  void analysesThatWriteAResultsLineAreRecorded() {
    RecordsFixture f;
    QVERIFY(f.find<QPushButton>("RecordSetup"));
    QVERIFY(f.form->inputFromFile(f.wave));
    f.form->LimitPoints_KeyPress(13);
    f.find<QCheckBox>("OmitRangeEffect")->click();
    QCOMPARE(reasons(f.data()), (QStringList{"file", "margin", "reject"}));
    QCOMPARE(reasons(f.data(), "source_path").first().toStdString(), f.wave);
    QVERIFY(f.dialogs.messages.empty());
  }

  void theRecordWindowSetsStationDatabaseAndKeepCycles() {
    RecordsFixture f;
    bool refused = false;
    f.form->setRecordDialogRunner([&](pm::ui::RecordDialog& d) {
      auto* station = d.findChild<QLineEdit*>(QStringLiteral("StationText"));
      auto* database = d.findChild<QLineEdit*>(QStringLiteral("DatabaseText"));
      auto* keep = d.findChild<QCheckBox*>(QStringLiteral("KeepCyclesCheck"));
      if (!station || !database || !keep) return 0;
      station->setText(QStringLiteral("line 2 station 3"));
      database->setText(QStringLiteral("postgresql://pm:secret@db.lan/line"));
      refused = !d.valid() && d.findChild<QLabel*>(QStringLiteral("RecordErrorLabel"))
                                  ->text()
                                  .contains(QStringLiteral("no password in the address"));
      database->setText(QStringLiteral("postgresql://pm@127.0.0.1:1/line"));
      keep->setChecked(true);
      d.accept();
      return d.result();
    });
    f.form->Record_Click();
    QVERIFY(refused);
    QCOMPARE(f.form->recordSettings().station, std::string("line 2 station 3"));
    QCOMPARE(f.form->recordSettings().database, std::string("postgresql://pm@127.0.0.1:1/line"));
    QVERIFY(f.form->recordSettings().keepCycles);
    // Kept in the resume file, the password never.
    pm::shell::ResumeRecord r;
    f.form->collectSettings(r);
    QCOMPARE(r.RecordStation, std::string("line 2 station 3"));
    QCOMPARE(r.KeepCycles, pm::shell::kTickTicked);
    r.RecordDatabase = "postgresql://pm@db.lan:5433/other";
    f.form->applySettings(r);
    QCOMPARE(f.form->recordSettings().database, r.RecordDatabase);
  }

  // "Keep cycles": the statistics window can show a recorded acquisition again.
  void aRecordedAcquisitionCanBeShownInTheStatisticsWindow() {
    RecordsFixture f;
    QCOMPARE(f.form->setRecordSettings({"st", "", true}), std::string());
    QVERIFY(f.form->inputFromFile(f.wave));
    const int32_t cycles = f.form->model().ChResult[0][pm::core::kTime].CycleCount;
    f.form->Statistics_Click();
    pm::ui::StatisticsForm* w = f.form->statisticsForm();
    QVERIFY(w);
    auto* list = w->findChild<QComboBox*>(QStringLiteral("StatRecord"));
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->itemText(0), QStringLiteral("Last analysis"));
    QVERIFY2(list->itemText(1).contains(QStringLiteral("Sample 1  file")), qPrintable(list->itemText(1)));
    list->setCurrentIndex(1);
    emit list->activated(1);
    QCOMPARE(w->recordChoice(), 1);
    QCOMPARE(w->series().count(), cycles);
    QCOMPARE(w->series().unit, std::string("s"));
    // Another analysis (channel 1 now "Duty"): the window goes on showing the record chosen,
    // which moves down the list under the new one.
    f.find<QComboBox>("ChInputSignal(0)")->setCurrentText(QStringLiteral("Duty"));
    QVERIFY(f.form->inputFromFile(f.wave));
    f.form->Statistics_Click();
    QCOMPARE(list->count(), 3);
    QCOMPARE(w->recordChoice(), 2);
    QCOMPARE(w->series().unit, std::string("s"));
    list->setCurrentIndex(0);
    emit list->activated(0);
    QCOMPARE(w->recordChoice(), 0);
    QCOMPARE(w->series().unit, std::string("%"));
  }

  // A server that does not answer: the records wait and the status bar says how many.
  void recordsWaitingForTheDatabaseShowInTheStatusBar() {
    RecordsFixture f;
    auto* indicator = f.find<QLabel>("RecordIndicator");
    QVERIFY(indicator);
    QVERIFY(indicator->isHidden());
    QCOMPARE(f.form->setRecordSettings({"st", "postgresql://pm@127.0.0.1:1/line", false}),
             std::string());
    QVERIFY(f.form->inputFromFile(f.wave));
    QVERIFY(f.form->inputFromFile(f.wave));
    QTRY_VERIFY_WITH_TIMEOUT(indicator->text().startsWith(QStringLiteral("2 record(s) wait")),
                             60000);
    QVERIFY(!indicator->isHidden());
    QVERIFY(!indicator->toolTip().isEmpty());  // why: the server refused the connection
    QCOMPARE(reasons(f.data()).size(), 2);
  }
};

PM_UI_TEST(RecordsTest);

#include "records_test.moc"
