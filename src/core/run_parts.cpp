// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/run_parts.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <atomic>
#include <chrono>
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
  std::atomic<int> left{0};  // parts not yet ended
  std::atomic<bool> finished{false};  // the last part has ended (set under Pool::mutex_)
  std::function<void(int)> owned;  // the parts of a started task
};

namespace {

using Job = PartsJob;

// A lock held for a few instructions at a time (the queue of jobs): threads that find it taken
// wait on the spot instead of going to sleep, so a job's parts start without a chain of
// wake-ups.
class QueueLock {
 public:
  void lock() {
    for (int spins = 0;; ++spins) {
      if (!locked_.exchange(true, std::memory_order_acquire)) return;
      while (locked_.load(std::memory_order_relaxed)) {
        if (++spins % 1024 == 0) sched_yield();  // the holder may have lost its core
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
    }
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

// How long a thread that ran out of work looks for more before it sleeps, while a PoolAwake
// lives.
constexpr auto kAwakeSpin = std::chrono::microseconds(150);

// Calls ready() until it is true or kAwakeSpin has passed; returns its last answer.
template <class Ready>
bool spinFor(const Ready& ready) {
  const auto until = std::chrono::steady_clock::now() + kAwakeSpin;
  for (;;) {
    for (int i = 0; i < 64; ++i)
      if (ready()) return true;
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

class Pool {
 public:
  static Pool& shared() {
    static Pool pool;
    return pool;
  }

  ~Pool() {
    stop_.store(true);
    gen_.fetch_add(1);
    wakeAll();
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
    job.left.store(n);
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
    }
    {
      std::lock_guard lock(queueLock_);
      queue_.push_back(&job);
    }
    gen_.fetch_add(1);
    if (sleepers_.load() > 0) wakeAll();
    return true;
  }

  // Runs the parts of a queued job that nobody has taken, then waits for the others.
  void finish(Job& job) {
    const int mine = work(job);
    {
      std::lock_guard lock(queueLock_);
      std::erase(queue_, &job);
    }
    // The part that ends last ends the job: here, or on a pool thread that says so under
    // mutex_ (and touches the job no more after that).
    if (mine > 0 && job.left.fetch_sub(mine) == mine) return;
    if (awake_.load(std::memory_order_relaxed) > 0 && spinFor([&] { return job.finished.load(); }))
      return;
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return job.finished.load(); });
  }

  void keepAwake(int change) { awake_.fetch_add(change); }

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

  // Wakes every pool thread that sleeps on gen_.
  void wakeAll() {
    ::syscall(SYS_futex, reinterpret_cast<unsigned*>(&gen_), FUTEX_WAKE_PRIVATE, INT_MAX,
              nullptr, nullptr, 0);
  }

  void loop() {
    for (;;) {
      // Read before the queue is looked at: a job queued after the look changes it, so the
      // sleep below does not begin (or ends at once).
      const unsigned seen = gen_.load();
      Job* job = nullptr;
      int first = 0;
      {
        std::lock_guard lock(queueLock_);
        while (!queue_.empty()) {
          // The first part is taken under the lock: a job with a part taken and not ended
          // stays alive (its caller waits for it).
          Job* front = queue_.front();
          const int f = front->next.fetch_add(1);
          if (f < front->n) {
            job = front;
            first = f;
            break;
          }
          // Every part taken: the job leaves the queue; its caller waits for the running ones.
          queue_.pop_front();
        }
      }
      if (job) {
        (*job->part)(first);
        const int ran = 1 + work(*job);
        if (job->left.fetch_sub(ran) == ran) {
          std::lock_guard lock(mutex_);
          job->finished.store(true);
          ended_.notify_all();
        }
        continue;
      }
      if (stop_.load()) return;
      // While jobs follow each other closely, the next one is looked for a while first.
      if (awake_.load(std::memory_order_relaxed) > 0 &&
          spinFor([&] { return gen_.load(std::memory_order_relaxed) != seen; }))
        continue;
      sleepers_.fetch_add(1);
      ::syscall(SYS_futex, reinterpret_cast<unsigned*>(&gen_), FUTEX_WAIT_PRIVATE, seen,
                nullptr, nullptr, 0);
      sleepers_.fetch_sub(1);
    }
  }

  const pid_t owner_;
  std::mutex mutex_;  // threads_, and the end of a job
  std::condition_variable ended_;
  QueueLock queueLock_;
  std::deque<Job*> queue_;
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> gen_{0};   // jobs queued (and the stop): pool threads sleep on it
  std::atomic<int> sleepers_{0};   // pool threads asleep or about to sleep on gen_
  std::atomic<int> awake_{0};      // PoolAwake instances alive
  static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned));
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
  job.left.store(n);
  job.finished.store(false);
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

PoolAwake::PoolAwake() { Pool::shared().keepAwake(1); }

PoolAwake::~PoolAwake() { Pool::shared().keepAwake(-1); }

}  // namespace pm::core
