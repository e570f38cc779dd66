// SPDX-License-Identifier: GPL-3.0-or-later
// Per-channel analysis: the cycle scan over the analysis window, the per-cycle measurements,
// and the statistics over all cycles.
#pragma once

#include <cstdint>

#include "core/model.h"
#include "core/settings.h"

namespace pm::core {

// What AnalyseChannel reads from the channel's controls, already converted.
struct ChannelParams {
  SignalType type = SignalType::Period;
  float vrate = 1.0f;
  int32_t maxCycles = 1000;  // already limited to 500000
};

// Scans channel ch over s0 .. s0+n-1 with the given hysteresis percentage, fills CycleData(ch, ·)
// and the statistics of the channel's kind. All statistics and counts of the channel's seven
// kinds are zeroed first, so a channel without a complete cycle shows 0. Skips the reject range
// once when rejectEnable and RejectRangeSet; clears RejectRangeSet when the range does not fit
// the window.
void AnalyseChannel(Model& m, int ch, float hysteresis, int32_t s0, int32_t n, bool rejectEnable,
                    const ChannelParams& params);

// An edge recount: counts falling and closing edges of channel ch (about two per cycle) over
// channel 4's WinStart..WinEnd into TotalCount of kinds 0, 1 and 2. No analysis calls it: the
// in-grid re-analysis keeps TotalCount as the cycle count of AnalyseChannel.
void RecountTotal(Model& m, int ch, float hysteresis, bool rejectEnable, int32_t maxCycles);

// Largest TotalCount of kinds 0..2 over channels 0..3, at least 1.
int32_t GetMaxPeriod(const Model& m);

// Statistics of n cycles of channel ch into ChResult (the second half of AnalyseChannel).
void ComputeStatistics(Model& m, int ch, int32_t n, const ChannelParams& params);

}  // namespace pm::core
