// SPDX-License-Identifier: GPL-3.0-or-later
// A model analysed from the shipped 4-channel example wave file, and a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "records/record_store.h"
#include "shell/input_from_file.h"
#include "shell/main_state.h"

namespace pm::records::testing {

// Supplies the record tests with an analysed model, a temporary folder of their own and a way to
// look into the files they write. A test derives from RecordsTest, calls analyseExample to fill
// the shared model_ and then openStore for a store inside the folder. SqliteReader opens the same
// file on its own connection, so checks do not go through the store under test.
inline std::string exampleFile(const char* name) {
  return std::string(PM_TEST_DATA_DIR) + "/../../examples/" + name;
}

// InputFromFile reports progress to a view; this one drops the messages.
struct QuietView : shell::FileInputView {
  void status(const std::string&) override {}
};

class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run side by side apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("pm-records-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same process id may have left, so each test starts with
    // an empty folder.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Reads the example file into the model as "Input from File" does, with `types` set.
  void analyseExample(std::array<const char*, 4> types = {"Period", "Duty", "P.W.", "Gate"}) {
    for (int ch = 0; ch < 4; ++ch) settings_.ch[ch].InputSignal = types[ch];
    QuietView view;
    const shell::FileInputResult r = shell::InputFromFile(
        *model_, settings_, state_, exampleFile("encoder_4ch.csv"), "", view);
    // A fatal check in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(r.loaded) << r.readError;
  }

  shell::RecordContext fileContext() const {
    shell::RecordContext c;
    c.reason = shell::RecordReason::FileInput;
    c.inputKind = "FILE";
    c.sourcePath = exampleFile("encoder_4ch.csv");
    c.resultsPath = "/somewhere/ResultData.csv";
    return c;
  }

  std::unique_ptr<RecordStore> openStore(const std::string& file, bool keepCycles = false,
                                         bool queue = false) {
    RecordStore::Options o;
    o.path = path(file);
    o.station = "station-a";
    o.keepCycles = keepCycles;
    o.queueForUpstream = queue;
    std::string error;
    auto s = RecordStore::open(o, &error);
    // Non-fatal, so a failed open still returns null to the caller.
    EXPECT_TRUE(s) << error;
    return s;
  }

  // Writes the record of the analysis the model holds again and again, each time under a UUID
  // of its own; the function gives the write's error.
  std::function<std::string()> numberedRecords(RecordStore& store) {
    return [&store, r = BuildRecord(*model_, settings_, fileContext(), "st", false),
            n = 0]() mutable {
      r.uuid = "record-" + std::to_string(++n);
      return store.write(r);
    };
  }

  std::filesystem::path dir_;
  std::unique_ptr<core::Model> model_ = std::make_unique<core::Model>();
  core::Settings settings_;
  shell::MainState state_;
};

// A plain connection to an SQLite file for checking what was written.
class SqliteReader {
 public:
  explicit SqliteReader(const std::string& file) {
    static int n = 0;
    // Qt keeps connections by name in a global list, and adding a name again replaces the older
    // connection. The counter lets several readers be open at once.
    name_ = QStringLiteral("pm-test-reader-%1").arg(++n);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(QString::fromStdString(file));
    db_.open();
  }
  ~SqliteReader() {
    db_.close();
    // removeDatabase expects no handle to the connection to be left, so db_ is reset first.
    // Queries made on db() must be gone by then too; declaring them after the reader ensures that.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }
  QSqlDatabase& db() { return db_; }
  // A failed statement and an empty result both give a null QVariant, which toInt() turns into 0.
  QVariant value(const QString& sql) {
    QSqlQuery q(db_);
    if (!q.exec(sql) || !q.next()) return {};
    return q.value(0);
  }

 private:
  QString name_;
  QSqlDatabase db_;
};

// How SQLite would run `sql` (one ? bound to a text) on the file: the details of its plan,
// one line per step ("SCAN m", "SEARCH m USING INDEX ...").
inline std::string queryPlan(const std::string& file, const char* sql) {
  SqliteReader r(file);
  QSqlQuery q(r.db());
  q.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(sql));
  q.addBindValue(QStringLiteral("any"));
  std::string plan;
  if (!q.exec()) return "error: " + q.lastError().text().toStdString();
  while (q.next()) plan += q.value(3).toString().toStdString() + "\n";
  return plan;
}

}  // namespace pm::records::testing
