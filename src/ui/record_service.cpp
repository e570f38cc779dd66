// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/record_service.h"

#include <QMetaObject>
#include <QPointer>

#include <filesystem>

#include "records/database_url.h"
#include "records/record_store.h"
#include "records/upstream_sync.h"

namespace pm::ui {

RecordService::RecordService(QObject* parent) : QObject(parent) {}

RecordService::~RecordService() {
  sync_.reset();  // finishes the attempt that runs
  store_.reset();
}

std::string RecordService::configure(const std::string& dataFolder, const RecordSettings& s) {
  const std::string error = open(dataFolder, s);
  unusable_.why = error;
  return error;
}

std::string RecordService::open(const std::string& dataFolder, const RecordSettings& s) {
  // Both are closed before anything can fail, so after an error no store of the earlier settings
  // is left for recorder() to return.
  sync_.reset();
  store_.reset();
  settings_ = s;
  std::optional<records::DatabaseUrl> url;
  if (!s.database.empty()) {
    std::string error;
    url = records::parseDatabaseUrl(s.database, &error);
    if (!url) return error;
  }
  records::RecordStore::Options o;
  o.path = records::localDatabasePath(dataFolder);
  o.station = s.station;
  o.keepCycles = s.keepCycles;
  // Records are queued only when there is a server to take them; otherwise the queue would grow
  // with nobody to empty it.
  o.queueForUpstream = url.has_value();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(o.path).parent_path(), ec);
  std::string error;
  store_ = records::RecordStore::open(o, &error);
  if (!store_) return error;
  if (url) {
    QPointer<RecordService> self(this);
    sync_ = std::make_unique<records::BackgroundSync>(
        o.path, *url, [self](const records::SyncResult& r) {
          // On the sending thread: hand the count to the window's thread.
          const int64_t waiting = r.waiting;
          const QString text = QString::fromStdString(r.error);
          QMetaObject::invokeMethod(
              self.data(), [self, waiting, text] {
                // The service may be destroyed between posting and running this call, hence the
                // second look at the pointer.
                if (self) self->update(waiting, text);
              },
              Qt::QueuedConnection);
        });
    records::BackgroundSync* sync = sync_.get();
    store_->setOnQueued([sync] { sync->wake(); });
  }
  // Shows what earlier runs left in the queue and clears the old error, without waiting for the
  // first attempt.
  update(url ? store_->waiting() : 0, QString());
  return {};
}

shell::Recorder* RecordService::recorder() {
  if (store_) return store_.get();
  return unusable_.why.empty() ? nullptr : &unusable_;
}

std::string RecordService::localPath() const { return store_ ? store_->path() : std::string(); }

void RecordService::syncNow() {
  if (sync_) sync_->wake();
}

void RecordService::update(int64_t waiting, const QString& error) {
  if (waiting == waiting_ && error == lastError_) return;
  waiting_ = waiting;
  lastError_ = error;
  if (onChange_) onChange_();
}

// An error is shown only while nothing waits: with 3 waiting the text gives the count, whatever
// the error.
QString waitingText(int64_t waiting, const QString& error) {
  if (waiting <= 0 && error.isEmpty()) return {};
  if (waiting <= 0) return QStringLiteral("Database: %1").arg(error);
  return QStringLiteral("%1 record(s) wait for the database").arg(waiting);
}

}  // namespace pm::ui
