// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/record_store.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUrl>
#include <QVariant>

#include <dlfcn.h>
#include <link.h>
#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "records/record_schema.h"

namespace pm::records {
namespace {

// Qt keeps connections in one table by name for the whole process; a number per store keeps two
// open stores from taking over each other's connection.
std::atomic<int> gConnection{0};

QString q(const std::string& s) { return QString::fromStdString(s); }

// The SQLite library the process calls is the one Qt's driver opened the connection with: the
// driver plugin takes its sqlite3_ functions from the same shared library as this program. A
// driver with a copy of SQLite of its own (a Qt built with its bundled SQLite) would hand over a
// connection that this program's library must not touch.
bool driverSharesOurSqlite() {
  std::string plugin;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libqsqlite") == nullptr)
          return 0;
        *static_cast<std::string*>(found) = info->dlpi_name;
        return 1;
      },
      &plugin);
  if (plugin.empty()) return false;
  void* lib = dlopen(plugin.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (lib == nullptr) return false;
  void* theirs = dlsym(lib, "sqlite3_libversion_number");
  dlclose(lib);
  return theirs == reinterpret_cast<void*>(&sqlite3_libversion_number);
}

// A prepared statement on the store's connection. Texts and blobs are bound without a copy:
// what they point at must stay until the statement has run.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { finalize(); }
  void finalize() {
    sqlite3_finalize(s_);
    s_ = nullptr;
  }
  int prepare(sqlite3* db, const char* sql) {
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr);
  }
  // Columns count from 0.
  void text(int i, const std::string& v) {
    sqlite3_bind_text(s_, i + 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
  }
  void textOrNull(int i, const std::string& v) {
    if (v.empty())
      sqlite3_bind_null(s_, i + 1);
    else
      text(i, v);
  }
  void integer(int i, int64_t v) { sqlite3_bind_int64(s_, i + 1, v); }
  void real(int i, double v) { sqlite3_bind_double(s_, i + 1, v); }
  void null(int i) { sqlite3_bind_null(s_, i + 1); }
  // Little-endian float32, as every machine this runs on stores them; an empty list is an
  // empty blob, not a null.
  void blob(int i, const std::vector<float>& v) {
    static const char kNone = 0;
    const void* data = v.empty() ? static_cast<const void*>(&kNone) : v.data();
    sqlite3_bind_blob(s_, i + 1, data, static_cast<int>(v.size() * sizeof(float)), SQLITE_STATIC);
  }
  // Runs the statement to its end and clears its bindings: SQLITE_DONE, or the error's code
  // with SQLite's message in error.
  int run(std::string& error) {
    const int rc = sqlite3_step(s_);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(sqlite3_db_handle(s_));
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    return rc;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// Copies the write-ahead log into the database file on a connection and thread of its own,
// whenever a commit has left the log at its limit or beyond: a passive checkpoint, which
// neither waits for the writer nor holds it up. The log starts over from its beginning at the
// first record after a checkpoint that copied all of it. A checkpoint that could not (a
// reader still in the log, or records committed while it ran) leaves the log at its limit,
// so the next record's commit brings about another one, which copies what is left.
class Checkpointer {
 public:
  explicit Checkpointer(std::string path, int64_t limitFrames)
      : path_(std::move(path)), limit_(limitFrames) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread: the writer's own connection checkpoints (RecordStore::Impl::walHook).
    }
  }
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool running() const { return thread_.joinable(); }
  // After every commit, with the pages the log then holds.
  void committed(int64_t frames) {
    {
      std::lock_guard lock(mutex_);
      frames_ = frames;
      ++commits_;
      if (frames_ < limit_) return;
    }
    wake_.notify_one();
  }
  int64_t done() const {
    std::lock_guard lock(mutex_);
    return done_;
  }
  bool waitFor(int64_t n, std::chrono::milliseconds within) {
    if (!running()) return false;
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, within, [&] { return done_ >= n || stop_; });
    return done_ >= n;
  }

 private:
  void run() {
    const QString name = QStringLiteral("pm-records-checkpoint-%1").arg(gConnection.fetch_add(1));
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
      // Opened at the first checkpoint, and only as the file the writer made: the connection
      // never makes a database file of its own (a folder removed or a file moved while the
      // store was open stays as it was left).
      QUrl file = QUrl::fromLocalFile(QFileInfo(QString::fromStdString(path_)).absoluteFilePath());
      file.setQuery(QStringLiteral("mode=rw"));
      db.setDatabaseName(file.toString(QUrl::FullyEncoded));
      db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_URI"));
      int64_t tried = -1;  // the commit count at the last checkpoint
      std::unique_lock lock(mutex_);
      for (;;) {
        // Once per commit at most: a log still at its limit after a checkpoint waits for the
        // next record, which either starts it over or adds what the next checkpoint copies.
        wake_.wait(lock, [&] { return stop_ || (frames_ >= limit_ && commits_ != tried); });
        if (stop_) break;
        tried = commits_;
        lock.unlock();
        if (db.isOpen() || db.open()) {
          QSqlQuery q(db);
          q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
          q.finish();
        }
        lock.lock();
        ++done_;
        ended_.notify_all();
      }
      lock.unlock();
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
  }

  const std::string path_;
  const int64_t limit_;  // pages
  mutable std::mutex mutex_;
  std::condition_variable wake_, ended_;
  int64_t frames_ = 0;   // pages in the log after the last commit
  int64_t commits_ = 0;
  int64_t done_ = 0;     // checkpoints run
  bool stop_ = false;
  std::thread thread_;
};

// The log's limit in pages of 4 KiB, the page size of the store's files.
constexpr int64_t kCheckpointFrames = RecordStore::kWalCheckpointBytes / 4096;

}  // namespace

// Only joins the text; the folder has to exist before the store is opened, as SQLite creates the
// file but not its folders.
std::string localDatabasePath(const std::string& dataFolder) {
  return dataFolder + "/OutputData/pulsemeter.sqlite";
}

std::string hostStationName() {
  const std::string h = QSysInfo::machineHostName().toStdString();
  return h.empty() ? std::string("station") : h;
}

struct RecordStore::Impl {
  QString name;
  QSqlDatabase db;
  sqlite3* handle = nullptr;  // db's own connection, for the record's statements
  Options o;
  std::function<void()> onQueued;
  Statement begin, commit, rollback, insMeasurement, insChannel, insCycles, insOutbox;
  std::unique_ptr<Checkpointer> checkpointer;
  int64_t frames = 0;  // pages in the log after the last commit

  // After every commit on the connection, with the pages in the log. In place of SQLite's own
  // automatic checkpoint, which would copy the log inside the commit of a record and flush the
  // database file to disk there.
  static int walHook(void* self, sqlite3* db, const char* schema, int logFrames) {
    Impl& d = *static_cast<Impl*>(self);
    d.frames = logFrames;
    const bool beside = d.checkpointer->running();  // made before the hook is set
    if (beside) d.checkpointer->committed(logFrames);
    if (logFrames >= (beside ? 4 * kCheckpointFrames : kCheckpointFrames))
      sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }

  std::string prepare() {
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0 || !driverSharesOurSqlite())
      return "the SQLite driver of Qt does not use the system's SQLite library";
    handle = *static_cast<sqlite3* const*>(h.constData());
    // The write lock is taken at the start, so that a transaction waits for the sending
    // thread's connection (busy time-out) rather than failing when the file changed under it.
    const std::pair<Statement*, const char*> statements[] = {
        {&begin, "BEGIN IMMEDIATE"},
        {&commit, "COMMIT"},
        {&rollback, "ROLLBACK"},
        {&insMeasurement,
         "INSERT INTO measurement (uuid, station, recorded_at, reason, series_id, repeat_no,"
         " series_total, source_path, sample, sample_index, instrument_id, instrument_address,"
         " setup, settings, encoder, results_path, detail_path, wave_path, screen_path)"
         " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"},
        {&insChannel,
         "INSERT INTO channel_result (uuid, channel, type, signal_name, vrate, off, analysed,"
         " level_unit, top_level, base_level, threshold, band_low, band_high, kind, unit,"
         " mean_unit, min, max, mean, sigma, cycle_count, total_count, ng_count_1,"
         " lower_limit_1, upper_limit_1, ng_count_2, lower_limit_2, upper_limit_2,"
         " cycle_unit, cycle_resolution, cycle_lower, cycle_upper, cycle_mean, cycle_sigma,"
         " cycle_min, cycle_max)"
         " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"},
        {&insCycles,
         "INSERT INTO cycle_values (uuid, count_1, value_1, mid_edge_1, out_of_limits_1,"
         " count_2, value_2, mid_edge_2, out_of_limits_2, count_3, value_3, mid_edge_3,"
         " out_of_limits_3, count_4, value_4, mid_edge_4, out_of_limits_4)"
         " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"},
        {&insOutbox, "INSERT INTO outbox (uuid) VALUES (?)"}};
    for (const auto& [statement, sql] : statements)
      if (statement->prepare(handle, sql) != SQLITE_OK) return sqlite3_errmsg(handle);
    return {};
  }
};

RecordStore::RecordStore() : d_(std::make_unique<Impl>()) {}

RecordStore::~RecordStore() {
  if (!d_) return;
  if (d_->handle) sqlite3_wal_hook(d_->handle, nullptr, nullptr);
  d_->checkpointer.reset();
  // The statements end before their connection does.
  Impl& d = *d_;
  for (Statement* statement : {&d.begin, &d.commit, &d.rollback, &d.insMeasurement,
                               &d.insChannel, &d.insCycles, &d.insOutbox})
    statement->finalize();
  d_->db.close();
  d_->db = QSqlDatabase();
  QSqlDatabase::removeDatabase(d_->name);
}

std::unique_ptr<RecordStore> RecordStore::open(const Options& o, std::string* error) {
  std::unique_ptr<RecordStore> s(new RecordStore());
  Impl& d = *s->d_;
  d.o = o;
  if (d.o.station.empty()) d.o.station = hostStationName();
  d.name = QStringLiteral("pm-records-%1").arg(gConnection.fetch_add(1));
  d.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), d.name);
  d.db.setDatabaseName(q(o.path));
  d.db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
  const auto fail = [&](const std::string& why) -> std::unique_ptr<RecordStore> {
    if (error) *error = o.path + ": " + why;
    return nullptr;
  };
  if (!d.db.isValid()) return fail("the SQLite driver of Qt is not installed");
  if (!d.db.open()) return fail(d.db.lastError().text().toStdString());
  QSqlQuery pragma(d.db);
  // WAL: a reader never blocks the writer, and a killed writer leaves every committed record
  // whole. NORMAL synchronisation loses nothing committed when the process dies.
  if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !pragma.next() ||
      pragma.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
    return fail("cannot switch the database to write-ahead logging");
  pragma.finish();
  if (!pragma.exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
      !pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON")))
    return fail(pragma.lastError().text().toStdString());
  pragma.finish();
  if (std::string e = migrate(d.db, Dialect::SQLite); !e.empty()) return fail(e);
  if (std::string e = d.prepare(); !e.empty()) return fail(e);
  // Checkpoints on the store's own thread instead of inside a record's commit, where their
  // flush to disk would hold up the analysis that wrote the record (walHook).
  d.checkpointer = std::make_unique<Checkpointer>(o.path, kCheckpointFrames);
  sqlite3_wal_hook(d.handle, &Impl::walHook, &d);
  return s;
}

std::string RecordStore::record(const core::Model& m, const core::Settings& s,
                                const shell::RecordContext& ctx) {
  return write(BuildRecord(m, s, ctx, d_->o.station, d_->o.keepCycles));
}

// A record can be written once only: a second write with the same uuid fails on the primary key
// and is not tried again, since that is not a busy error.
std::string RecordStore::write(const MeasurementRecord& r) {
  // The sending thread takes records out of the outbox on its own connection. A transaction
  // that takes the write lock at its start waits for the other connection (busy time-out)
  // rather than failing when the file changed under a read; a writer that still finds the
  // file busy tries again a few times.
  std::string e;
  // Each attempt may wait out the 10 second time-out, so on a file that stays locked the caller
  // can be held for about 50 seconds before it gets the last error.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // writeOnce() sets this only when it fails, so it starts afresh for each attempt.
    bool busy = false;
    e = writeOnce(r, busy);
    if (e.empty() || !busy) return e;
  }
  return e;
}

std::string RecordStore::writeOnce(const MeasurementRecord& r, bool& busy) {
  Impl& d = *d_;
  std::string error;
  const auto failed = [&](int rc) {
    busy = (rc & 0xff) == SQLITE_BUSY;
    if (!sqlite3_get_autocommit(d.handle)) {
      std::string ignored;
      d.rollback.run(ignored);
    }
    return error.empty() ? std::string("the record could not be written") : error;
  };
  if (const int rc = d.begin.run(error); rc != SQLITE_DONE) return failed(rc);
  Statement& m = d.insMeasurement;
  int i = 0;
  for (const std::string* t : {&r.uuid, &r.station, &r.recordedAt, &r.reason}) m.text(i++, *t);
  m.textOrNull(i++, r.seriesId);
  m.integer(i++, r.repeat);
  m.integer(i++, r.seriesTotal);
  m.textOrNull(i++, r.sourcePath);
  m.text(i++, r.sample);
  m.integer(i++, r.sampleIndex);
  m.textOrNull(i++, r.instrumentId);
  m.textOrNull(i++, r.instrumentAddress);
  m.text(i++, r.setupJson);
  m.text(i++, r.settingsJson);
  for (const std::string* t : {&r.encoderJson, &r.resultsPath, &r.detailPath, &r.wavePath,
                               &r.screenPath})
    m.textOrNull(i++, *t);
  if (const int rc = m.run(error); rc != SQLITE_DONE) return failed(rc);
  Statement& c = d.insChannel;
  for (const ChannelRecord& ch : r.channels) {
    const bool kept = !ch.values.empty();
    i = 0;
    c.text(i++, r.uuid);
    c.integer(i++, ch.channel);
    c.text(i++, ch.type);
    c.text(i++, ch.signalName);
    c.text(i++, ch.vrate);
    c.integer(i++, ch.off ? 1 : 0);
    c.integer(i++, ch.analysed ? 1 : 0);
    c.text(i++, ch.levelUnit);
    for (double v : {ch.topLevel, ch.baseLevel, ch.threshold, ch.bandLow, ch.bandHigh})
      c.real(i++, v);
    c.integer(i++, ch.kind);
    c.text(i++, ch.unit);
    c.text(i++, ch.meanUnit);
    for (double v : {ch.min, ch.max, ch.mean, ch.sigma}) c.real(i++, v);
    c.integer(i++, ch.cycleCount);
    c.integer(i++, ch.totalCount);
    for (size_t row = 0; row < 2; ++row) {
      c.integer(i++, ch.ngCount[row]);
      c.real(i++, ch.lowerLimit[row]);
      c.real(i++, ch.upperLimit[row]);
    }
    // The kept cycles' unit, resolution, limits and statistics: nulls where none are kept
    // (limits also where the cycles had none).
    if (kept) {
      c.text(i++, ch.cycleUnit);
      c.real(i++, ch.cycleResolution);
    } else {
      c.null(i++);
      c.null(i++);
    }
    for (double v : {ch.cycleLower, ch.cycleUpper}) {
      if (kept && ch.cycleLimitsSet)
        c.real(i++, v);
      else
        c.null(i++);
    }
    for (double v : {ch.cycleMean, ch.cycleSigma, ch.cycleMin, ch.cycleMax}) {
      if (kept)
        c.real(i++, v);
      else
        c.null(i++);
    }
    if (const int rc = c.run(error); rc != SQLITE_DONE) return failed(rc);
  }
  // The kept cycles of every channel in one row: the channel's cycle count and its three
  // quantities, nulls for a channel that keeps none.
  bool keptAny = false;
  for (const ChannelRecord& ch : r.channels) keptAny = keptAny || !ch.values.empty();
  if (keptAny) {
    Statement& y = d.insCycles;
    i = 0;
    y.text(i++, r.uuid);
    for (const ChannelRecord& ch : r.channels) {
      if (ch.values.empty()) {
        for (int k = 0; k < 4; ++k) y.null(i++);
        continue;
      }
      y.integer(i++, static_cast<int64_t>(ch.values.size()));
      for (const std::vector<float>* data : {&ch.values, &ch.midEdges, &ch.outOfLimits})
        y.blob(i++, *data);
    }
    if (const int rc = y.run(error); rc != SQLITE_DONE) return failed(rc);
  }
  if (d.o.queueForUpstream) {
    d.insOutbox.text(0, r.uuid);
    if (const int rc = d.insOutbox.run(error); rc != SQLITE_DONE) return failed(rc);
  }
  if (const int rc = d.commit.run(error); rc != SQLITE_DONE) return failed(rc);
  if (d.o.queueForUpstream && d.onQueued) d.onQueued();
  return {};
}

int64_t RecordStore::waiting() {
  QSqlQuery query(d_->db);
  if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM outbox")) || !query.next()) return -1;
  return query.value(0).toLongLong();
}

const std::string& RecordStore::path() const { return d_->o.path; }
const std::string& RecordStore::station() const { return d_->o.station; }
void RecordStore::setKeepCycles(bool keep) { d_->o.keepCycles = keep; }
void RecordStore::setQueueForUpstream(bool queue) { d_->o.queueForUpstream = queue; }
void RecordStore::setOnQueued(std::function<void()> f) { d_->onQueued = std::move(f); }
int64_t RecordStore::checkpoints() const { return d_->checkpointer ? d_->checkpointer->done() : 0; }
bool RecordStore::waitForCheckpoints(int64_t n, std::chrono::milliseconds within) {
  return d_->checkpointer && d_->checkpointer->waitFor(n, within);
}
int64_t RecordStore::logFrames() const { return d_->frames; }

}  // namespace pm::records
