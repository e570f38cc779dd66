// SPDX-License-Identifier: GPL-3.0-or-later
// The one pool of helper threads: every part runs exactly once, calls made from inside a part
// end, the pool never grows past the cores the process may use, and where no thread can be
// started (or after fork) the parts run on the calling thread.
#include "core/run_parts.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <vector>

namespace pm::core {
namespace {

TEST(RunParts, EveryPartRunsOnceAndNestedCallsEnd) {
  for (int n : {0, 1, 2, 7, 64}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(n) * 16 + 1);
    runParts(n, [&](int i) {
      // Each part splits again, as a channel worker splits its own record.
      runParts(16, [&](int k) { runs[static_cast<size_t>(i) * 16 + k].fetch_add(1); });
    });
    for (int i = 0; i < n * 16; ++i) ASSERT_EQ(runs[i].load(), 1) << "n " << n << " part " << i;
  }
  EXPECT_LE(poolThreads(), usableCores() - 1);
}

// Jobs that follow each other at once, from several threads at a time, with parts of every
// length down to nothing: a pool thread that looks for work just as a job is queued, or ends the
// last part just as the caller runs out of parts, must neither miss the job (the call would
// hang) nor let a call return before all of its parts have ended.
// Both with the threads sleeping between jobs and with a PoolAwake keeping them looking.
TEST(RunParts, JobsInQuickSuccessionFromSeveralThreadsEachEndWhole) {
  constexpr int kCallers = 3;
  constexpr int kJobs = 2000;
  for (const bool awake : {false, true}) {
    SCOPED_TRACE(awake ? "pool kept awake" : "pool sleeping between jobs");
    std::optional<PoolAwake> keep;
    if (awake) keep.emplace();
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int c = 0; c < kCallers; ++c)
      callers.emplace_back([&, c] {
        for (int j = 0; j < kJobs; ++j) {
          const int n = 2 + (j + c) % 9;
          std::vector<int> ran(static_cast<size_t>(n), 0);  // written by one part each
          runParts(n, [&](int i) {
            if ((i + j) % 3 == 0) std::this_thread::yield();
            ran[static_cast<size_t>(i)] += 1;
          });
          for (int r : ran) wrong.fetch_add(r != 1);
        }
      });
    for (auto& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
  }
}

TEST(RunParts, AChildAfterForkRunsEveryPartItself) {
  runParts(4, [](int) {});  // the pool is up in the parent
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int sum = 0;
    runParts(10, [&](int i) { sum += i; });  // no lock: all on this thread
    int started = 0;
    PartsTask task;
    task.start(10, [&](int i) { started += i; });  // ended before start returns
    const bool inline_ = started == 45 && !task.pending();
    _exit(sum == 45 && inline_ ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Runs in a fresh process (death-test style) whose pool has not started: with the process
// limit at zero no thread can be started, and every part still runs.
void noThreadsAtAll() {
  if (geteuid() == 0) {
    // root ignores the process limit: go on as nobody.
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(3);
  }
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(4);
  std::atomic<int> sum{0};
  runParts(12, [&](int i) { sum += i; });
  PartsTask task;
  task.start(12, [&](int i) { sum += i; });
  const bool inline_ = sum == 132 && !task.pending();
  _exit(sum == 132 && inline_ && poolThreads() == 0 ? 0 : 1);
}

TEST(RunParts, AThreadThatCannotStartLeavesThePartToTheCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(noThreadsAtAll(), testing::ExitedWithCode(0), "");
}

// In a fresh process pinned to two cores the pool holds one thread besides the caller.
void pinnedToTwoCores() {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) _exit(2);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
    if (CPU_ISSET(cpu, &mine)) {
      CPU_SET(cpu, &two);
      ++kept;
    }
  }
  if (sched_setaffinity(0, sizeof two, &two) != 0) _exit(2);
  std::atomic<int> ran{0};
  runParts(16, [&](int) { ++ran; });
  _exit(ran == 16 && usableCores() == CPU_COUNT(&two) && poolThreads() == CPU_COUNT(&two) - 1 ? 0 : 1);
}

TEST(RunParts, ThePoolHonoursTheAffinityMask) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(pinnedToTwoCores(), testing::ExitedWithCode(0), "");
}

// A started task runs on the pool while the caller goes on: its part says that it has begun
// and then waits for the caller's word, which the caller gives only after start() has returned
// and the part has begun (the long guard only ends a wait that a broken start() would never
// see end). Where the process has one core, start() runs the part itself.
TEST(PartsTask, StartReturnsWhileThePartRunsAndWaitEndsIt) {
  if (usableCores() < 2) {
    int ran = 0;
    PartsTask task;
    task.start(1, [&](int) { ++ran; });
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(task.pending());
    return;
  }
  std::promise<void> begun, word;
  std::shared_future<void> heard = word.get_future().share();
  std::atomic<bool> released{false};
  std::thread::id ranOn;
  PartsTask task;
  task.start(1, [&](int) {
    ranOn = std::this_thread::get_id();
    begun.set_value();
    released = heard.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
  });
  struct Say {
    std::promise<void>& word;
    bool said = false;
    void now() { if (!said) word.set_value(), said = true; }
    ~Say() { now(); }  // before the task's destructor waits, whatever failed
  } say{word};
  ASSERT_TRUE(task.pending());
  begun.get_future().wait();
  EXPECT_NE(ranOn, std::this_thread::get_id());
  say.now();
  task.wait();
  EXPECT_FALSE(task.pending());
  EXPECT_TRUE(released.load());
}

// Every part of every start runs exactly once, nested splits included, whether a pool thread
// or the waiting caller takes it; a task starts again after its wait, and its destructor waits.
TEST(PartsTask, EveryPartRunsOnceAcrossRestartsAndTheDestructorWaits) {
  for (int n : {0, 1, 3, 64}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(n) * 8 + 1);
    {
      PartsTask task;
      for (int round = 0; round < 3; ++round) {
        task.start(n, [&](int i) {
          runParts(8, [&](int k) { runs[static_cast<size_t>(i) * 8 + k].fetch_add(1); });
        });
        task.wait();
        for (int i = 0; i < n * 8; ++i)
          ASSERT_EQ(runs[i].exchange(0), 1) << "n " << n << " round " << round << " part " << i;
      }
      task.start(n, [&](int i) { runs[static_cast<size_t>(i) * 8].fetch_add(1); });
    }  // waited for here
    for (int i = 0; i < n; ++i) ASSERT_EQ(runs[static_cast<size_t>(i) * 8].load(), 1) << i;
  }
}

// Two tasks at once and a runParts call beside them, as a transfer decodes one block while the
// window's analysis splits its channels: all end, each part once.
TEST(PartsTask, TasksAndRunPartsShareThePool) {
  std::atomic<int> a{0}, b{0}, c{0};
  PartsTask first, second;
  first.start(32, [&](int i) { a += i; });
  second.start(32, [&](int i) { runParts(4, [&](int) { b += i; }); });
  runParts(32, [&](int i) { c += i; });
  second.wait();
  first.wait();
  EXPECT_EQ(a.load(), 496);
  EXPECT_EQ(b.load(), 4 * 496);
  EXPECT_EQ(c.load(), 496);
}

}  // namespace
}  // namespace pm::core
