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
#include <cstdlib>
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

TEST(RunParts, AChildAfterForkRunsEveryPartItself) {
  runParts(4, [](int) {});  // the pool is up in the parent
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int sum = 0;
    runParts(10, [&](int i) { sum += i; });  // no lock: all on this thread
    _exit(sum == 45 ? 0 : 1);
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
  _exit(sum == 66 && poolThreads() == 0 ? 0 : 1);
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

}  // namespace
}  // namespace pm::core
