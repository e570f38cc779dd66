// SPDX-License-Identifier: GPL-3.0-or-later
// The wave file reader, on tables of a few dozen samples (the capacity seam of WaveReadOptions)
// allocated to their exact size, so a write past a table is caught.
//
// - The input is read line by line on one thread, and again on three threads in blocks of 64 to
//   512 bytes (many block borders, many thread chunks): both reads must give the same status,
//   reason, setup record and tables.
// - Status 0 or -1 and a reason with -1; on -1 Points keeps its value; on 0 Points is the
//   number of rows read, 1 .. capacity, and the samples past it are untouched (when the file
//   has one data section).
// - A file that was read is written back and read again: the second write gives the same bytes
//   as the first (but for the space that each pass adds before the acquisition time).
// - Every line of the input goes through the two row parsers, which must agree.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/text_codec.h"
#include "fuzz_support.h"
#include "sources/wave_file.h"
#include "sources/wave_row.h"

namespace {

using pm::core::WaveSetup;
using pm::fuzz::sameBits;
using pm::sources::ReadWaveFile;
using pm::sources::WaveReadOptions;

constexpr int32_t kCapacity = 48;

// Four channel tables of kCapacity samples, filled with a pattern of their own.
struct Tables {
  explicit Tables(float base) {
    for (int c = 0; c < 4; ++c) {
      t[c].resize(kCapacity);
      for (int32_t i = 0; i < kCapacity; ++i) t[c][i] = base + static_cast<float>(c * 1000 + i);
    }
  }
  float* const* out() {
    for (int c = 0; c < 4; ++c) p[c] = t[c].data();
    return p;
  }
  const float* const* in() {
    for (int c = 0; c < 4; ++c) cp[c] = t[c].data();
    return cp;
  }
  bool operator==(const Tables& o) const {
    for (int c = 0; c < 4; ++c)
      for (int32_t i = 0; i < kCapacity; ++i)
        if (!sameBits(t[c][i], o.t[c][i])) return false;
    return true;
  }
  std::array<std::vector<float>, 4> t;
  float* p[4];
  const float* cp[4];
};

struct Read {
  int status = 0;
  std::string reason;
  WaveSetup setup = pm::fuzz::sentinelSetup();
  Tables tables{0.5f};
};

Read read(const std::string& path, Tables& previous, const WaveReadOptions& options) {
  Read r;
  r.status = ReadWaveFile(path, r.setup, r.tables.out(), previous.in(), r.reason, options);
  return r;
}

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The exact and the block row parsers on every line of the input.
void checkRowParsers(const char* b, const char* e) {
  for (const char* p = b; p < e;) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
    const char* lineEnd = lf ? lf : e;
    std::string_view line(p, static_cast<size_t>(lineEnd - p));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    float exact[4] = {-1, -1, -1, -1};
    const int exactCount = pm::sources::parseRow(line, exact);
    PM_CHECK(exactCount == 0 || exactCount == 2 || exactCount == 4);
    float fast[4] = {-2, -2, -2, -2};
    int fastCount = -1;
    const char* next = pm::sources::parseRowAt(p, e, fast, fastCount);
    const char* following = lf ? lf + 1 : e;
    if (next) {
      PM_CHECK(next == following);
      PM_CHECK_MSG(fastCount == exactCount,
                   "row \"" + std::string(line) + "\": parseRowAt " + std::to_string(fastCount) +
                       " values, parseRow " + std::to_string(exactCount));
      for (int k = 0; k < exactCount; ++k) PM_CHECK(sameBits(fast[k], exact[k]));
    } else {
      // The block parser may leave a row to the exact path only for a CR inside the line.
      const bool strayCr = line.find('\r') != std::string_view::npos;
      PM_CHECK_MSG(exactCount == 0 || strayCr,
                   "parseRowAt refused the row \"" + std::string(line) + "\"");
    }
    p = following;
  }
}

// Lines whose key is "Ch1 V": each starts the data section anew at row 0.
int headingLines(const char* b, const char* e) {
  int n = 0;
  for (const char* p = b; p < e;) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
    const char* lineEnd = lf ? lf : e;
    std::string key;
    for (const char* q = p; q < lineEnd && *q != ','; ++q)
      if (*q != '\r') key.push_back(*q);
    n += key == "Ch1 V";
    p = lf ? lf + 1 : e;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pm::fuzz::MemoryFile file;
  static const std::string writeDir = [] {
    char tmpl[] = "/dev/shm/pm-fuzz-wave-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    if (!d) std::abort();
    return std::string(d);
  }();
  const char* b = reinterpret_cast<const char*>(data);
  checkRowParsers(b, b + size);

  file.set(data, size);
  Tables previous(-0.25f);

  WaveReadOptions exact;
  exact.capacity = kCapacity;
  exact.threads = 1;
  exact.blockBytes = 4096;
  const Read one = read(file.path(), previous, exact);

  WaveReadOptions blocks = exact;
  blocks.threads = 3;
  blocks.blockBytes = size_t{64} << (size % 4);
  blocks.minChunkBytes = 1;
  blocks.minReadBytes = 1 + size % 13;  // each block read in up to three pieces side by side
  int64_t fastRows = -1;
  blocks.fastRows = &fastRows;
  const Read many = read(file.path(), previous, blocks);

  PM_CHECK(one.status == 0 || one.status == -1);
  PM_CHECK_MSG(many.status == one.status && many.reason == one.reason,
               "one thread: " + std::to_string(one.status) + " " + one.reason +
                   "; three threads: " + std::to_string(many.status) + " " + many.reason);
  PM_CHECK(pm::fuzz::sameSetup(one.setup, many.setup));
  PM_CHECK(one.tables == many.tables);

  const Read untouched;
  if (one.status != 0) {
    PM_CHECK(!one.reason.empty());
    PM_CHECK(one.setup.Points == untouched.setup.Points);
    return 0;
  }
  const int32_t points = one.setup.Points;
  PM_CHECK(points >= 1 && points <= kCapacity);
  PM_CHECK(fastRows >= 0);  // rows before a second "Ch1 V" line count too
  // Past the rows read nothing is written (rows of an earlier data section aside).
  if (headingLines(b, b + size) == 1)
    for (int c = 0; c < 4; ++c)
      for (int32_t i = points; i < kCapacity; ++i)
        PM_CHECK(sameBits(one.tables.t[c][i], untouched.tables.t[c][i]));

  // Written and read back, the wave set is written again as the same bytes.
  const std::string path = writeDir + "/w.csv";
  Tables t1 = one.tables;
  PM_CHECK(pm::sources::WriteWaveFile(path, one.setup, t1.in()) == 0);
  const std::string first = fileBytes(path);
  const Read again = read(path, previous, exact);
  PM_CHECK_MSG(again.status == 0, again.reason + "\n" + first);
  PM_CHECK(again.setup.Points == points);
  // The acquisition time is written after "Acquisition Time, " and read with that space, so
  // each pass through a file puts one more space before it.
  // (A text that is not valid Shift_JIS was read as UTF-8 with replacement characters, which
  // the writer writes as "?".)
  const std::string acqTime = pm::core::fromShiftJis(pm::core::toShiftJis(one.setup.AcqTime));
  PM_CHECK(again.setup.AcqTime == " " + acqTime);
  pm::core::WaveSetup setup2 = again.setup;
  setup2.AcqTime = acqTime;
  Tables t2 = again.tables;
  PM_CHECK(pm::sources::WriteWaveFile(path, setup2, t2.in()) == 0);
  const std::string second = fileBytes(path);
  PM_CHECK_MSG(first == second, "first write:\n" + first + "\nsecond write:\n" + second);
  return 0;
}
