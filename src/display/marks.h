// SPDX-License-Identifier: GPL-3.0-or-later
// The marker lines beside and inside the plots: zero-volt reference, trigger level, trigger
// position, the search mark and the view brackets of the source strip.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "display/plot_scale.h"

namespace pm::display {

// A drawing area inside its container, in twips.
struct AreaRect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

// A line from (x1, y1) to (x2, y2): in the container's twips for the marks beside an area, in
// the plot's user coordinates for the lines inside it.
struct MarkLine {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
};

// A short horizontal line at the height of level (a code on the 0 .. 256 scale, 128 on the
// centre line): y = top + height - level * height / 256. On the left side it runs from
// x - width / 100 to x, on the right side from x to x + width / 100. Levels outside 0 .. 256
// put it beside the area at the corresponding height.
MarkLine PlaceLevelMark(const AreaRect& area, bool rightSide, double x, int32_t level);

// A short vertical line under the area at position of count: x = left + width * position /
// count, from y = top + height down to 100 twips below. Positions outside 0 .. count put it
// beside the area. nullopt when count is not positive (no range to place it in).
std::optional<MarkLine> PlaceDelayMark(const AreaRect& area, int64_t position, int64_t count);

// Reference mark level: offset / voltPerDiv * 32 + 128 in single precision, rounded to a 16-bit
// integer (halves to even); nullopt when that is no 16-bit number (a volts per division of 0).
std::optional<int16_t> referenceLevel(float offset, float voltPerDiv);
// Trigger level mark: (offset + trigLevel) / voltPerDiv * 32 + 128, rounded the same way.
std::optional<int16_t> triggerLevelMark(float offset, float trigLevel, float voltPerDiv);

// Whether channel (1..4) is the trigger source: the last character of trigSource is its digit.
bool isTriggerChannel(std::string_view trigSource, int channel);

// Trigger position as a sample index: points / 10 * delay / timePerDiv + points / 2, rounded
// to a 32-bit integer (halves to even); the middle sample for a delay of 0. nullopt when that is
// no 32-bit number (a time per division of 0).
std::optional<int32_t> triggerPosition(int32_t points, float delay, float timePerDiv);

// ErrorPointLine, visible exactly when the view is expanded: vertical at x = searchPoint, from
// 360 to 4440 instrument codes (0.044 to 0.542 divisions above the centre line), expressed in
// the plot's own code scale.
std::optional<MarkLine> errorPointLine(bool expandedView, int32_t searchPoint,
                                       const CodeScale& scale);

// ExpRangeLine1 and ExpRangeLine2 of the source strip: vertical at x = viewStart and
// x = viewEnd, from the centre line up to 1800 instrument codes (0.22 divisions), in the strip's
// code scale.
std::array<MarkLine, 2> expRangeLines(int32_t viewStart, int32_t viewEnd, const CodeScale& scale);

}  // namespace pm::display
