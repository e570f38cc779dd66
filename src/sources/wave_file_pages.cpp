// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/wave_file_pages.h"

#include <cstdint>

#include "sources/run_parts.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pm::sources {

void readyForWriting(void* p, size_t bytes) {
#if defined(__linux__)
  if (!p || bytes < kReadyBytes) return;
  static const uintptr_t page = [] {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<uintptr_t>(n) : uintptr_t{4096};
  }();
  // The whole pages inside the range: advice never reaches memory outside it.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (to <= from) return;
  void* const start = reinterpret_cast<void*>(from);
  const size_t length = to - from;
#ifdef MADV_HUGEPAGE
  ::madvise(start, length, MADV_HUGEPAGE);  // advice only: refused, the pages stay small
#endif
#ifdef MADV_POPULATE_WRITE
  ::madvise(start, length, MADV_POPULATE_WRITE);  // refused (older kernels): faulted on write
#endif
#else
  (void)p;
  (void)bytes;
#endif
}

void readyForWriting(void* const tables[], int count, size_t bytes) {
  if (bytes < kReadyBytes || count <= 0) return;
  // A table per part: more parts at once only queue on the kernel's page allocator.
  auto ready = [&](int k) { readyForWriting(tables[k], bytes); };
  runParts(count, ready);
}

}  // namespace pm::sources
