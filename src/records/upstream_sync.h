// SPDX-License-Identifier: GPL-3.0-or-later
// Sending the station's waiting records to the shared server: oldest first, each once (the
// server keeps a record's UUID unique, so a record sent again after a lost answer is not
// stored twice), and only then taken out of the station's outbox. An unreachable server costs
// one connection attempt; the records stay and go with the next attempt.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "records/database_url.h"

namespace pm::records {

struct SyncResult {
  int64_t sent = 0;     // records the server took in this attempt
  int64_t waiting = 0;  // records still waiting afterwards (-1: unknown)
  std::string error;    // why the attempt stopped early; empty when the outbox was emptied
};

// A connection pair (the station's file and the server) used by one thread.
class SyncSession {
 public:
  SyncSession(std::string localPath, DatabaseUrl url, int connectTimeoutS = 3);
  ~SyncSession();
  SyncSession(const SyncSession&) = delete;
  SyncSession& operator=(const SyncSession&) = delete;
  // Sends every waiting record; reconnects to the server when the connection was lost.
  SyncResult drain();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// One attempt on the calling thread (`records --sync`).
SyncResult syncOnce(const std::string& localPath, const DatabaseUrl& url, int connectTimeoutS = 3);

// A background thread that drains the outbox whenever it is woken (after each new record) and,
// while records wait after a failure, again every retry interval. It never blocks the caller.
class BackgroundSync {
 public:
  using Listener = std::function<void(const SyncResult&)>;  // called on the sync thread
  BackgroundSync(std::string localPath, DatabaseUrl url, Listener listener,
                 int retryMs = 5000, int connectTimeoutS = 3);
  ~BackgroundSync();  // finishes the attempt that runs, then stops
  void wake();
  // Wakes the thread and waits until an attempt that began after this call has ended, or
  // until `timeoutMs` passed; the last result.
  SyncResult flush(int timeoutMs);

 private:
  void run();
  std::string localPath_;
  DatabaseUrl url_;
  Listener listener_;
  int retryMs_;
  int connectTimeoutS_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;
  bool stop_ = false;
  uint64_t started_ = 0, finished_ = 0;
  SyncResult last_;
  std::thread thread_;
};

}  // namespace pm::records
