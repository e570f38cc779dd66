// SPDX-License-Identifier: GPL-3.0-or-later
// The per-cycle CSV file for notebooks: UTF-8, LF line ends, one header line
//   channel,cycle,mid_edge,time_s,value,unit,out_of_limits
// then one row per cycle of every channel with values (channel 1..4, cycle from 1, the middle
// edge as a sample index and its time in seconds, the value as the statistics use it, its
// unit, 1 when the cycle lies outside the limits in force, else 0). Several analyses (files of
// one run, repetitions of a series) follow each other in the order they ran; each one's cycle
// numbers start at 1 again.
#pragma once

#include <string>

#include "core/atomic_file.h"

#include "results/cycle_values.h"

namespace pm::results {

inline constexpr const char* kCycleCsvHeader = "channel,cycle,mid_edge,time_s,value,unit,out_of_limits";

// The rows of one channel, each ended by "\n" (nothing for a series without values); only the
// cycles first .. end - 1 when a range is given.
std::string cycleCsvRows(const CycleSeries& s);
std::string cycleCsvRows(const CycleSeries& s, int32_t first, int32_t end);

// The series trend as CSV text: "repetition,mean,min,max,unit" and one row per repetition.
std::string repetitionCsv(const RepetitionSeries& r);

// The file is written under a temporary name beside `path` (core::AtomicFile) and renamed over
// it by commit(), so an older file is replaced whole or not at all and a run that breaks off
// leaves no half file. Every call returns false with the reason in error() once a write has
// failed.
class CycleCsvFile {
 public:
  CycleCsvFile() = default;
  CycleCsvFile(const CycleCsvFile&) = delete;
  CycleCsvFile& operator=(const CycleCsvFile&) = delete;
  // An uncommitted file is removed (by its AtomicFile).

  bool open(const std::string& path);
  // The rows of every channel 0..3 that source has values for.
  bool append(const CycleSource& source);
  bool append(const CycleSeries& s);
  bool commit();
  const std::string& error() const { return error_; }
  // Analyses appended so far (calls of append(source)).
  int analyses() const { return analyses_; }

 private:
  bool write(const std::string& text);
  bool fail(const std::string& what);

  std::string path_, error_;
  core::AtomicFile file_;
  CycleSeries scratch_;
  int analyses_ = 0;
};

}  // namespace pm::results
