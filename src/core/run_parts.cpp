// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run_parts.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace pm::core {

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

struct PartsJob {
  const std::function<void(int)>* part = nullptr;
  int n = 0;
  std::atomic<int> next{0};  // the next part nobody has taken
  int done = 0;              // parts ended (under Pool::mutex_)
  std::function<void(int)> owned;  // the parts of a started task
};

namespace {

using Job = PartsJob;

class Pool {
 public:
  static Pool& shared() {
    static Pool pool;
    return pool;
  }

  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  void run(int n, const std::function<void(int)>& part) {
    if (n <= 0) return;
    if (n == 1) {
      part(0);
      return;
    }
    Job job;
    job.part = &part;
    job.n = n;
    if (!enqueue(job, n - 1)) {
      // No thread could be started: everything here.
      for (int i = 0; i < n; ++i) part(i);
      return;
    }
    finish(job);
  }

  // Puts the job in the queue for the pool, grown to up to `helpers` threads; false (nothing
  // queued) when the pool has no thread or this is a child after fork.
  bool enqueue(Job& job, int helpers) {
    if (getpid() != owner_) return false;
    {
      std::lock_guard lock(mutex_);
      grow(std::min(helpers, usableCores() - 1));
      if (threads_.empty()) return false;
      queue_.push_back(&job);
    }
    wake_.notify_all();
    return true;
  }

  // Runs the parts of a queued job that nobody has taken, then waits for the others.
  void finish(Job& job) {
    const int mine = work(job);
    std::unique_lock lock(mutex_);
    job.done += mine;
    std::erase(queue_, &job);
    ended_.wait(lock, [&] { return job.done == job.n; });
  }

  int threads() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(threads_.size());
  }

 private:
  Pool() : owner_(getpid()) {}

  // Takes parts of the job until none is left; returns how many it ran.
  static int work(Job& job) {
    int ran = 0;
    for (int i = job.next.fetch_add(1); i < job.n; i = job.next.fetch_add(1)) {
      (*job.part)(i);
      ++ran;
    }
    return ran;
  }

  // Starts threads until the pool has `want` of them (called under mutex_). A thread that
  // cannot be started leaves the pool as it is.
  void grow(int want) {
    while (static_cast<int>(threads_.size()) < want) {
      try {
        threads_.emplace_back([this] { loop(); });
      } catch (const std::system_error&) {
        return;
      }
    }
  }

  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      Job* job = queue_.front();
      // The first part is taken under the lock: a job with a part taken and not ended stays
      // alive (its caller waits for it).
      const int first = job->next.fetch_add(1);
      if (first >= job->n) {
        // Every part taken: the job leaves the queue; its caller waits for the running ones.
        queue_.pop_front();
        continue;
      }
      lock.unlock();
      (*job->part)(first);
      const int ran = 1 + work(*job);
      lock.lock();
      job->done += ran;
      if (job->done == job->n) ended_.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable ended_;
  std::deque<Job*> queue_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

}  // namespace

void runParts(int n, const std::function<void(int)>& part) { Pool::shared().run(n, part); }

PartsTask::PartsTask() = default;

PartsTask::~PartsTask() { wait(); }

void PartsTask::start(int n, std::function<void(int)> part) {
  wait();
  if (n <= 0) return;
  if (!job_) job_ = std::make_unique<PartsJob>();
  PartsJob& job = *job_;
  job.owned = std::move(part);
  job.part = &job.owned;
  job.n = n;
  job.next.store(0);
  job.done = 0;
  if (Pool::shared().enqueue(job, n)) {
    pending_ = true;
    return;
  }
  for (int i = 0; i < n; ++i) job.owned(i);
  job.owned = nullptr;
}

void PartsTask::wait() {
  if (!pending_) return;
  Pool::shared().finish(*job_);
  pending_ = false;
  job_->owned = nullptr;  // what the parts captured goes now
}

int poolThreads() { return Pool::shared().threads(); }

}  // namespace pm::core
