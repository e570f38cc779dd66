// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/record_store.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "records/record_schema.h"

namespace pm::records {
namespace {

std::atomic<int> gConnection{0};

QString q(const std::string& s) { return QString::fromStdString(s); }
QVariant textOrNull(const std::string& s) {
  return s.empty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(q(s));
}

QByteArray floatBlob(const std::vector<float>& v) {
  // Little-endian float32, as every machine this runs on stores them.
  return QByteArray(reinterpret_cast<const char*>(v.data()),
                    static_cast<qsizetype>(v.size() * sizeof(float)));
}

// Copies the write-ahead log into the database file on a connection and thread of its own,
// once the records committed since the last checkpoint have grown past the limit: a passive
// checkpoint, which neither waits for the writer nor holds it up. After a complete checkpoint
// the next record starts the log over from its beginning; a checkpoint that could not copy
// everything (a reader still in the log) is tried again after the next record.
class Checkpointer {
 public:
  explicit Checkpointer(std::string path, int64_t limitBytes)
      : path_(std::move(path)), limit_(limitBytes) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No thread: the writer's own connection checkpoints, as SQLite does by default.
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
  // After every commit, with about the bytes it added to the log.
  void committed(int64_t bytes) {
    {
      std::lock_guard lock(mutex_);
      pending_ += bytes;
      ++commits_;
      if (pending_ < limit_) return;
    }
    wake_.notify_one();
  }
  int64_t done() const {
    std::lock_guard lock(mutex_);
    return done_;
  }
  bool waitFor(int64_t n) {
    if (!running()) return false;
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return done_ >= n || stop_; });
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
        wake_.wait(lock, [&] { return stop_ || (pending_ >= limit_ && commits_ != tried); });
        if (stop_) break;
        const int64_t taken = pending_;
        tried = commits_;
        lock.unlock();
        // The reply: busy (0 or 1), frames in the log, frames copied.
        bool complete = false;
        if (db.isOpen() || db.open()) {
          QSqlQuery q(db);
          complete = q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")) && q.next() &&
                     q.value(0).toInt() == 0 && q.value(1).toLongLong() == q.value(2).toLongLong();
          q.finish();
        }
        lock.lock();
        if (complete) pending_ -= taken;  // else again after the next record
        ++done_;
        ended_.notify_all();
      }
      lock.unlock();
      db.close();
    }
    QSqlDatabase::removeDatabase(name);
  }

  const std::string path_;
  const int64_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, ended_;
  int64_t pending_ = 0;  // bytes committed since the last complete checkpoint (an estimate)
  int64_t commits_ = 0;
  int64_t done_ = 0;     // checkpoints run
  bool stop_ = false;
  std::thread thread_;
};

// About the bytes a record adds to the log: its texts and blobs, and a page for each table's
// rows and indexes.
int64_t recordBytes(const MeasurementRecord& r) {
  int64_t n = 4 * 4096;
  for (const std::string* t : {&r.setupJson, &r.settingsJson, &r.encoderJson})
    n += static_cast<int64_t>(t->size());
  for (const ChannelRecord& ch : r.channels)
    n += 512 + static_cast<int64_t>(sizeof(float) * (ch.values.size() + ch.midEdges.size() +
                                                      ch.outOfLimits.size()));
  return n;
}

}  // namespace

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
  Options o;
  std::function<void()> onQueued;
  std::unique_ptr<QSqlQuery> insMeasurement, insChannel, insCycles, insOutbox;
  std::unique_ptr<Checkpointer> checkpointer;

  std::string prepare() {
    insMeasurement = std::make_unique<QSqlQuery>(db);
    insChannel = std::make_unique<QSqlQuery>(db);
    insCycles = std::make_unique<QSqlQuery>(db);
    insOutbox = std::make_unique<QSqlQuery>(db);
    const bool ok =
        insMeasurement->prepare(QStringLiteral(
            "INSERT INTO measurement (uuid, station, recorded_at, reason, series_id, repeat_no,"
            " series_total, source_path, sample, sample_index, instrument_id, instrument_address,"
            " setup, settings, encoder, results_path, detail_path, wave_path, screen_path)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")) &&
        insChannel->prepare(QStringLiteral(
            "INSERT INTO channel_result (uuid, channel, type, signal_name, vrate, off, analysed,"
            " level_unit, top_level, base_level, threshold, band_low, band_high, kind, unit,"
            " mean_unit, min, max, mean, sigma, cycle_count, total_count, ng_count_1,"
            " lower_limit_1, upper_limit_1, ng_count_2, lower_limit_2, upper_limit_2,"
            " cycle_unit, cycle_resolution, cycle_lower, cycle_upper, cycle_mean, cycle_sigma,"
            " cycle_min, cycle_max)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")) &&
        insCycles->prepare(QStringLiteral(
            "INSERT INTO cycle_values (uuid, count_1, value_1, mid_edge_1, out_of_limits_1,"
            " count_2, value_2, mid_edge_2, out_of_limits_2, count_3, value_3, mid_edge_3,"
            " out_of_limits_3, count_4, value_4, mid_edge_4, out_of_limits_4)"
            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")) &&
        insOutbox->prepare(QStringLiteral("INSERT INTO outbox (uuid) VALUES (?)"));
    if (ok) return {};
    return db.lastError().text().toStdString();
  }
};

RecordStore::RecordStore() : d_(std::make_unique<Impl>()) {}

RecordStore::~RecordStore() {
  if (!d_) return;
  d_->checkpointer.reset();
  d_->insMeasurement.reset();
  d_->insChannel.reset();
  d_->insCycles.reset();
  d_->insOutbox.reset();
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
  // flush to disk would hold up the analysis that wrote the record. The writer's own automatic
  // checkpoint stays as a backstop at four times the limit (a single very large record, or a
  // checkpointing connection that could not open).
  d.checkpointer = std::make_unique<Checkpointer>(o.path, kWalCheckpointBytes);
  if (d.checkpointer->running() &&
      !pragma.exec(
          QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(4 * kWalCheckpointBytes / 4096)))
    return fail(pragma.lastError().text().toStdString());
  pragma.finish();
  return s;
}

std::string RecordStore::record(const core::Model& m, const core::Settings& s,
                                const shell::RecordContext& ctx) {
  return write(BuildRecord(m, s, ctx, d_->o.station, d_->o.keepCycles));
}

std::string RecordStore::write(const MeasurementRecord& r) {
  // The sending thread takes records out of the outbox on its own connection. A transaction
  // that takes the write lock at its start waits for the other connection (busy time-out)
  // rather than failing when the file changed under a read; a writer that still finds the
  // file busy tries again a few times.
  std::string e;
  for (int attempt = 0; attempt < 5; ++attempt) {
    bool busy = false;
    e = writeOnce(r, busy);
    if (e.empty() || !busy) return e;
  }
  return e;
}

std::string RecordStore::writeOnce(const MeasurementRecord& r, bool& busy) {
  Impl& d = *d_;
  const auto failed = [&](const QSqlError& err) {
    busy = err.nativeErrorCode() == QLatin1String("5");  // SQLITE_BUSY
    const std::string e = err.text().toStdString();
    return e.empty() ? std::string("the record could not be written") : e;
  };
  QSqlQuery tx(d.db);
  if (!tx.exec(QStringLiteral("BEGIN IMMEDIATE"))) return failed(tx.lastError());
  const auto fail = [&](QSqlQuery& query) {
    const std::string e = failed(query.lastError());
    query.finish();
    tx.exec(QStringLiteral("ROLLBACK"));
    return e;
  };
  QSqlQuery& m = *d.insMeasurement;
  const QVariant values[] = {q(r.uuid), q(r.station), q(r.recordedAt), q(r.reason),
                             textOrNull(r.seriesId), r.repeat, r.seriesTotal,
                             textOrNull(r.sourcePath), q(r.sample), r.sampleIndex,
                             textOrNull(r.instrumentId), textOrNull(r.instrumentAddress),
                             q(r.setupJson), q(r.settingsJson), textOrNull(r.encoderJson),
                             textOrNull(r.resultsPath), textOrNull(r.detailPath),
                             textOrNull(r.wavePath), textOrNull(r.screenPath)};
  for (int i = 0; i < static_cast<int>(std::size(values)); ++i) m.bindValue(i, values[i]);
  if (!m.exec()) return fail(m);
  QSqlQuery& c = *d.insChannel;
  for (const ChannelRecord& ch : r.channels) {
    const bool kept = !ch.values.empty();
    const bool limits = kept && ch.cycleLimitsSet;
    const QVariant null;
    const QVariant cv[] = {q(r.uuid), ch.channel, q(ch.type), q(ch.signalName), q(ch.vrate),
                           ch.off ? 1 : 0, ch.analysed ? 1 : 0, q(ch.levelUnit), ch.topLevel,
                           ch.baseLevel, ch.threshold, ch.bandLow, ch.bandHigh, ch.kind,
                           q(ch.unit), q(ch.meanUnit), ch.min, ch.max, ch.mean, ch.sigma,
                           ch.cycleCount, ch.totalCount, ch.ngCount[0], ch.lowerLimit[0],
                           ch.upperLimit[0], ch.ngCount[1], ch.lowerLimit[1], ch.upperLimit[1],
                           kept ? QVariant(q(ch.cycleUnit)) : null, kept ? QVariant(ch.cycleResolution) : null,
                           limits ? QVariant(ch.cycleLower) : null, limits ? QVariant(ch.cycleUpper) : null,
                           kept ? QVariant(ch.cycleMean) : null, kept ? QVariant(ch.cycleSigma) : null,
                           kept ? QVariant(ch.cycleMin) : null, kept ? QVariant(ch.cycleMax) : null};
    for (int i = 0; i < static_cast<int>(std::size(cv)); ++i) c.bindValue(i, cv[i]);
    if (!c.exec()) return fail(c);
  }
  // The kept cycles of every channel in one row: the channel's cycle count and its three
  // quantities, nulls for a channel that keeps none.
  bool keptAny = false;
  for (const ChannelRecord& ch : r.channels) keptAny = keptAny || !ch.values.empty();
  if (keptAny) {
    QSqlQuery& y = *d.insCycles;
    y.bindValue(0, q(r.uuid));
    int column = 1;
    for (const ChannelRecord& ch : r.channels) {
      const bool kept = !ch.values.empty();
      y.bindValue(column++, kept ? QVariant(static_cast<qlonglong>(ch.values.size()))
                                 : QVariant(QMetaType::fromType<qlonglong>()));
      for (const std::vector<float>* data : {&ch.values, &ch.midEdges, &ch.outOfLimits})
        y.bindValue(column++, kept ? QVariant(floatBlob(*data))
                                   : QVariant(QMetaType::fromType<QByteArray>()));
    }
    if (!y.exec()) return fail(y);
  }
  if (d.o.queueForUpstream) {
    d.insOutbox->bindValue(0, q(r.uuid));
    if (!d.insOutbox->exec()) return fail(*d.insOutbox);
  }
  for (QSqlQuery* done : {d.insMeasurement.get(), d.insChannel.get(), d.insCycles.get(),
                       d.insOutbox.get()})
    done->finish();
  if (!tx.exec(QStringLiteral("COMMIT"))) return fail(tx);
  if (d.checkpointer) d.checkpointer->committed(recordBytes(r));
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
bool RecordStore::waitForCheckpoints(int64_t n) {
  return d_->checkpointer && d_->checkpointer->waitFor(n);
}

}  // namespace pm::records
