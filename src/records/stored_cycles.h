// SPDX-License-Identifier: GPL-3.0-or-later
// A recorded acquisition as the statistics window's data: the cycles kept with the record
// and, for an acquisition of a series, the statistics of every repetition of that series.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/model.h"
#include "results/cycle_values.h"

namespace pm::records {

struct StoredRecordInfo {
  std::string uuid;
  std::string recordedAt;  // UTC, ISO 8601
  std::string station;
  std::string reason;
  std::string sample;
  int32_t sampleIndex = 0;
  int32_t repeat = 0;
  int32_t seriesTotal = 0;
  bool keptCycles = false;
};

// The newest records of the station's file, newest first; at most `limit`.
std::vector<StoredRecordInfo> recentRecords(const std::string& dbPath, int limit,
                                            std::string* error);

// One line for a list: "2026-12-18 17:00:05  Lot7 12  acquisition 3/10".
std::string describe(const StoredRecordInfo& r);

class StoredCycleSource : public results::CycleSource {
 public:
  // Reads the record `uuid` of the file; nullptr and `error` when it cannot.
  static std::unique_ptr<StoredCycleSource> load(const std::string& dbPath,
                                                 const std::string& uuid, std::string* error);
  bool available() const override { return true; }
  void cycles(int ch, results::CycleSeries& out) const override;
  const results::RepetitionSeries& repetitions(int ch) const override;
  // Its cycles belong to a wave set that is no longer loaded.
  bool currentWaves() const override { return false; }
  const StoredRecordInfo& info() const { return info_; }

 private:
  StoredRecordInfo info_;
  std::array<results::CycleSeries, core::kChannels> series_;
  std::array<results::RepetitionSeries, core::kChannels> reps_;
};

// The statistics of every repetition of the series bound to ?, in order (the series trend).
inline constexpr const char* kSeriesTrendQuery =
    "SELECT m.repeat_no, c.channel, c.type, c.mean, c.min, c.max, c.analysed,"
    " c.cycle_count FROM measurement m JOIN channel_result c ON c.uuid = m.uuid"
    " WHERE m.series_id = ? ORDER BY m.repeat_no, c.channel";

// The note of a channel whose record keeps no cycles.
inline constexpr const char* kNoteNoKeptCycles =
    "The record keeps no cycles of this channel (\"Keep cycles\" was off).";

}  // namespace pm::records
