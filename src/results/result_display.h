// SPDX-License-Identifier: GPL-3.0-or-later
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

// Why a channel of the wave set has no statistics to show.
enum class NoMeasurement {
  None,            // measured (also a gate, and a channel the instrument does not have)
  Off,             // its OFF box is ticked
  DisplayOff,      // its trace state in the wave file is not "ON"
  NotTransferred,  // the instrument did not send it (its trace was not "ON")
  NoCycle,         // analysed, but no cycle was found
};
// fromInstrument: the wave set came from the instrument rather than from a wave file.
NoMeasurement noMeasurement(const core::Model& m, const core::Settings& s, int ch,
                            bool fromInstrument);
// "channel 2 is OFF", "channel 2: display off", "channel 2 was not transferred", "channel 2: no
// cycle found"; empty for None.
std::string noMeasurementText(int ch, NoMeasurement why);
// The status note for every channel without a measurement, "No measurement: channel 2 is OFF;
// channel 3: no cycle found."; empty when every channel has one.
std::string noMeasurementNote(const core::Model& m, const core::Settings& s, bool fromInstrument);

// What a value cell of a channel without a measurement shows.
inline constexpr const char* kNoValue = "—";

// Rewrites the first row of every channel and the name and type columns, from what ChResult
// holds: columns 3..11 of a measured channel; "—" in columns 3..7 of a channel without a
// measurement (hidden, or no cycle found), with 8..14 emptied when it is hidden; 3..14 emptied
// for a gate, a type not in the list, or a channel the instrument does not have. Columns 8 and
// 9 of both rows of an analysed channel show the limits in force (LowerLimit, UpperLimit of
// kinds 0 and 1); they are emptied for the other channels. Returns the text for the
// wave-length box: "Wave Length=" and Points.
std::string Disp_Result(Grid& resultGrid, const core::Model& m, const core::Settings& s);

}  // namespace pm::results
