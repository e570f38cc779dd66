// SPDX-License-Identifier: GPL-3.0-or-later
// What a wave transfer sends: the format commands, the sample range of a source and the
// request commands for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sources/dso_decode.h"

namespace pm::sources {

// "CH1" .. "CH4" for channel index 0..3.
std::string sourceName(int ch);

// "DTFORM BYTE" for bytes; "DTBORD H/L" then "DTFORM WORD" for words.
std::vector<std::string> formatCommands(WaveFormat format);

// The records of fewer than 10 samples are transferred as 10.
inline int32_t transferPoints(int32_t points) { return points < 10 ? 10 : points; }

// Samples start..end of a source. The whole record (0 .. points-1) when wholeRecord (channel 4
// as a gate), otherwise channel 4's window winStart..winEnd; a negative start becomes 10 and an
// end before the start becomes start + 1. Fails when the range leaves the channel tables.
struct TransferRange {
  int32_t start = 0;
  int32_t end = 0;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
  int32_t count() const { return end - start + 1; }
};
TransferRange transferRange(int32_t points, bool wholeRecord, int32_t winStart, int32_t winEnd);

// Data bytes the block of a range holds.
inline size_t blockBytes(const TransferRange& r, WaveFormat format) {
  return static_cast<size_t>(r.count()) * wordSize(format);
}

// "DTPOINTS <count>", "DTSTART <start>", "WAVESRC <source>", "DTWAVE?".
std::vector<std::string> requestCommands(const TransferRange& range, std::string_view source);

}  // namespace pm::sources
