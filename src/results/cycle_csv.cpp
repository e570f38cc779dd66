// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/cycle_csv.h"

#include <algorithm>

#include "core/number_text.h"

namespace pm::results {

// Turns cycle and repetition series into CSV text and writes the cycle rows to a file. The ranged
// cycleCsvRows() does the formatting for the whole series too. CycleCsvFile expects open(), then
// the append() calls, then commit(); its text goes through write(), and a step that fails on the
// file ends in fail(), which keeps the first reason and cancels the file.
std::string cycleCsvRows(const CycleSeries& s) { return cycleCsvRows(s, 0, s.count()); }

std::string repetitionCsv(const RepetitionSeries& r) {
  std::string out = "repetition,mean,min,max,unit\n";
  for (const RepetitionPoint& p : r.points) {
    out += core::generalText(static_cast<int64_t>(p.repeat));
    out += ',' + core::generalText(p.mean) + ',' + core::generalText(p.min) + ',' +
           core::generalText(p.max) + ',' + r.unit + '\n';
  }
  return out;
}

std::string cycleCsvRows(const CycleSeries& s, int32_t first, int32_t end) {
  std::string out;
  // A range that reaches past the series is cut to it: with 10 cycles, -3 .. 20 becomes 0 .. 10.
  // An empty or reversed range gives no text.
  first = std::max(first, int32_t{0});
  end = std::min(end, s.count());
  if (first >= end) return out;
  out.reserve(static_cast<size_t>(end - first) * 64);
  const std::string channel = core::generalText(static_cast<int64_t>(s.channel + 1)) + ",";
  const std::string unit = "," + s.unit + ",";
  for (int32_t k = first; k < end; ++k) {
    const size_t i = static_cast<size_t>(k);
    out += channel;
    out += core::generalText(static_cast<int64_t>(k + 1));
    out += ',';
    out += core::generalText(static_cast<int64_t>(s.edges[i]));
    out += ',';
    out += core::generalText(s.timeOf(k));
    out += ',';
    // Narrowed to float32 first, so the text shows the digits of that quantity and not those of
    // its widening to double.
    out += s.singlePrecision ? core::generalText(static_cast<float>(s.values[i]))
                             : core::generalText(s.values[i]);
    out += unit;
    out += i < s.outOfLimits.size() && s.outOfLimits[i] ? '1' : '0';
    out += '\n';
  }
  return out;
}

bool CycleCsvFile::fail(const std::string& what) {
  if (error_.empty()) error_ = what + ": " + file_.reason();
  file_.cancel();
  return false;
}

bool CycleCsvFile::open(const std::string& path) {
  path_ = path;
  error_.clear();
  if (!file_.open(path)) return fail("cannot create a file beside " + path);
  return write(std::string(kCycleCsvHeader) + "\n");
}

bool CycleCsvFile::write(const std::string& text) {
  if (!file_.isOpen()) return false;
  if (!file_.write(text)) return fail("cannot write " + path_);
  return true;
}

bool CycleCsvFile::append(const CycleSeries& s) { return write(cycleCsvRows(s)); }

bool CycleCsvFile::append(const CycleSource& source) {
  ++analyses_;
  // Having nothing to write is no failure: the result then only tells whether the file is still
  // open.
  if (!source.available()) return file_.isOpen();
  for (int ch = 0; ch < core::kChannels; ++ch) {
    source.cycles(ch, scratch_);
    if (!append(scratch_)) return false;
  }
  return true;
}

bool CycleCsvFile::commit() {
  if (!file_.isOpen()) return false;
  if (!file_.commit()) return fail("cannot replace " + path_);
  return true;
}

}  // namespace pm::results
