// SPDX-License-Identifier: GPL-3.0-or-later
#include "comparator/go_ng.h"

namespace pm::comparator {

// Judges a count in a fixed order: limits present, at least one cycle, then the inclusive range.
bool GoNgDecision(int32_t value, int32_t lower, int32_t upper) {
  return lower <= value && value <= upper;
}

bool hasCountLimits(int32_t lower, int32_t upper) { return lower != 0 || upper != 0; }

CountVerdict JudgeCount(int32_t total, int32_t lower, int32_t upper) {
  if (!hasCountLimits(lower, upper)) return CountVerdict::None;
  // Comes before the range test, as limits 0 and 5 would otherwise make a total of 0 Go.
  if (total <= 0) return CountVerdict::NG;
  return GoNgDecision(total, lower, upper) ? CountVerdict::Go : CountVerdict::NG;
}

}  // namespace pm::comparator
