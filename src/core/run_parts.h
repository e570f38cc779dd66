// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that starts helper threads: a job split into parts, run on a pool of threads
// that lives as long as the process, as wide as the cores the process may run on.
#pragma once

#include <functional>
#include <memory>

namespace pm::core {

// Cores this process may run on (its CPU affinity), at least 1.
int usableCores();

// Runs part(0) .. part(n - 1) and returns when every part has ended. The calling thread runs
// parts too, so a call made from inside a part (nested) or with every pool thread busy still
// ends; where no pool thread can be started (or in a child after fork) every part runs on the
// calling thread. Parts must not throw.
void runParts(int n, const std::function<void(int)>& part);

// Threads of the pool started so far (for tests and benchmarks).
int poolThreads();

struct PartsJob;

// A job started on the pool now and waited for later: start() returns at once while pool
// threads run the parts; wait() runs the parts nobody has taken yet on the calling thread and
// returns when every part has ended. Where no pool thread can be started (or in a child after
// fork) start() runs every part itself before it returns. A task is waited for before it starts
// again and when it is destroyed. Parts must not throw.
class PartsTask {
 public:
  PartsTask();
  ~PartsTask();
  PartsTask(const PartsTask&) = delete;
  PartsTask& operator=(const PartsTask&) = delete;

  void start(int n, std::function<void(int)> part);
  void wait();
  // True between a start() whose parts went to the pool and the wait() that ends it.
  bool pending() const { return pending_; }

 private:
  std::unique_ptr<PartsJob> job_;
  bool pending_ = false;
};

// While one lives, pool threads that run out of parts look for the next job a fraction of a
// millisecond before they sleep, and so do callers waiting for the last parts of theirs: for
// code that runs many short jobs in quick succession (a wave file's blocks), where a sleep and
// a wake-up between two jobs would cost more than the parts. Elsewhere threads sleep at once.
class PoolAwake {
 public:
  PoolAwake();
  ~PoolAwake();
  PoolAwake(const PoolAwake&) = delete;
  PoolAwake& operator=(const PoolAwake&) = delete;
};

}  // namespace pm::core
