// SPDX-License-Identifier: GPL-3.0-or-later
// Signal levels from histograms, the gate window of channel 4, and the margin.
#pragma once

#include <cstdint>

#include "core/model.h"

namespace pm::core {

struct LevelPair {
  float upper = 0;
  float lower = 0;
};

// Instrument data: levels of channel ch from its converter codes over start..end, written to the
// channel's kind-0 record; the threshold lies `level` percent of the way from lower to upper.
// A level is the median code of the fullest window of +-256 codes (one 8-bit step), the second
// one a quarter division or more from the first, so that 16-bit codes with noise give the
// plateaus of the signal; byte data give their plateau codes exactly.
void FindLevelsFromCodes(Model& m, int ch, int32_t start, int32_t end, float level);
// Instrument data: upper and lower level of channel 4 from its codes (centre is their midpoint).
LevelPair FindGateLevels(const Model& m, int32_t start, int32_t end);
// File data: upper and lower level of channel ch from its volts over start..end. An empty window
// gives 0 and 0.
LevelPair FindLevelsFromVolts(const Model& m, int ch, int32_t start, int32_t end);
// Centre between two levels at `level` percent, computed in double and stored as float32.
float centerLevel(float lower, float upper, double level);

// Walks channel 4 from start to end and sets WinStart/WinEnd of its kind-0 record to its first
// gate pulse; values stay when no pulse is found. The pulse begins after a sample at or below
// center - halfWidth and is high once a sample reaches center + halfWidth.
void FindGateWindow(Model& m, float center, float halfWidth, int32_t start, int32_t end);
// The same for a gate with the given levels: centre at their midpoint (computed in double,
// stored as float32), half-width `hysteresis` percent of the distance to the upper level (at
// most all of it), band edges held between the levels.
void FindGateWindow(Model& m, const LevelPair& gate, float hysteresis, int32_t start,
                    int32_t end);
// AnaStart/AnaEnd from WinStart/WinEnd cut by `margin` divisions at each end (unchanged when the
// cut would leave no window).
void ApplyMargin(Model& m, float margin);
// Limits start to >= 0 and end to <= lastIndex; false when the window is then empty.
bool ClampWindow(int32_t& start, int32_t& end, int32_t lastIndex);

}  // namespace pm::core
