// SPDX-License-Identifier: GPL-3.0-or-later
// Fixed layout of the three result grids: dimensions, column widths and header texts.
#pragma once

#include <cstdint>
#include <memory>

#include "core/settings.h"
#include "results/grid.h"

namespace pm::results {

// Width of column 0 of each grid when its layout first ran. The layouts overwrite column 0, so
// a later layout scales from the stored base, never from the already scaled width.
struct GridBases {
  int32_t ResultColBase = 0;
  int32_t LogColBase = 0;
  int32_t DetailColBase = 0;
};

// Result grid: per channel ch rows 2+2ch and 3+2ch; columns 0 number, 1 name, 2 type, 3 Min,
// 4 Max, 5 Mean, 6 σ, 7 Total Counts, 8/9 lower/upper limit (amplitude in the first row, duty in
// the second), 10..14 unused.
inline constexpr int32_t kResultRows = 10;
inline constexpr int32_t kResultCols = 15;
inline constexpr int32_t kLogDesignRows = 16005;
inline constexpr int32_t kLogCols = 21;
inline constexpr int32_t kDetailDesignRows = 1005;
inline constexpr int32_t kDetailCols = 5;
inline constexpr int32_t kHeaderRows = 5;  // log and detail grids

inline constexpr int32_t kLowerLimitCol = 8;
inline constexpr int32_t kUpperLimitCol = 9;
// Headers of the limit columns: header row 0 names the limits of a channel's first row
// (amplitude), header row 1 those of its second row (duty).
inline constexpr const char* kAmpleLowerHeader = "Ample LL (mV×V Rate)";
inline constexpr const char* kAmpleUpperHeader = "Ample UL (mV×V Rate)";
inline constexpr const char* kDutyLowerHeader = "Duty LL (%)";
inline constexpr const char* kDutyUpperHeader = "Duty UL (%)";

inline int32_t resultRow(int ch) { return 2 + 2 * ch; }
// Log column of channel ch's j-th value (0 Min, 1 Max, 2 Mean, 3 σ, 4 Counts).
inline int32_t logCol(int ch, int j) { return 1 + 5 * ch + j; }

// The grids as the main window creates them, every column `colWidth` twips wide.
std::unique_ptr<Grid> makeResultGrid(int32_t colWidth = kDefaultColWidth);
std::unique_ptr<Grid> makeLogGrid(int32_t colWidth = kDefaultColWidth);
std::unique_ptr<Grid> makeDetailGrid(int32_t colWidth = kDefaultColWidth);

// Takes ResultColBase from column 0 every time, sets widths and the grid width, the headers
// (the limit columns' in both header rows), the channel numbers, names, types and the name
// cells' channel colours.
void LayoutResultGrid(Grid& g, GridBases& bases, const core::Settings& s);
// dataRows + 5 rows; takeBase: LogColBase is read from column 0 first. Header texts only.
void LayoutLogGrid(Grid& g, GridBases& bases, int32_t dataRows, bool takeBase);
void LayoutDetailGrid(Grid& g, GridBases& bases, int32_t dataRows, bool takeBase);

}  // namespace pm::results
