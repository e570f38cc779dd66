// SPDX-License-Identifier: GPL-3.0-or-later
// The trend of the statistics window: per-cycle values against the cycle number or the time of
// the cycle's middle edge, drawn through the same min-max reduction as the waveform traces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "display/trace_reduction.h"

namespace pm::display {

// The points of the trend over the cycles first .. end - 1 (x the cycle index): exactly the
// points PlotTracePoints gives for that view, then, for a reduced view, the largest and the
// smallest value of the cycles after its last whole block (first occurrences, in index order),
// so that no cycle of the view goes undrawn. False, with an empty output, for an empty view.
bool TrendPoints(std::span<const float> values, int32_t first, int32_t end,
                 std::vector<TracePoint>& out);

struct CycleRange {
  int32_t first = 0;  // first cycle index
  int32_t end = 0;    // one past the last
  friend bool operator==(const CycleRange&, const CycleRange&) = default;
};

// The cycles whose middle edge lies at a time t0 .. t1 (seconds, edge x delta); edges rise
// with the cycle index.
CycleRange cyclesInTime(std::span<const int32_t> edges, double delta, double t0, double t1);

// The cycles whose number (index + 1) lies in x0 .. x1.
CycleRange cyclesInNumbers(int32_t count, double x0, double x1);

}  // namespace pm::display
