// SPDX-License-Identifier: GPL-3.0-or-later
// The edge walk shared by the cycle scan and the edge recount: threshold crossings with a
// hysteresis band, a settle loop after every edge, and an optional reject range skipped once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/number_text.h"

namespace pm::core {

struct EdgeBand {
  float center = 0;  // threshold C
  float half = 0;    // hysteresis band half-width h
  float lower = 0;   // band edges: C - h and C + h, held between the signal's two levels
  float upper = 0;
};

struct RejectRange {
  bool active = false;
  int32_t start = 0;
  int32_t end = 0;
};

// Reader supplies: float main(i)      — the sample examined by the main loop,
//                  optionally const float* mainRun(i, count) — main(i) .. main(i + count - 1)
//                  side by side (count >= 1), the float before the first readable,
//                  float traverse(i)  — samples read while crossing the band,
//                  float settleSmooth(i), settleRaw(i) — samples read by the settle loops,
//                  optionally const float* settleRun(smooth, i, count) — settleSmooth(i) ..
//                  (or settleRaw) side by side, count >= 1, or null where it has none,
// Sink supplies:   bool edge(int32_t index, int edgesSoFar /*1..3 after recording*/) — records an
//                  edge; returns false to end the scan. It also owns E0/E1/E2.
// `edges` is the sink's edge count; the walk resets it to 0 after a reject jump.
//
// An edge is a passage from one side of the band to the other: a sample at or beyond one band
// edge followed by one at or beyond the other (a direct crossing), or a run of samples inside
// the band that leaves it on the far side (a band traversal). A run that falls back to the side
// it came from, or that is still inside the band when the window ends, is no edge. A sample
// exactly on the threshold (possible only without hysteresis) belongs to neither side.
namespace edge_scan_detail {

using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

inline Floats4 absolute(Floats4 v) {
  Ints4 bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits &= 0x7FFFFFFF;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The first of the 8 lanes of a and b (a's first) that is not -1; 8 when all are.
inline int firstClear(Ints4 a, Ints4 b) {
  const Ints4 both = a & b;
  if ((both[0] & both[1] & both[2] & both[3]) == -1) return 8;
  for (int k = 0; k < 4; ++k)
    if (a[k] != -1) return k;
  for (int k = 0; k < 4; ++k)
    if (b[k] != -1) return 4 + k;
  return 8;
}

}  // namespace edge_scan_detail

template <class Reader, class Sink>
void walkEdges(const Reader& rd, Sink& sink, const EdgeBand& band, int32_t s0, int32_t n,
               int32_t half, RejectRange reject) {
  const float c = band.center;
  const float h = band.half;
  const float lo = band.lower;
  const float hi = band.upper;
  using edge_scan_detail::absolute;
  using edge_scan_detail::firstClear;
  using edge_scan_detail::Floats4;
  using edge_scan_detail::Ints4;
  const int32_t end = s0 + n;
  const int32_t reach = s0 + n - half - 2;
  bool pending = true;
  bool armed = false;
  float cur = 0, prev = 0;
  int32_t prevIdx = 0;
  int32_t i = s0;

  // Settle loop after an edge at the current i: moves past the flat part. Returns 0 when it
  // stopped at the reach (main loop goes on at i + 1), 1 when a sample differs from cur by h or
  // more or is back inside the band (main loop re-examines that sample with prev = the last flat
  // sample, so a band traversal begins where the signal enters the band), 2 when it reached the
  // reject range.
  auto settle = [&](bool smooth) -> int {
    float lastVal = cur;
    int32_t lastIdx = i;
    const bool above = cur >= hi;
    for (;;) {
      // Where the reader hands out the settle loop's samples side by side, the flat samples
      // (within h of cur and beyond the band) are taken 8 at a time with the same float
      // operations, as long as none of them reaches the reach or passes the reject start.
      if constexpr (requires(int32_t& k) { rd.settleRun(smooth, i, k); }) {
        int32_t stop = reach - 1;
        if (reject.active && pending) stop = std::min(stop, reject.start);
        while (stop - i >= 8) {
          int32_t count = 0;
          const float* x = rd.settleRun(smooth, i + 1, count);
          if (x == nullptr || count < 8) break;
          Floats4 v0, v1;
          std::memcpy(&v0, x, sizeof v0);
          std::memcpy(&v1, x + 4, sizeof v1);
          // Lanes of -1 where the sample is flat: within h of cur (fabs by its sign bit
          // cleared) and beyond the band on cur's side.
          const Floats4 d0 = absolute(cur - v0);
          const Floats4 d1 = absolute(cur - v1);
          const Ints4 flat0 = ~(d0 >= h) & (above ? ~(v0 < hi) : ~(v0 > lo));
          const Ints4 flat1 = ~(d1 >= h) & (above ? ~(v1 < hi) : ~(v1 > lo));
          const int taken = firstClear(flat0, flat1);
          if (taken > 0) {
            i += taken;
            prev = lastVal = x[taken - 1];
            prevIdx = lastIdx = i;
          }
          if (taken < 8) break;
        }
      }
      ++i;
      if (reject.active && pending && i > reject.start) return 2;
      const float v = smooth ? rd.settleSmooth(i) : rd.settleRaw(i);
      if (std::fabs(cur - v) >= h || (above ? v < hi : v > lo)) {
        prev = lastVal;
        prevIdx = lastIdx;
        return 1;
      }
      prev = v;
      prevIdx = i;
      if (i >= reach) return 0;
      lastVal = v;
      lastIdx = i;
    }
  };

  // A sample beyond the band on the side of the one before (the product below not negative),
  // not on the threshold, only moves prev on. Where the reader hands out its main samples side
  // by side, runs of such samples are taken 8 at a time with the same float operations, as
  // long as the checks after each sample (the reject range, the window's end) would not stop.
  auto skipSameSide = [&] {
    if constexpr (requires(int32_t& k) { rd.mainRun(i, k); }) {
      int32_t stop = end - 1;
      if (reject.active && pending) stop = std::min(stop, reject.start);
      while (stop - i >= 8) {
        int32_t count = 0;
        const float* x = rd.mainRun(i, count);
        if (count < 8) return;
        Floats4 v0, v1, before0, before1;
        std::memcpy(&v0, x, sizeof v0);
        std::memcpy(&v1, x + 4, sizeof v1);
        std::memcpy(&before0, x - 1, sizeof before0);
        std::memcpy(&before1, x + 3, sizeof before1);
        before0[0] = prev;
        // Lanes of -1 where the sample only moves prev on.
        const Ints4 ok0 = ((v0 <= lo) | (v0 >= hi)) & (v0 != c) & ((v0 - c) * (before0 - c) >= 0);
        const Ints4 ok1 = ((v1 <= lo) | (v1 >= hi)) & (v1 != c) & ((v1 - c) * (before1 - c) >= 0);
        const int taken = firstClear(ok0, ok1);
        if (taken == 0) return;
        prev = x[taken - 1];
        prevIdx = i + taken - 1;
        i += taken;
        if (taken < 8) return;
      }
    }
  };

  do {
    if (armed) skipSameSide();
    bool reexamine = false;  // the next round examines sample i again (no advance)
    bool toRejectCheck = false;
    cur = rd.main(i);
    if (!armed && cur > lo) {
      // not armed yet: skip the sample
    } else {
      if (!armed) {
        armed = true;
        prev = cur;
      }
      if (cur <= lo || cur >= hi) {
        const float p = (cur - c) * (prev - c);
        if (p >= 0) {
          if (cur != c) {
            prev = cur;
            prevIdx = i;
          }
        } else {
          const auto x = static_cast<int32_t>(roundHalfEven((static_cast<double>(i) + prevIdx) / 2.0));
          if (!sink.edge(x)) return;
          const int r = settle(true);
          if (r == 1) reexamine = true;
          if (r == 2) toRejectCheck = true;
        }
      } else {
        const int32_t entryIdx = i;
        const bool fromBelow = prev < c;
        bool abandoned = false, left = false;
        for (;;) {
          ++i;
          if (reject.active && pending && i > reject.start) {
            abandoned = true;
            break;
          }
          prev = rd.traverse(i);
          if (prev <= lo || prev >= hi) {
            left = true;
            cur = prev;
            break;
          }
          if (i >= reach) break;
        }
        prevIdx = i;
        if (abandoned) {
          toRejectCheck = true;
        } else if (left && (cur < c) != fromBelow) {
          const auto x = static_cast<int32_t>(
              roundHalfEven((static_cast<double>(entryIdx) + i - 1) / 2.0));
          if (!sink.edge(x)) return;
          const int r = settle(false);
          if (r == 1) reexamine = true;
          if (r == 2) toRejectCheck = true;
        }
      }
    }
    if (reexamine) continue;  // the loop test below still bounds i
    if (!toRejectCheck) ++i;
    if (reject.active && pending && i > reject.start) {
      i = reject.end;
      armed = false;
      sink.resetCycle();
      pending = false;
    }
  } while (i < end);
}

}  // namespace pm::core
