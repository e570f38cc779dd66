// SPDX-License-Identifier: GPL-3.0-or-later
// The wave file: a text file of header key lines and a data section of one line per sample
// ("Ch1 V,Ch2 V[,Ch3 V,Ch4 V]" starts it), Shift_JIS text with CR LF line ends. Also the simple
// sample table that a series of acquisitions appends to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model.h"

namespace pm::sources {

// Tuning and test seams of the reader; the defaults are what the program uses.
struct WaveReadOptions {
  int32_t capacity = core::kSampleSlots;     // data rows a table holds
  // Parts of the data section read at once; 0: as many as the process may use cores (one core:
  // one part, still the fast way); 1: every line the line-by-line way (the reference the fast
  // way is tested against).
  int threads = 0;
  size_t blockBytes = size_t{4} << 20;       // the file is read in blocks of this size
  size_t minChunkBytes = size_t{256} << 10;  // smallest share of a block for one thread
  // Smallest share of a block that one part reads: a block is read from the file in up to
  // `threads` pieces side by side (pread at their own offsets).
  size_t minReadBytes = size_t{512} << 10;
  int64_t* fastRows = nullptr;               // when set, receives the rows read on threads
  // When set, receives what a successful read read leniently, each a sentence of its own:
  // "12 values on lines 40–52 are not numbers (read as 0 V)", "3 values on line 9 have text
  // after their number (the number is read)", "the file ends after 9995 of 10000 data rows".
  std::vector<std::string>* warnings = nullptr;
};

// Longest line the reader accepts (a data line is well under 100 bytes).
inline constexpr size_t kMaxWaveLineBytes = size_t{1} << 20;

// Reads a wave file into setup and the sample tables ch[0..3] (capacity samples each).
// - Header keys set only the fields they name; the others keep their values.
// - The data section starts at the line "Ch1 V,..."; earlier lines that are no key are skipped,
//   and so are blank lines. A data row holds two or four numbers (further fields are not read);
//   a row without a third field leaves channels 3 and 4 to previous[2] and previous[3] at that
//   row (previous are the tables the wave set had, so a read into staging tables gives what an
//   in-place read would; previous may be ch itself or null). Only rows of the file are
//   written: the samples past them, and past a Points stop, keep their values.
// - A data row is read leniently, as a stored file may hold it: each value is the leading number
//   of its field (text after it is ignored), 0 when the field has none (an empty field, a row
//   that is short of fields, a text line). Each such value is named in options.warnings.
// - A "Points" line stops reading at its value; without one the file is read to its end. At
//   the end setup.Points = the number of data rows read, also when the file ends before the
//   Points line's count (a warning says so).
// Returns 0, or -1 with a short reason ("cannot open the file", "not a regular file" for a
// FIFO, device or socket, which is not read and does not block the open, "bad Volt/div value on
// line 12", "data value beyond the float32 range on line 40", "no data rows", ...).
int ReadWaveFile(const std::string& path, core::WaveSetup& setup, float* const ch[4],
                 const float* const previous[4], std::string& reason);
int ReadWaveFile(const std::string& path, core::WaveSetup& setup, float* const ch[4],
                 const float* const previous[4], std::string& reason,
                 const WaveReadOptions& options);

// Writes setup and setup.Points rows of ch (two channels when ChannelCount is 2, else four) as
// a wave file. The file is written under a temporary name and renamed over path
// (core/atomic_file.h), so an old file is replaced whole or not at all. Returns 0, or -1 when the
// file cannot be created or written (or Points is outside 0 .. kSampleSlots); reason, if given,
// then receives why ("writing failed: No space left on device").
int WriteWaveFile(const std::string& path, const core::WaveSetup& setup, const float* const ch[4],
                  std::string* reason = nullptr);

// Appends the simple sample table: a title line, a heading line and count rows of the index and
// the channels whose dispOff box is not ticked. Returns 0, or -1 when the file cannot be opened
// or written (or count is above kSampleSlots); a table whose write fails part way is cut off
// again, so the file keeps exactly the tables appended before. reason, if given, receives why a
// call failed.
int AppendWaveCsv(const std::string& path, const float* const ch[4], int32_t count,
                  const std::array<bool, 4>& dispOff, std::string* reason = nullptr);

}  // namespace pm::sources
