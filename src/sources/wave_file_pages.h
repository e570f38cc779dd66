// SPDX-License-Identifier: GPL-3.0-or-later
// Memory that a wave read or its screen codes are about to write whole: readied in one go rather
// than a page fault at a time.
#pragma once

#include <cstddef>

namespace pm::sources {

// Tables of at least this many bytes are readied; smaller ones are left to their first write.
inline constexpr size_t kReadyBytes = size_t{1} << 20;

// Readies the memory [p, p + bytes) for writing: where the system can (Linux), its whole pages
// are asked to be huge pages and are faulted in by one call each, so a table of tens of
// megabytes costs tens of faults instead of thousands. The contents stay as they are (a page
// that was never written is still all zeros). Does nothing below kReadyBytes or where the system
// cannot; it never fails.
void readyForWriting(void* p, size_t bytes);

// readyForWriting for the first `bytes` bytes of each of `count` tables, in stretches of whole
// huge pages spread over as many parts as the process may use (the kernel zeroes each new page,
// and a virtual machine may first have to be given it: that is most of the time this takes).
void readyForWriting(void* const tables[], int count, size_t bytes);

}  // namespace pm::sources
