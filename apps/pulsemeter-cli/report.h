// SPDX-License-Identifier: GPL-3.0-or-later
// Printing one analysed wave set: the JSON line and the human-readable table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/settings.h"
#include "json_writer.h"
#include "results/grid.h"

namespace pm::cli {

// The form of the JSON lines; raised when a field changes its meaning or goes away (new fields
// do not raise it).
inline constexpr int kJsonSchema = 1;

struct Report {
  const std::string& file;  // the wave file analysed; empty for an acquisition
  const core::Model& model;
  const core::Settings& settings;
  const results::Grid& resultGrid;
  bool fileAnalysis;      // which driver's channel rule decides "analysed"
  std::string host = {};  // the instrument's address, for an acquisition
  int32_t repeat = 0;     // the acquisition's number in its series; 0 for a file
  std::vector<std::string> warnings = {};  // of the file's read ("warnings" of the JSON line)
};

// A JSON line's first fields, common to every line: "schema", "program", "time".
JsonWriter beginJsonLine();

std::string reportJson(const Report& r);
std::string reportTable(const Report& r);

// The local time now as ISO 8601 with its offset from UTC: 2026-12-18T10:00:00+09:00.
std::string isoTimeNow();

}  // namespace pm::cli
