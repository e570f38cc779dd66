// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_options.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>

#include <filesystem>
#include <iostream>
#include <optional>

#include "cli_options.h"
#include "records/database_url.h"
#include "records/record_export.h"
#include "records/record_store.h"
#include "records/upstream_sync.h"
#include "shell/data_folder.h"

namespace pm::cli {

// Turns the record options into an open station database, with an optional background sender to a
// PostgreSQL server, and exports or sends what is recorded. For a running command,
// parseRecordOption fills a RecordOptions, CliRecorder::open makes the store and the sender from
// it, recorder() hands the store out and finish() sends what waits. runRecords works without a
// CliRecorder: it reads a database through Qt SQL or sends once. Database addresses are checked
// while the options are read, so the later parses can drop the error text.
const char* const kRecordOptionsHelp =
    "Record options (every analysis that writes a test-results line is recorded in the\n"
    "station's database, OutputData/pulsemeter.sqlite in the data folder):\n"
    "  --database URL     also send every record to the PostgreSQL server\n"
    "                     postgresql://user@host:port/database; the password comes from\n"
    "                     ~/.pgpass (or PGPASSFILE) or PGPASSWORD, never from the address.\n"
    "                     Records wait in the station's file while the server cannot be\n"
    "                     reached and are sent, oldest first, when it answers again\n"
    "  --station NAME     the station's name in its records (the host name)\n"
    "  --keep-cycles      store the per-cycle values of every channel too\n"
    "  --record-file PATH the station's database file instead of the data folder's\n"
    "  --no-record        write no record\n";

namespace {

// Returns the word after the option and leaves i on it, so the caller's own ++i steps past both.
// For {"--since", "2026-12-18"} with i = 0 it returns args[1] and leaves i at 1. The next word is
// taken whatever it looks like, even one that starts with a dash.
std::string valueOf(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value"};
  return args[++i];
}

// Qt loads its SQL drivers through the application object.
std::unique_ptr<QCoreApplication> ensureApplication() {
  // An application made elsewhere stays with its owner; null here means there is nothing for the
  // caller to destroy.
  if (QCoreApplication::instance()) return nullptr;
  // QCoreApplication keeps referring to argc and argv for its whole life, so they are static and
  // not locals.
  static int argc = 1;
  static char name[] = "pulsemeter-cli";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

bool parseRecordOption(const std::vector<std::string>& args, size_t& i, RecordOptions& o) {
  const std::string& a = args[i];
  if (a == "--database") {
    o.database = valueOf(args, i);
    std::string error;
    // Refuses a bad address before a database is opened, which is what lets open() and runRecords
    // dereference the parsed address unchecked.
    if (!records::parseDatabaseUrl(o.database, &error)) throw UsageError{error};
  } else if (a == "--station") {
    o.station = valueOf(args, i);
    if (o.station.empty()) throw UsageError{"--station needs a name"};
  } else if (a == "--record-file") {
    o.file = valueOf(args, i);
  } else if (a == "--keep-cycles") {
    o.keepCycles = true;
  } else if (a == "--no-record") {
    o.off = true;
  } else {
    // i has not moved, so the caller can still try the word as one of its own options.
    return false;
  }
  return true;
}

// Members are destroyed from last to first, so the application that Qt's SQL drivers depend on
// goes last.
struct CliRecorder::Impl {
  std::unique_ptr<QCoreApplication> app;
  std::unique_ptr<records::RecordStore> store;
  std::optional<records::DatabaseUrl> url;
  std::unique_ptr<records::BackgroundSync> sync;
};

CliRecorder::CliRecorder() : d_(std::make_unique<Impl>()) {}

CliRecorder::~CliRecorder() {
  d_->sync.reset();
  d_->store.reset();
}

std::unique_ptr<CliRecorder> CliRecorder::open(const RecordOptions& o,
                                               const std::string& dataFolder,
                                               std::string* error) {
  if (o.off) return nullptr;
  std::unique_ptr<CliRecorder> r(new CliRecorder());
  r->d_->app = ensureApplication();
  records::RecordStore::Options so;
  so.path = o.file.empty() ? records::localDatabasePath(dataFolder) : o.file;
  // The error_code overload does not throw, which matters for a bare file name, whose parent path
  // is empty. A folder that could not be made is not reported here; what counts is whether the
  // store opens.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(so.path).parent_path(), ec);
  so.station = o.station;
  so.keepCycles = o.keepCycles;
  // Records are queued for sending only when a server was named, as only then is a sender made
  // below to take them.
  so.queueForUpstream = !o.database.empty();
  r->d_->store = records::RecordStore::open(so, error);
  if (!r->d_->store) return nullptr;
  if (!o.database.empty()) {
    r->d_->url = records::parseDatabaseUrl(o.database, nullptr);
    records::BackgroundSync* raw = nullptr;
    r->d_->sync = std::make_unique<records::BackgroundSync>(so.path, *r->d_->url, nullptr);
    raw = r->d_->sync.get();
    // The callback holds a plain pointer to the sender, so nothing may be queued once the sender
    // is destroyed.
    r->d_->store->setOnQueued([raw] { raw->wake(); });
  }
  return r;
}

shell::Recorder* CliRecorder::recorder() { return d_->store.get(); }

void CliRecorder::finish() {
  if (!d_->sync) return;
  const records::SyncResult s = d_->sync->flush(15000);
  // Counted after the attempt, so the number is what is still left, and silence means that nothing
  // waits.
  const int64_t waiting = d_->store->waiting();
  if (waiting > 0)
    std::cerr << waiting << " record(s) wait for " << records::toText(*d_->url)
              << (s.error.empty() ? std::string() : ": " + s.error) << "\n";
}

// Reads the options before it touches a database, then takes one of two ways: --sync sends once
// and reports on stderr, otherwise the export goes to stdout while errors go to stderr, which
// keeps messages out of the data.
int runRecords(const std::vector<std::string>& args) {
  static const char* const kHelp =
      "usage: pulsemeter-cli records [--database URL] [--since TIME] [--station S]\n"
      "                              [--sample S] [--format csv|jsonl] [--record-file PATH]\n"
      "       pulsemeter-cli records --sync --database URL [--record-file PATH]\n"
      "\n"
      "Writes the recorded analyses to standard output: CSV (UTF-8, one header line, one line\n"
      "per record and channel) or JSON lines (one object per record, its channels, setup and\n"
      "settings nested). Without --database the station's own file is read (the data folder's\n"
      "OutputData/pulsemeter.sqlite, or --record-file). --since takes an ISO 8601 time\n"
      "(2026-12-18, 2026-12-18T08:00, with or without an offset; without one, local time).\n"
      "--sync sends the records that wait in the station's file to the server and says how\n"
      "many were sent and how many still wait.\n"
      "Exit status: 0 done, 1 the database could not be read or the server not reached,\n"
      "2 bad usage.\n";
  RecordOptions o;
  records::ExportFilter f;
  records::ExportFormat format = records::ExportFormat::Csv;
  bool sync = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (a == "--since") {
      const std::string t = valueOf(args, i);
      const auto since = records::sinceText(t);
      if (!since) throw UsageError{"--since: \"" + t + "\" is not an ISO 8601 time"};
      f.since = *since;
    } else if (a == "--station") {
      // Here --station filters the export, while in parseRecordOption it names the station that
      // records; that is why just two options are passed on to it below.
      f.station = valueOf(args, i);
    } else if (a == "--sample") {
      f.sample = valueOf(args, i);
    } else if (a == "--format") {
      const std::string v = valueOf(args, i);
      if (v == "csv")
        format = records::ExportFormat::Csv;
      else if (v == "jsonl")
        format = records::ExportFormat::Jsonl;
      else
        throw UsageError{"--format takes csv or jsonl"};
    } else if (a == "--sync") {
      sync = true;
    } else if (a == "--database" || a == "--record-file") {
      parseRecordOption(args, i, o);
    } else {
      throw UsageError{"unknown option " + a};
    }
  }
  if (sync && o.database.empty()) throw UsageError{"--sync needs --database URL"};

  const auto app = ensureApplication();
  const std::string local =
      o.file.empty() ? records::localDatabasePath(shell::defaultDataFolder()) : o.file;
  const auto url = o.database.empty() ? std::nullopt : records::parseDatabaseUrl(o.database, nullptr);
  if (sync) {
    const records::SyncResult r = records::syncOnce(local, *url);
    std::cerr << r.sent << " record(s) sent, " << r.waiting << " wait\n";
    if (!r.error.empty()) {
      std::cerr << "pulsemeter-cli: " << r.error << "\n";
      return 1;
    }
    return 0;
  }
  int status = 0;
  {
    // The handle must be gone before removeDatabase() below, since Qt warns about a connection
    // that is still in use; the inner block ends its life in time.
    QSqlDatabase db;
    if (url) {
      db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pm-export"));
      db.setHostName(QString::fromStdString(url->host));
      db.setPort(url->port);
      db.setDatabaseName(QString::fromStdString(url->database));
      if (!url->user.empty()) db.setUserName(QString::fromStdString(url->user));
      // libpq counts this in seconds, so a server that does not answer fails the open soon instead
      // of holding the command up.
      db.setConnectOptions(QStringLiteral("connect_timeout=5"));
    } else {
      db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pm-export"));
      db.setDatabaseName(QString::fromStdString(local));
      // Read only: a mistyped path must not leave an empty database behind.
      db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    const std::string where = url ? records::toText(*url) : local;
    if (!db.open()) {
      std::cerr << "pulsemeter-cli: " << where << ": " << db.lastError().text().toStdString()
                << "\n";
      status = 1;
    } else {
      const std::string e = records::exportRecords(db, f, format, std::cout);
      if (!e.empty()) {
        std::cerr << "pulsemeter-cli: " << where << ": " << e << "\n";
        status = 1;
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("pm-export"));
  return status;
}

}  // namespace pm::cli
