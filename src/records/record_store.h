// SPDX-License-Identifier: GPL-3.0-or-later
// The station's record database: every recorded analysis is written to an SQLite file (WAL,
// one transaction per record). When a shared server is set, each record also waits in the
// file's outbox until it has been sent there (see upstream_sync.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "records/measurement_record.h"
#include "shell/recorder.h"

namespace pm::records {

// The default place of the station's database under a data folder.
std::string localDatabasePath(const std::string& dataFolder);

class RecordStore : public shell::Recorder {
 public:
  struct Options {
    std::string path;          // the SQLite file
    std::string station;       // empty: the host name
    bool keepCycles = false;   // store the per-cycle values too
    bool queueForUpstream = false;  // put every record into the outbox
  };

  // Opens the file (creating it and its tables); nullptr and `error` when it cannot.
  static std::unique_ptr<RecordStore> open(const Options& o, std::string* error);
  ~RecordStore() override;

  std::string record(const core::Model& m, const core::Settings& s,
                     const shell::RecordContext& ctx) override;
  // Writes a record that is already built; "" or the reason.
  std::string write(const MeasurementRecord& r);

  // Records waiting in the outbox; -1 when the count cannot be read.
  int64_t waiting();

  const std::string& path() const;
  const std::string& station() const;
  void setKeepCycles(bool keep);
  void setQueueForUpstream(bool queue);
  // Called after every record written into the outbox (the sync wakes up on it).
  void setOnQueued(std::function<void()> f);

  // The write-ahead log is copied into the database file (a checkpoint, with its flush to
  // disk) on a thread of the store's own whenever a commit leaves kWalCheckpointBytes or more
  // of pages in it, so that no record's write waits for it. A checkpoint that ran while records
  // went on being committed is caught up after the next one; once caught up, the next record
  // starts the log over. Only a log four times that size (the store's thread cannot keep up,
  // or did not start) is checkpointed by the record's own commit. checkpoints() counts the
  // checkpoints the store's thread ran; waitForCheckpoints(n) waits until n have run, at most
  // `within` (for tests; false when the store's thread did not start or the time ran out).
  // logFrames() is the number of pages in the log after the last commit.
  static constexpr int64_t kWalCheckpointBytes = int64_t{4} << 20;
  int64_t checkpoints() const;
  bool waitForCheckpoints(int64_t n, std::chrono::milliseconds within = std::chrono::minutes(2));
  int64_t logFrames() const;

 private:
  RecordStore();
  std::string writeOnce(const MeasurementRecord& r, bool& busy);
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The host name, the default station name.
std::string hostStationName();

}  // namespace pm::records
