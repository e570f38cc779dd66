// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/record_schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace pm::records {
namespace {

// Column types by dialect: text, integer, real, bytes.
struct Types {
  const char* text;
  const char* integer;
  const char* real;
  const char* bytes;
};

// The initialisers follow the field order of Types. Each pair has the same width in both
// databases: whole numbers of up to 64 bits and 8-byte floating point, so a value keeps its
// precision in either. Any dialect other than PostgreSQL gets SQLite's names.
Types typesOf(Dialect d) {
  if (d == Dialect::PostgreSQL) return {"TEXT", "BIGINT", "DOUBLE PRECISION", "BYTEA"};
  return {"TEXT", "INTEGER", "REAL", "BLOB"};
}

// Plain text replacement that goes on behind the inserted text, so "count_1 $INT" becomes "count_1
// BIGINT" for PostgreSQL. No placeholder is the beginning of another, so the order of the calls
// does not matter; a new one has to keep to that.
std::string subst(std::string s, const Types& t) {
  const auto repl = [&s](const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
      s.replace(p, from.size(), to);
  };
  repl("$TEXT", t.text);
  repl("$INT", t.integer);
  repl("$REAL", t.real);
  repl("$BYTES", t.bytes);
  return s;
}

std::string lastError(const QSqlQuery& q) { return q.lastError().text().toStdString(); }

}  // namespace

// Only builds the SQL; migrate runs it in list order and stores the new version. An empty database
// goes through steps 0, 1 and 2 in turn, so a later column must not be added to step 0 as well:
// the ALTER TABLE of its own step would then fail on a duplicate column. A version without a
// branch gives an empty list.
std::vector<std::string> migrationStep(Dialect d, int from) {
  const Types t = typesOf(d);
  std::vector<std::string> v;
  if (from == 0) {
    v.push_back("CREATE TABLE IF NOT EXISTS pm_meta (key $TEXT PRIMARY KEY, value $TEXT NOT NULL)");
    // Comes before channel_result and cycle_values because their foreign keys refer to it.
    v.push_back(
        "CREATE TABLE IF NOT EXISTS measurement ("
        " uuid $TEXT PRIMARY KEY,"
        " station $TEXT NOT NULL,"
        " recorded_at $TEXT NOT NULL,"
        " reason $TEXT NOT NULL,"
        " series_id $TEXT,"
        " repeat_no $INT,"
        " series_total $INT,"
        " source_path $TEXT,"
        " sample $TEXT,"
        " sample_index $INT,"
        " instrument_id $TEXT,"
        " instrument_address $TEXT,"
        " setup $TEXT NOT NULL,"
        " settings $TEXT NOT NULL,"
        " encoder $TEXT,"
        " results_path $TEXT,"
        " detail_path $TEXT,"
        " wave_path $TEXT,"
        " screen_path $TEXT)");
    // The times are UTC text of one fixed form, so their text order is their time order and the
    // index serves "at or after" searches.
    v.push_back("CREATE INDEX IF NOT EXISTS measurement_time ON measurement (recorded_at)");
    v.push_back("CREATE INDEX IF NOT EXISTS measurement_sample ON measurement (sample, sample_index)");
    v.push_back(
        "CREATE TABLE IF NOT EXISTS channel_result ("
        " uuid $TEXT NOT NULL REFERENCES measurement (uuid),"
        " channel $INT NOT NULL,"
        " type $TEXT, signal_name $TEXT, vrate $TEXT, off $INT, analysed $INT,"
        " level_unit $TEXT, top_level $REAL, base_level $REAL, threshold $REAL,"
        " band_low $REAL, band_high $REAL,"
        " kind $INT, unit $TEXT, mean_unit $TEXT,"
        " min $REAL, max $REAL, mean $REAL, sigma $REAL,"
        " cycle_count $INT, total_count $INT,"
        " ng_count_1 $INT, lower_limit_1 $REAL, upper_limit_1 $REAL,"
        " ng_count_2 $INT, lower_limit_2 $REAL, upper_limit_2 $REAL,"
        " PRIMARY KEY (uuid, channel))");
    v.push_back(
        "CREATE TABLE IF NOT EXISTS cycle_values ("
        " uuid $TEXT NOT NULL REFERENCES measurement (uuid),"
        " channel $INT NOT NULL,"
        " quantity $TEXT NOT NULL,"
        " count $INT NOT NULL,"
        " data $BYTES NOT NULL,"
        " PRIMARY KEY (uuid, channel, quantity))");
    // A uuid can wait here only once; queuing it again fails on UNIQUE.
    if (d == Dialect::SQLite)
      v.push_back(
          "CREATE TABLE IF NOT EXISTS outbox ("
          " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
          " uuid TEXT NOT NULL UNIQUE)");
  }
  // One statement per column, as SQLite adds a single column per ALTER TABLE. Rows already there
  // get nulls.
  if (from == 1) {
    // Version 2: what the statistics window needs of kept cycles — their unit, spacing, the
    // limits in force and their statistics in that unit.
    for (const char* col : {"cycle_unit $TEXT", "cycle_resolution $REAL", "cycle_lower $REAL",
                            "cycle_upper $REAL", "cycle_mean $REAL", "cycle_sigma $REAL",
                            "cycle_min $REAL", "cycle_max $REAL"})
      v.push_back(std::string("ALTER TABLE channel_result ADD COLUMN ") + col);
  }
  if (from == 2) {
    // Version 3: a record's kept cycles in one row instead of a row per channel and quantity
    // (each of which was an entry in the table and in its key's index), every channel's three
    // quantities still a float32 BLOB of their own. The rows of version 2 move over as they
    // are; a channel without kept cycles has nulls.
    std::string columns = " uuid $TEXT PRIMARY KEY REFERENCES measurement (uuid)";
    // columns, names and picks grow in step: the nth name must match the nth expression, or data
    // lands in the wrong column. Four channels of four columns plus the uuid make 17.
    std::string names = "uuid";
    std::string picks = "r.uuid";
    for (int ch = 1; ch <= 4; ++ch) {
      const std::string n = std::to_string(ch);
      columns += ", count_" + n + " $INT";
      names += ", count_" + n;
      // Yields null where the channel has no such row. The old primary key allows at most one
      // match.
      picks += ", (SELECT o.count FROM cycle_values o WHERE o.uuid = r.uuid AND o.channel = " + n +
               " AND o.quantity = 'value')";
      // These words are both the quantity texts stored in the old rows and the prefixes of the new
      // columns.
      for (const char* quantity : {"value", "mid_edge", "out_of_limits"}) {
        columns += std::string(", ") + quantity + "_" + n + " $BYTES";
        names += std::string(", ") + quantity + "_" + n;
        picks += ", (SELECT o.data FROM cycle_values o WHERE o.uuid = r.uuid AND o.channel = " +
                 n + " AND o.quantity = '" + quantity + "')";
      }
    }
    v.push_back("CREATE TABLE cycle_values_3 (" + columns + ")");
    // DISTINCT gives one new row per record: six old rows, three each for channels 1 and 3, become
    // one with nulls for channels 2 and 4.
    v.push_back("INSERT INTO cycle_values_3 (" + names + ") SELECT " + picks +
                " FROM (SELECT DISTINCT uuid FROM cycle_values) r");
    // Only after the copy, and before the rename, which needs the name free.
    v.push_back("DROP TABLE cycle_values");
    v.push_back("ALTER TABLE cycle_values_3 RENAME TO cycle_values");
    // The statistics window finds the records of a series by its id (the series trend).
    v.push_back("CREATE INDEX IF NOT EXISTS measurement_series ON measurement (series_id)");
  }
  for (std::string& s : v) s = subst(s, t);
  return v;
}

int schemaVersion(QSqlDatabase& db) {
  // Looked up first because a failed query inside migrate's transaction would make PostgreSQL
  // refuse every statement after it.
  if (!db.tables().contains(QStringLiteral("pm_meta"))) return 0;
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT value FROM pm_meta WHERE key = 'schema_version'"))) return -1;
  // A pm_meta without a version row counts as empty; step 0 can run over existing tables thanks to
  // IF NOT EXISTS.
  if (!q.next()) return 0;
  bool ok = false;
  const int v = q.value(0).toString().toInt(&ok);
  return ok ? v : -1;
}

// Each pass reads the version anew and takes one step. From version 1 it stores 2, then 3, and the
// third pass returns. If the second step fails, the database stays at version 2 and the next call
// goes on from there.
std::string migrate(QSqlDatabase& db, Dialect d) {
  while (true) {
    if (!db.transaction()) return db.lastError().text().toStdString();
    QSqlQuery q(db);
    // The message is passed by value, so it is copied before the rollback.
    const auto fail = [&](std::string e) {
      db.rollback();
      return e;
    };
    // Stations that start at the same time take turns: the first creates the tables, the
    // others then find them.
    if (d == Dialect::PostgreSQL && !q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(5198)")))
      return fail(lastError(q));
    // Read after the lock is held, since another station may have migrated while this one waited.
    const int version = schemaVersion(db);
    if (version < 0) return fail("the database's schema version cannot be read");
    if (version > kSchemaVersion)
      return fail("the database has schema version " + std::to_string(version) +
                  ", newer than this program's " + std::to_string(kSchemaVersion));
    if (version == kSchemaVersion) {
      db.commit();
      return {};
    }
    for (const std::string& sql : migrationStep(d, version))
      if (!q.exec(QString::fromStdString(sql))) return fail(lastError(q));
    const char* upsert =
        d == Dialect::PostgreSQL
            ? "INSERT INTO pm_meta (key, value) VALUES ('schema_version', :v)"
              " ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value"
            : "INSERT OR REPLACE INTO pm_meta (key, value) VALUES ('schema_version', :v)";
    q.prepare(QString::fromLatin1(upsert));
    q.bindValue(QStringLiteral(":v"), QString::number(version + 1));
    // Written in the step's own transaction, so tables and version number change together or not
    // at all.
    if (!q.exec()) return fail(lastError(q));
    if (!db.commit()) return db.lastError().text().toStdString();
  }
}

}  // namespace pm::records
