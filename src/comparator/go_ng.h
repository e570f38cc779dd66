// SPDX-License-Identifier: GPL-3.0-or-later
// The Go/NG judgement of a channel's cycle count against its count limits.
#pragma once

#include <cstdint>

namespace pm::comparator {

// Go (true) when lower <= value <= upper, both limits included; NG otherwise, so a lower limit
// above the upper one makes every value NG.
bool GoNgDecision(int32_t value, int32_t lower, int32_t upper);

enum class CountVerdict { None, Go, NG };

// Whether a channel has count limits: not while both are 0, as they start before a comparator
// file or a typed limit sets one.
bool hasCountLimits(int32_t lower, int32_t upper);

// The judgement of a channel's cycle count: none without count limits; NG for a channel without
// a cycle (total 0), whatever the limits; otherwise GoNgDecision.
CountVerdict JudgeCount(int32_t total, int32_t lower, int32_t upper);

}  // namespace pm::comparator
