// The Go/NG judgement of a channel's cycle count against its count limits.
#pragma once

#include <cstdint>

namespace pm::comparator {

// Go (true) when lower <= value <= upper, both limits included; NG otherwise, so a lower limit
// above the upper one makes every value NG.
bool GoNgDecision(int32_t value, int32_t lower, int32_t upper);

}  // namespace pm::comparator
