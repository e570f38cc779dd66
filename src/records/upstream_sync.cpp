// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/upstream_sync.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <vector>

#include "records/record_schema.h"

namespace pm::records {
namespace {

// Moves queued measurement records from a local SQLite file to a PostgreSQL server. Each outbox
// row names a record by its UUID under a sequence number; drain() reads these rows in batches,
// copyRecord() copies the record's table rows in one server transaction, and the outbox row is
// deleted only after that commit. A stop in between therefore leads to a repeat, not a loss.
// BackgroundSync runs one session on its own thread and shares flags, attempt counters and the
// last result with its callers under mu_.
std::atomic<int> gSession{0};

std::string err(const QSqlError& e) {
  std::string t = e.text().toStdString();
  return t.empty() ? std::string("unknown database error") : t;
}

// The tables a record spans, the measurement first (the others refer to it).
constexpr const char* kTables[] = {"measurement", "channel_result", "cycle_values"};

}  // namespace

struct SyncSession::Impl {
  std::string localPath;
  DatabaseUrl url;
  int connectTimeoutS = 3;
  QString localName, upName;
  QSqlDatabase local, up;
  bool upReady = false;

  std::string openLocal() {
    if (local.isOpen()) return {};
    local = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), localName);
    local.setDatabaseName(QString::fromStdString(localPath));
    // Lets SQLite wait up to 10000 ms for a lock held by another connection before a statement
    // fails.
    local.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!local.open()) return localPath + ": " + err(local.lastError());
    return {};
  }

  std::string openUp() {
    if (upReady && up.isOpen()) return {};
    if (up.isOpen()) up.close();  // a connection that failed: a new one
    if (!up.isValid()) {
      up = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), upName);
      if (!up.isValid()) return "the PostgreSQL driver of Qt is not installed";
      up.setHostName(QString::fromStdString(url.host));
      up.setPort(url.port);
      up.setDatabaseName(QString::fromStdString(url.database));
      if (!url.user.empty()) up.setUserName(QString::fromStdString(url.user));
      up.setConnectOptions(QStringLiteral("connect_timeout=%1;application_name=pulsemeter")
                               .arg(connectTimeoutS));
    }
    if (!up.open()) return toText(url) + ": " + err(up.lastError());
    // The migration must succeed before upReady is set; after a failure the connection is closed,
    // so the next attempt runs it again.
    if (std::string e = migrate(up, Dialect::PostgreSQL); !e.empty()) {
      up.close();
      return toText(url) + ": " + e;
    }
    upReady = true;
    return {};
  }

  // Copies the rows of one record; false and `e` on a failure of the server.
  bool copyRecord(const QString& uuid, std::string& e) {
    // One transaction covers the three tables, so the server gets a record whole or not at all; a
    // failure after this point rolls back.
    if (!up.transaction()) {
      e = err(up.lastError());
      return false;
    }
    for (const char* table : kTables) {
      QSqlQuery read(local);
      read.prepare(QStringLiteral("SELECT * FROM %1 WHERE uuid = ?").arg(QLatin1String(table)));
      read.addBindValue(uuid);
      if (!read.exec()) {
        e = localPath + ": " + err(read.lastError());
        up.rollback();
        return false;
      }
      while (read.next()) {
        const QSqlRecord rec = read.record();
        QStringList cols, marks;
        for (int i = 0; i < rec.count(); ++i) {
          cols << rec.fieldName(i);
          marks << QStringLiteral("?");
        }
        QSqlQuery w(up);
        // A row the server already has is skipped without an error, so a record whose outbox row
        // outlived the commit can be sent again.
        w.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
                      .arg(QLatin1String(table), cols.join(','), marks.join(',')));
        for (int i = 0; i < rec.count(); ++i) w.addBindValue(rec.value(i));
        if (!w.exec()) {
          e = toText(url) + ": " + err(w.lastError());
          up.rollback();
          return false;
        }
      }
    }
    if (!up.commit()) {
      e = toText(url) + ": " + err(up.lastError());
      up.rollback();
      return false;
    }
    return true;
  }

  int64_t waiting() {
    QSqlQuery c(local);
    if (!c.exec(QStringLiteral("SELECT COUNT(*) FROM outbox")) || !c.next()) return -1;
    return c.value(0).toLongLong();
  }
};

SyncSession::SyncSession(std::string localPath, DatabaseUrl url, int connectTimeoutS)
    : d_(std::make_unique<Impl>()) {
  d_->localPath = std::move(localPath);
  d_->url = std::move(url);
  d_->connectTimeoutS = connectTimeoutS;
  // Qt registers connections by name for the whole process, so each session needs names of its
  // own, also when several threads create sessions.
  const int n = gSession.fetch_add(1);
  d_->localName = QStringLiteral("pm-sync-local-%1").arg(n);
  d_->upName = QStringLiteral("pm-sync-up-%1").arg(n);
}

SyncSession::~SyncSession() {
  // removeDatabase() expects that no handle to the connection is left, so the members are closed
  // and replaced by empty handles first.
  const QString a = d_->localName, b = d_->upName;
  d_->local.close();
  d_->up.close();
  d_->local = QSqlDatabase();
  d_->up = QSqlDatabase();
  QSqlDatabase::removeDatabase(a);
  QSqlDatabase::removeDatabase(b);
}

SyncResult SyncSession::drain() {
  SyncResult r;
  Impl& d = *d_;
  if (std::string e = d.openLocal(); !e.empty()) {
    r.error = e;
    r.waiting = -1;
    return r;
  }
  r.waiting = d.waiting();
  if (r.waiting == 0) return r;
  if (std::string e = d.openUp(); !e.empty()) {
    d.upReady = false;
    r.error = e;
    return r;
  }
  while (true) {
    // Each round reads from the front again, which works because sent rows have been deleted: 150
    // rows go as 64, 64 and 22, then the fourth query finds none and ends the loop.
    QSqlQuery next(d.local);
    if (!next.exec(QStringLiteral("SELECT seq, uuid FROM outbox ORDER BY seq LIMIT 64"))) {
      r.error = d.localPath + ": " + err(next.lastError());
      break;
    }
    std::vector<std::pair<qlonglong, QString>> batch;
    while (next.next()) batch.emplace_back(next.value(0).toLongLong(), next.value(1).toString());
    next.finish();
    if (batch.empty()) break;
    bool stopped = false;
    for (const auto& [seq, uuid] : batch) {
      std::string e;
      if (!d.copyRecord(uuid, e)) {
        // The connection may be gone: the next attempt opens a new one.
        d.upReady = false;
        r.error = e;
        stopped = true;
        break;
      }
      // Reached only after the commit. If the delete fails, the record is on the server but stays
      // queued and is not counted in sent.
      QSqlQuery del(d.local);
      del.prepare(QStringLiteral("DELETE FROM outbox WHERE seq = ?"));
      del.addBindValue(seq);
      if (!del.exec()) {
        r.error = d.localPath + ": " + err(del.lastError());
        stopped = true;
        break;
      }
      ++r.sent;
    }
    if (stopped) break;
  }
  r.waiting = d.waiting();
  return r;
}

SyncResult syncOnce(const std::string& localPath, const DatabaseUrl& url, int connectTimeoutS) {
  SyncSession s(localPath, url, connectTimeoutS);
  return s.drain();
}

BackgroundSync::BackgroundSync(std::string localPath, DatabaseUrl url, Listener listener,
                               int retryMs, int connectTimeoutS)
    : localPath_(std::move(localPath)),
      url_(std::move(url)),
      listener_(std::move(listener)),
      retryMs_(retryMs),
      connectTimeoutS_(connectTimeoutS) {
  woken_ = true;  // records left from an earlier run go first
  thread_ = std::thread([this] { run(); });
}

BackgroundSync::~BackgroundSync() {
  {
    std::lock_guard<std::mutex> l(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void BackgroundSync::wake() {
  {
    std::lock_guard<std::mutex> l(mu_);
    woken_ = true;
  }
  cv_.notify_all();
}

SyncResult BackgroundSync::flush(int timeoutMs) {
  std::unique_lock<std::mutex> l(mu_);
  // An attempt already running is counted in started_ and may have read the outbox before the
  // caller's record arrived. With started_ 5 and finished_ 4, want is 6, so the end of attempt 5
  // is not enough.
  const uint64_t want = started_ + 1;
  woken_ = true;
  cv_.notify_all();
  cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return finished_ >= want || stop_; });
  return last_;
}

void BackgroundSync::run() {
  // Created here because a Qt database connection may be used only in the thread that created it.
  SyncSession session(localPath_, url_, connectTimeoutS_);
  std::unique_lock<std::mutex> l(mu_);
  while (true) {
    const bool retry = last_.waiting > 0 || last_.waiting < 0;
    if (retry)
      cv_.wait_for(l, std::chrono::milliseconds(retryMs_), [&] { return woken_ || stop_; });
    else
      cv_.wait(l, [&] { return woken_ || stop_; });
    if (stop_) return;
    // Cleared before the drain, so a wake() that comes during it leads to another attempt.
    woken_ = false;
    ++started_;
    // The database work and the listener run without mu_, so wake() does not have to wait for
    // them.
    l.unlock();
    SyncResult r = session.drain();
    if (listener_) listener_(r);
    l.lock();
    last_ = r;
    ++finished_;
    cv_.notify_all();
  }
}

}  // namespace pm::records
