// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder grid of the tab "エンコーダ": one row per encoder measure with its min, max, mean,
// σ and count, the limits it is judged against and the verdict.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/encoder_measures.h"
#include "results/grid.h"

namespace pm::results {

// Rows after the header row, in grid (and encoder-file) order.
inline constexpr int kEncoderMeasureRows = 11;
inline constexpr std::array<const char*, kEncoderMeasureRows> kEncoderRowNames = {
    "Phase (°)",   "Edge separation",  "State 00",  "State 01",
    "State 11",    "State 10",         "Index width", "Pulses per index",
    "Direction",   "Illegal transitions", "PPR errors"};
enum EncoderRow : int {
  kEncPhase = 0,
  kEncSeparation,
  kEncState00,  // the four states follow in kEncoderStateNames order
  kEncIndexWidth = kEncState00 + core::kEncoderStates,
  kEncPulsesPerIndex,
  kEncDirection,
  kEncIllegal,
  kEncPprErrors,
};
// Columns: 0 the measure, 1 Min, 2 Max, 3 Mean, 4 σ, 5 Count, 6 LL, 7 UL, 8 Go/NG.
inline constexpr int32_t kEncoderGridRows = 1 + kEncoderMeasureRows;
inline constexpr int32_t kEncoderGridCols = 9;
inline constexpr std::array<const char*, kEncoderGridCols> kEncoderColNames = {
    "", "Min", "Max", "Mean", "σ", "Count", "LL", "UL", "Go/NG"};

inline int32_t encoderGridRow(int row) { return 1 + row; }

// The statistics of rows kEncPhase .. kEncPulsesPerIndex (seconds for edge separation and index
// width); nullptr for the rows that hold a text or a count.
const core::EncoderStat* encoderRowStat(const core::EncoderMeasures& e, int row);

// One fixed row (the headers) and one fixed column (the measures), every column `colWidth`.
std::unique_ptr<Grid> makeEncoderGrid(int32_t colWidth = kDefaultColWidth);
// Widths from the width column 0 has now, the headers and the measure names.
void LayoutEncoderGrid(Grid& g);
// Columns 1..8 of every row from the measures; all empty when nothing was measured.
void DispEncoder(Grid& g, const core::EncoderMeasures& e);

}  // namespace pm::results
