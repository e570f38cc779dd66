// SPDX-License-Identifier: GPL-3.0-or-later
// The window's record of every analysis: the station's SQLite file in the data folder and,
// when the setting "Database" names a server, the background sending to it. The count of
// records that wait for the server reaches the window on its own thread.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/recorder.h"

namespace pm::records {
class RecordStore;
class BackgroundSync;
}  // namespace pm::records

namespace pm::ui {

struct RecordSettings {
  std::string station;   // empty: the host name
  std::string database;  // empty: the station's file only
  bool keepCycles = false;
};

class RecordService : public QObject {
 public:
  explicit RecordService(QObject* parent = nullptr);
  ~RecordService() override;

  // Opens the station's file under the data folder and starts sending to the server when one
  // is set. Returns "" or why (a file that cannot be opened, a database address that is not
  // valid); with an error, no record is written until the next successful call, and every
  // record asked for meanwhile fails with that reason, so that no analysis loses its record
  // without saying so.
  std::string configure(const std::string& dataFolder, const RecordSettings& s);
  const RecordSettings& settings() const { return settings_; }

  // The station's store; after a failed configure, a recorder whose every record fails with
  // the reason; null before the first configure.
  shell::Recorder* recorder();
  std::string localPath() const;

  // Records waiting for the server (0 without one), and the last sending error.
  int64_t waiting() const { return waiting_; }
  const QString& lastError() const { return lastError_; }
  // Called on the window's thread whenever the waiting count or the error changes.
  void setOnChange(std::function<void()> f) { onChange_ = std::move(f); }
  // Wakes the sending now.
  void syncNow();

 private:
  std::string open(const std::string& dataFolder, const RecordSettings& s);
  void update(int64_t waiting, const QString& error);
  // Stands for the store that could not be opened.
  class Unusable : public shell::Recorder {
   public:
    std::string why;
    std::string record(const core::Model&, const core::Settings&, const shell::RecordContext&) override {
      return why;
    }
  };
  RecordSettings settings_;
  Unusable unusable_;
  std::unique_ptr<records::RecordStore> store_;
  std::unique_ptr<records::BackgroundSync> sync_;
  int64_t waiting_ = 0;
  QString lastError_;
  std::function<void()> onChange_;
};

// The status-bar text of the waiting count: "" when nothing waits.
QString waitingText(int64_t waiting, const QString& error);

}  // namespace pm::ui
