// The wave file code splits its jobs into parts on the process's one pool of threads.
#pragma once

#include <algorithm>

#include "core/run_parts.h"

namespace pm::sources {

using core::usableCores;

// Parts for one job: the usable cores, at most four.
inline int jobThreads() { return std::clamp(usableCores(), 1, 4); }

template <class F>
void runParts(int n, F& f) {
  core::runParts(n, [&f](int i) { f(i); });
}

}  // namespace pm::sources
