// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the edges of a cycle scan in the channel's EdgeList: each edge the scan reports (a whole
// sample index) is placed at the threshold crossing nearest to it, interpolated linearly between
// the two analysis samples on either side of the threshold.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/edge_list.h"
#include "core/sample_access.h"

namespace pm::core {

class EdgeRecorder {
 public:
  // The scan runs over s0 .. s0 + n - 1 with threshold `center`; rejectStart/rejectEnd are the
  // range it jumps over when it does.
  EdgeRecorder(EdgeList& list, const SampleReader& rd, float center, int32_t s0, int32_t n,
               int32_t rejectStart, int32_t rejectEnd)
      : list_(list), rd_(rd), c_(center), lo_(s0), last_(s0 + n - 1), rejectStart_(rejectStart),
        rejectEnd_(rejectEnd) {
    list_.clear();
  }

  // An edge at sample x.
  void edge(int32_t x) {
    if (full_) return;
    // The scan puts its edge in the middle of the samples that made it, so the crossing lies no
    // farther from x on one side than the previous edge lies on the other.
    const int32_t back = std::max(lo_, static_cast<int32_t>(std::floor(lastAt_)));
    const int32_t reach = x - back + 1;
    double at = x;
    bool rising = !lastRising_;
    if (!around(x, at, rising)) {
      for (int32_t d = 1; d <= reach; ++d)
        if (crossing(x + d, at, rising) || crossing(x - d - 1, at, rising)) break;
    }
    if (at < lastAt_) at = lastAt_;
    if (!list_.push(at, rising)) {
      full_ = true;
      list_.closeSegment(lastAt_);
      return;
    }
    lastAt_ = at;
    lastRising_ = rising;
  }
  // The scan jumped from rejectStart to rejectEnd.
  void rejectJump() {
    if (full_) return;
    list_.closeSegment(rejectStart_);
    list_.startSegment();
    lo_ = rejectEnd_;
    lastAt_ = rejectEnd_;
    lastRising_ = false;
  }
  // The scan ended at its cycle limit, on the edge recorded last.
  void stopped() {
    if (full_) return;
    list_.closeSegment(lastAt_);
    full_ = true;
  }
  // The scan reached the end of its window.
  void finish() {
    if (full_) return;
    list_.closeSegment(last_);
    full_ = true;
  }

 private:
  // The two pairs next to x, (x, x + 1) first, with their three samples read once: where a
  // direct crossing or a short band traversal puts the crossing.
  bool around(int32_t x, double& at, bool& rising) const {
    if (x - 1 < lo_ || x + 1 > last_) return crossing(x, at, rising) || crossing(x - 1, at, rising);
    const double a = rd_.get(x - 1), b = rd_.get(x), c = rd_.get(x + 1);
    if ((b < c_) != (c < c_)) return interpolate(x, b, c, at, rising);
    if ((a < c_) != (b < c_)) return interpolate(x - 1, a, b, at, rising);
    return false;
  }
  bool interpolate(int32_t k, double a, double b, double& at, bool& rising) const {
    at = k + (c_ - a) / (b - a);
    rising = a < c_;
    return true;
  }
  // Whether the analysis samples k and k + 1 lie on either side of the threshold; if so, the
  // interpolated crossing and its direction.
  bool crossing(int32_t k, double& at, bool& rising) const {
    if (k < lo_ || k + 1 > last_) return false;
    const double a = rd_.get(k), b = rd_.get(k + 1);
    if ((a < c_) == (b < c_)) return false;
    return interpolate(k, a, b, at, rising);
  }

  EdgeList& list_;
  const SampleReader& rd_;
  double c_;
  int32_t lo_;
  int32_t last_;
  int32_t rejectStart_, rejectEnd_;
  double lastAt_ = -1;
  bool lastRising_ = false;
  bool full_ = false;
};

}  // namespace pm::core
