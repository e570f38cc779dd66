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

namespace {

struct Job {
  const std::function<void(int)>* part = nullptr;
  int n = 0;
  std::atomic<int> next{0};  // the next part nobody has taken
  int done = 0;              // parts ended (under Pool::mutex_)
};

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
    if (n == 1 || getpid() != owner_) {
      for (int i = 0; i < n; ++i) part(i);
      return;
    }
    Job job;
    job.part = &part;
    job.n = n;
    bool pooled = false;
    {
      std::lock_guard lock(mutex_);
      grow(std::min(n - 1, usableCores() - 1));
      pooled = !threads_.empty();
      if (pooled) queue_.push_back(&job);
    }
    if (!pooled) {
      // No thread could be started: everything here.
      for (int i = 0; i < n; ++i) part(i);
      return;
    }
    wake_.notify_all();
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

int poolThreads() { return Pool::shared().threads(); }

}  // namespace pm::core
