// SPDX-License-Identifier: GPL-3.0-or-later
// Ticks of the statistics window's axes: round steps (1, 2 or 5 times a power of ten) across a
// range, and the padding of a data range into a plot range.
#pragma once

#include <vector>

namespace pm::display {

struct AxisRange {
  double lo = 0;
  double hi = 1;
  friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// The range of the data lo .. hi with a margin of `margin` of its width on each side; a range
// of zero width (or reversed, or not finite) becomes one of width 1 (or 1/1000 of the value)
// around its middle.
AxisRange paddedRange(double lo, double hi, double margin = 0.05);

// The round step for about `target` intervals across the range (target >= 1), at least
// `minStep` (1 for counts and cycle numbers, 0 for none).
double tickStep(const AxisRange& r, int target, double minStep = 0);

// The multiples of the step that lie inside the range, in rising order; exactly 0 where a tick
// falls on zero (no -1.2E-17). Empty for a step that is not positive or a range that would
// need more than 1000 ticks.
std::vector<double> ticks(const AxisRange& r, double step);

}  // namespace pm::display
