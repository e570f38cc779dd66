// SPDX-License-Identifier: GPL-3.0-or-later
// The log grid (one row per acquisition of a series) and the detail grid (one row per cycle),
// and the detail-data file, an exact comma-separated copy of the detail grid.
#pragma once

#include <cstdint>
#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "results/grid.h"
#include "results/grid_layout.h"

namespace pm::results {

inline constexpr int32_t kDetailMaxCycles = 15000;  // cycle rows the detail grid shows

// Copies the five results of every channel's first result-grid row into log row n + 4 as
// spreadsheet numbers (1.2345e-3); acquisition 1 also fills the name, type and unit headers.
void CopyResultToLog(int32_t n, Grid& result, Grid& log, const core::Settings& s);

// Lists the cycles of the last analysis: min(n, 15000) rows (n = the largest cycle count),
// per shown channel its name, type, total count, unit and one prefixed value per cycle. Rows
// below a channel's own cycle count stay empty.
void DispDetailData(Grid& detail, GridBases& bases, int32_t n, const core::Model& m,
                    const core::Settings& s);

// Unit text of the detail grid's row 4 for a signal type ("" when none).
const char* detailUnit(core::SignalType t);
// The value of cycle k that the detail grid shows for the type.
double detailValue(const core::CycleRecord& c, core::SignalType t, float delta);

// Writes every row of the grid as comma-joined cells, CR LF, Shift_JIS. The file is written
// under a temporary name and renamed over `path` (core/atomic_file.h), so an old file is replaced
// whole or not at all. False when the file cannot be written; reason, if given, then receives
// the step and the system's reason ("writing failed: No space left on device").
bool SaveDetailData(const std::string& path, const Grid& detail, std::string* reason = nullptr);

inline constexpr const char* kDetailSaveFailed = "Failed to save Detail Data.";

}  // namespace pm::results
