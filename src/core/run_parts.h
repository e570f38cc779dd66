// The one place that starts helper threads: a job split into parts, run on a pool of threads
// that lives as long as the process, as wide as the cores the process may run on.
#pragma once

#include <functional>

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

}  // namespace pm::core
