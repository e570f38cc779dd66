// The result grid after an analysis: per shown channel the statistics of its measured quantity
// with prefix and unit, and the cycle count.
#pragma once

#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "results/grid.h"

namespace pm::results {

// Unit texts appended to Min/Max and to Mean/σ for a signal type; empty for Gate and Unknown.
struct TypeUnits {
  const char* minMax;
  const char* meanSigma;
};
TypeUnits unitsFor(core::SignalType t);

// Whether channel ch is shown in the grids: its trace state is "ON", its OFF box is clear and
// it belongs to the wave set.
bool channelShown(const core::Model& m, const core::Settings& s, int ch);

// Rewrites the first row of every channel (columns 3..11, or 3..14 emptied for a channel that
// is hidden, a gate, or of a type not in the list) and the name and type columns, from what
// ChResult holds. Columns 8 and 9 of both rows of a channel with statistics show the limits in
// force (LowerLimit, UpperLimit of kinds 0 and 1); they are emptied for the other channels.
// Returns the text for the wave-length box: "Wave Length=" and Points.
std::string Disp_Result(Grid& resultGrid, const core::Model& m, const core::Settings& s);

}  // namespace pm::results
