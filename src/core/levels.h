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
void FindLevelsFromCodes(Model& m, int ch, int32_t start, int32_t end, float level);
// Instrument data: upper and lower level of channel 4 from its codes (centre is their midpoint).
LevelPair FindGateLevels(const Model& m, int32_t start, int32_t end);
// File data: upper and lower level of channel ch from its volts over start..end. An empty window
// gives 0 and 0.
LevelPair FindLevelsFromVolts(const Model& m, int ch, int32_t start, int32_t end);
// Centre between two levels at `level` percent, computed in double and stored as float32.
float centerLevel(float lower, float upper, double level);

// Walks channel 4 from start to end and sets WinStart/WinEnd of its kind-0 record to its first
// gate pulse; values stay when no pulse is found.
void FindGateWindow(Model& m, float center, float halfWidth, int32_t start, int32_t end);
// AnaStart/AnaEnd from WinStart/WinEnd cut by `margin` divisions at each end (unchanged when the
// cut would leave no window).
void ApplyMargin(Model& m, float margin);
// Limits start to >= 0 and end to <= lastIndex; false when the window is then empty.
bool ClampWindow(int32_t& start, int32_t& end, int32_t lastIndex);

}  // namespace pm::core
