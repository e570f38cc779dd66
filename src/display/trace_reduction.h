// SPDX-License-Identifier: GPL-3.0-or-later
// The points a trace is drawn through: every sample of a short view, min-max pairs of fixed
// blocks for a long one. The result is one polyline in the plot's user coordinates (x in
// samples, y in display codes); the plot maps it to pixels (plot_scale.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pm::display {

struct TracePoint {
  int32_t x = 0;  // sample index
  float y = 0;    // display code (or volts) of that sample
  friend bool operator==(const TracePoint&, const TracePoint&) = default;
};

// A view of end - start samples is cut into this many blocks; the block length is the step.
inline constexpr int32_t kTraceBlocks = 800;
// Views up to this step (fewer than 4800 samples) are drawn sample by sample.
inline constexpr int32_t kExactTraceStep = 5;

// (end - start) / 800, cut towards zero.
int32_t traceStep(int32_t start, int32_t end);

// The polyline of the view start .. end over codes (codes[i] is sample i):
// - step <= 5: the samples start .. end - 1, each one point;
// - otherwise the first point is sample start, then for each whole block of step samples
//   beginning at start + 1, start + 1 + step, ... while the block start b <= end - step - 1,
//   the block's largest code (first occurrence) and its smallest code (first occurrence), in
//   the order of their sample indices (the largest first when both are the same sample).
//   Samples after the last whole block are not drawn.
// Only samples start .. end - 1 that exist in codes are read, each once: a view that runs past
// the end of codes is drawn as far as codes go (whole blocks only). The output is cleared and
// reserved once for the exact number of points; with a reused vector nothing is allocated.
// Returns false, with an empty output, when the view has no first sample: start < 0,
// end < start, or start not inside codes.
// Float input: NaN samples are never picked as a block's extreme unless one starts a block.
// The blocks are scanned in vector registers, the widest the processor has unless `scan` asks
// for the portable 16-byte scan; both give the same points.
enum class BlockScan { Widest, Portable };
bool PlotTracePoints(std::span<const int16_t> codes, int32_t start, int32_t end,
                     std::vector<TracePoint>& out, BlockScan scan = BlockScan::Widest);
bool PlotTracePoints(std::span<const float> codes, int32_t start, int32_t end,
                     std::vector<TracePoint>& out, BlockScan scan = BlockScan::Widest);

// Number of points PlotTracePoints produces for the view over count samples (0 for a view it
// refuses).
size_t traceSize(size_t count, int32_t start, int32_t end);

}  // namespace pm::display
