#include "comparator/go_ng.h"

namespace pm::comparator {

bool GoNgDecision(int32_t value, int32_t lower, int32_t upper) {
  return lower <= value && value <= upper;
}

}  // namespace pm::comparator
