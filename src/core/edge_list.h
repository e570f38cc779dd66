// SPDX-License-Identifier: GPL-3.0-or-later
// The edges of one channel as its cycle scan found them, each placed at its threshold crossing
// (a fractional sample position), with the stretch of the record the scan covered. The encoder
// measures read these lists, not the samples.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "core/zeroed_array.h"

namespace pm::core {

struct EdgeMark {
  double at;        // sample position of the threshold crossing
  int32_t segment;  // 0 before the skipped reject range, 1 after it
  int32_t rising;   // 1 rising, 0 falling
};

class EdgeList {
 public:
  // A scan records at most two edges per counted cycle, plus the edge that opens the first.
  static constexpr int32_t kCapacity = 2 * 500'001 + 2;

  // The stretch of one segment in which every edge of the channel was recorded: from its first
  // edge to where the scan stopped looking (the reject range, the cycle limit or the window's
  // end). Empty (from > to) when the segment has no edge.
  struct Span {
    double from = std::numeric_limits<double>::infinity();
    double to = -std::numeric_limits<double>::infinity();
    bool contains(double t) const { return t >= from && t <= to; }
  };

  EdgeList() : marks_(kCapacity) {}

  int32_t size() const { return count_; }
  const EdgeMark& operator[](int32_t i) const { return marks_[static_cast<size_t>(i)]; }
  int segments() const { return segments_; }
  // Index range [first, last) of segment s's edges.
  int32_t segmentBegin(int s) const { return begin_[static_cast<size_t>(s)]; }
  int32_t segmentEnd(int s) const { return begin_[static_cast<size_t>(s) + 1]; }
  const Span& span(int s) const { return spans_[static_cast<size_t>(s)]; }

  // ---- filled by the scan
  void clear() {
    count_ = 0;
    segments_ = 1;
    begin_ = {0, 0, 0};
    spans_ = {};
  }
  // Appends an edge to the current segment; false when the list is full.
  bool push(double at, bool rising) {
    if (count_ >= kCapacity) return false;
    const int s = segments_ - 1;
    marks_[static_cast<size_t>(count_)] = {at, s, rising ? 1 : 0};
    ++count_;
    begin_[static_cast<size_t>(s) + 1] = count_;
    Span& sp = spans_[static_cast<size_t>(s)];
    if (at < sp.from) sp.from = at;
    return true;
  }
  // The current segment was looked at up to position `to`.
  void closeSegment(double to) {
    Span& sp = spans_[static_cast<size_t>(segments_ - 1)];
    if (count_ > begin_[static_cast<size_t>(segments_ - 1)]) sp.to = to;
  }
  // The scan jumped over the reject range: later edges belong to the next segment.
  void startSegment() {
    if (segments_ >= 2) return;
    ++segments_;
    begin_[static_cast<size_t>(segments_)] = count_;
  }

 private:
  ZeroedArray<EdgeMark> marks_;
  int32_t count_ = 0;
  int segments_ = 1;
  std::array<int32_t, 3> begin_{0, 0, 0};
  std::array<Span, 2> spans_{};
};

}  // namespace pm::core
