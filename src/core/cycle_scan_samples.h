// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis samples of a scan (SampleReader::get) computed a stretch at a time ahead of the
// scan, four at a time where the three-point mean needs no clamping: the same float operations
// in the same order as SampleReader::get, so every sample is the same to the bit.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/sample_access.h"

namespace pm::core {

class SmoothedSamples {
 public:
  SmoothedSamples(const float* samples, int32_t points, int32_t smoothCount)
      : rd_(samples, points, smoothCount), s_(samples), last_(points - 1) {}

  const SampleReader& reader() const { return rd_; }
  float raw(int32_t i) const { return rd_.raw(i); }
  // SampleReader::get(i).
  float get(int32_t i) const {
    if (static_cast<uint32_t>(i - base_) >= static_cast<uint32_t>(kStretch)) fill(i);
    return buf_[kFront + i - base_];
  }
  // raw(i) .. raw(i + count - 1) side by side (the stored samples from i to the record's end),
  // or null when i lies outside the record.
  const float* rawRun(int32_t i, int32_t& count) const {
    if (i < 0 || i > last_) return nullptr;
    count = last_ - i + 1;
    return s_ + i;
  }
  // get(i) .. get(i + count - 1) side by side, count at least 1 (the rest of the stretch that
  // holds i). The float before the first is readable (its value is of no use).
  const float* run(int32_t i, int32_t& count) const {
    if (static_cast<uint32_t>(i - base_) >= static_cast<uint32_t>(kStretch)) fill(i);
    count = kStretch - (i - base_);
    return buf_ + kFront + (i - base_);
  }

 private:
  static constexpr int32_t kStretch = 1024;
  static constexpr int32_t kFront = 8;  // floats before the stretch (a vector read may start there)
  using Floats4 = float __attribute__((vector_size(16)));

  void fill(int32_t from) const {
    base_ = from;
    int32_t k = 0;
    // Where i - 1 .. i + 1 lie inside 0 .. last for the whole group, the mean is taken directly.
    if (rd_.smoothing() && last_ >= 2 && from >= 1) {
      const Floats4 three = Floats4{} + 3.0f;
      for (; k + 4 <= kStretch && from + k + 4 <= last_; k += 4) {
        Floats4 a, b, c;
        std::memcpy(&a, s_ + from + k - 1, sizeof a);
        std::memcpy(&b, s_ + from + k, sizeof b);
        std::memcpy(&c, s_ + from + k + 1, sizeof c);
        const Floats4 m = (a + b + c) / three;
        std::memcpy(buf_ + kFront + k, &m, sizeof m);
      }
    } else if (!rd_.smoothing() && from >= 0 && from + kStretch - 1 <= last_) {
      // The stored samples themselves, all inside the record.
      std::memcpy(buf_ + kFront, s_ + from, sizeof(float) * kStretch);
      return;
    }
    for (; k < kStretch; ++k) buf_[kFront + k] = rd_.get(from + k);
  }

  SampleReader rd_;
  const float* s_;
  int32_t last_;
  mutable int32_t base_ = INT32_MIN / 2;
  mutable float buf_[kFront + kStretch] = {};
};

}  // namespace pm::core
