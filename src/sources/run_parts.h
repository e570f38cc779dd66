// Small fork-join helper for the wave file code: a job split into a few parts, one thread each.
#pragma once

#include <sched.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace pm::sources {

// Cores this process may run on.
inline int usableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Threads for one job: the usable cores, at most four.
inline int jobThreads() { return std::clamp(usableCores(), 1, 4); }

// Runs f(0) .. f(n - 1): f(0) on the calling thread, the others on threads of their own. A part
// whose thread cannot be started runs on the calling thread. f must not throw.
template <class F>
void runParts(int n, F& f) {
  std::vector<std::thread> threads;
  std::vector<int> here;
  threads.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 1; i < n; ++i) {
    try {
      threads.emplace_back([&f, i] { f(i); });
    } catch (const std::exception&) {
      here.push_back(i);
    }
  }
  if (n > 0) f(0);
  for (int i : here) f(i);
  for (auto& t : threads) t.join();
}

}  // namespace pm::sources
