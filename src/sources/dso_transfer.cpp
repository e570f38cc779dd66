// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_transfer.h"

#include "core/model.h"
#include "core/number_text.h"

namespace pm::sources {

// Builds the command texts that request waveform samples. transferRange settles the first and last
// sample, and requestCommands writes that range and a source name as commands. A failed range
// still reads 0 .. 0, which counts as one sample, so ok() must be tested first.
std::string sourceName(int ch) {
  std::string s = "CH";
  s += static_cast<char>('1' + ch);
  return s;
}

std::vector<std::string> formatCommands(WaveFormat format) {
  if (format == WaveFormat::Byte) return {"DTFORM BYTE"};
  return {"DTBORD H/L", "DTFORM WORD"};
}

TransferRange transferRange(int32_t points, bool wholeRecord, int32_t winStart, int32_t winEnd) {
  TransferRange r;
  // Held in 64 bits so that start + 1 cannot overflow.
  int64_t start = wholeRecord ? 0 : winStart;
  int64_t end = wholeRecord ? int64_t{points} - 1 : winEnd;
  // The order matters: a window of -5 .. 3 first gets start 10, then end 11, so two samples are
  // requested.
  if (start < 0) start = 10;
  if (end < start) end = start + 1;
  if (end >= core::kSampleSlots) {
    r.error = "The transfer range " + core::generalText(start) + " .. " + core::generalText(end) +
              " lies beyond the " + core::generalText(int64_t{core::kSampleSlots}) +
              " samples a channel holds.";
    return r;
  }
  r.start = static_cast<int32_t>(start);
  r.end = static_cast<int32_t>(end);
  return r;
}

std::vector<std::string> requestCommands(const TransferRange& range, std::string_view source) {
  return {"DTPOINTS " + core::generalText(int64_t{range.count()}),
          "DTSTART " + core::generalText(int64_t{range.start}), "WAVESRC " + std::string(source),
          "DTWAVE?"};
}

}  // namespace pm::sources
