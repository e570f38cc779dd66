// SPDX-License-Identifier: GPL-3.0-or-later
// The per-cycle limit check behind the result grid's limit columns: counts and marks the cycles
// of one channel row whose value lies outside LowerLimit .. UpperLimit.
#pragma once

#include <cstdint>
#include <string>

#include "core/model.h"
#include "core/settings.h"

namespace pm::results {

inline constexpr std::string_view kCaptionVRate = "V Rate";
// NgCount is a 16-bit count: the check stops at the first out-of-limit cycle beyond it.
inline constexpr int16_t kMaxNgCount = 32767;
inline constexpr const char* kNgCountCapped = "More than 32767 cycles out of limits.";

struct LimitCheckOutcome {
  bool ok = true;       // false when the check could not run (the status says why)
  bool capped = false;  // more out-of-limit cycles than NgCount can count
  std::string status;   // for status panel 1; empty when there is nothing to say
};

// Row k of channel ch (k = 0 amplitude, 1 duty; ch 0..3). Sets NgCount of ChResult(ch, k) to the
// number of cycles 0 .. CycleCount-1 whose value lies outside LowerLimit .. UpperLimit (both
// included as pass; an upper limit below the lower one fails every cycle), and writes their
// middle edges, in cycle order, into field 2k of CycleMark(ch, 0 ..). The value is taken and
// compared in single precision: for k = 0 the amplitude in millivolts times the channel's VRate
// (read strictly), for k = 1 the duty in percent. With VRate not a number the amplitude row is
// not checked: NgCount 0, no marks, "V Rate: not a number.". At 32767 counted cycles a further
// one is still marked (32768 marks), then the check stops and reports it.
LimitCheckOutcome CheckLimits(int ch, int k, core::Model& m, const core::Settings& s);

}  // namespace pm::results
