// SPDX-License-Identifier: GPL-3.0-or-later
// Sample accessors of the analysis. Every read is clamped to the valid samples of the current
// wave set, so no result depends on samples left behind by an earlier, longer record.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/model.h"

namespace pm::core {

class SampleReader {
 public:
  SampleReader(const float* samples, int32_t points, int32_t smoothCount)
      : s_(samples), last_(points - 1), smooth_(smoothCount <= 2) {}

  // The stored sample i (clamped to 0 .. points-1).
  float raw(int32_t i) const {
    if (last_ < 0) return 0.0f;
    return s_[std::clamp(i, int32_t{0}, last_)];
  }
  // The analysis sample: the three-point mean when the record was not smoothed by a moving
  // average (SmoothCount <= 2), otherwise the stored sample. The centre index is clamped to
  // 1 .. points-2.
  float get(int32_t i) const {
    if (!smooth_) return raw(i);
    if (last_ < 2) return raw(i);
    i = std::clamp(i, int32_t{1}, last_ - 1);
    return (s_[i - 1] + s_[i] + s_[i + 1]) / 3.0f;
  }
  bool smoothing() const { return smooth_; }

 private:
  const float* s_;
  int32_t last_;
  bool smooth_;
};

}  // namespace pm::core
