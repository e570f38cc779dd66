// SPDX-License-Identifier: GPL-3.0-or-later
// Reading records back out: CSV (one line per record and channel) or JSON lines (one object per
// record, its channels nested), filtered by time, station and sample.
#pragma once

#include <optional>
#include <ostream>
#include <string>

class QSqlDatabase;

namespace pm::records {

struct ExportFilter {
  std::string since;    // UTC ISO 8601 time text; records at or after it
  std::string station;  // exact station name
  std::string sample;   // exact sample name
};

enum class ExportFormat { Csv, Jsonl };

// Turns a time the user typed ("2026-12-18", "2026-12-18T08:00", with or without an offset;
// without one it is local time) into the UTC text records are compared with.
std::optional<std::string> sinceText(const std::string& typed);

// Writes the matching records of the database to `out`; "" or the reason it failed.
std::string exportRecords(QSqlDatabase& db, const ExportFilter& f, ExportFormat format,
                          std::ostream& out, long* count = nullptr);

// The CSV header line (without line end).
std::string csvHeader();

}  // namespace pm::records
