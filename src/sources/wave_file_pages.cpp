// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/wave_file_pages.h"

#include <algorithm>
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
  // The tables are cut into pieces of whole huge pages, spread over as many parts as the
  // process may use: where the system backs fresh pages slowly (a virtual machine handing its
  // memory back to the host), each piece waits on its own.
  constexpr size_t kPiece = size_t{2} << 20;
  const size_t perTable = (bytes + kPiece - 1) / kPiece;
  const size_t pieces = perTable * static_cast<size_t>(count);
  const int parts = static_cast<int>(std::min<size_t>(pieces, static_cast<size_t>(jobThreads())));
  auto ready = [&](int k) {
    const size_t from = pieces * static_cast<size_t>(k) / static_cast<size_t>(parts);
    const size_t to = pieces * static_cast<size_t>(k + 1) / static_cast<size_t>(parts);
    for (size_t i = from; i < to;) {  // a run of pieces of one table at a time
      const size_t t = i / perTable;
      const size_t last = std::min(to, (t + 1) * perTable);
      const size_t start = (i - t * perTable) * kPiece;
      const size_t end = std::min(bytes, (last - t * perTable) * kPiece);
      readyForWriting(static_cast<char*>(tables[t]) + start, end - start);
      i = last;
    }
  };
  runParts(parts, ready);
}

}  // namespace pm::sources
