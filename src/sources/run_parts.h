// SPDX-License-Identifier: GPL-3.0-or-later
// The wave file code splits its jobs into parts on the process's one pool of threads.
#pragma once

#include <algorithm>

#include "core/run_parts.h"

namespace pm::sources {

using core::usableCores;

// Parts for one job: as many as the cores the process may use.
inline int jobThreads() { return std::max(usableCores(), 1); }

template <class F>
void runParts(int n, F& f) {
  core::runParts(n, [&f](int i) { f(i); });
}

}  // namespace pm::sources
