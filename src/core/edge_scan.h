// SPDX-License-Identifier: GPL-3.0-or-later
// The edge walk shared by the cycle scan and the edge recount: threshold crossings with a
// hysteresis band, a settle loop after every edge, and an optional reject range skipped once.
#pragma once

#include <cmath>
#include <cstdint>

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
//                  float traverse(i)  — samples read while crossing the band,
//                  float settleSmooth(i), settleRaw(i) — samples read by the settle loops.
// Sink supplies:   bool edge(int32_t index, int edgesSoFar /*1..3 after recording*/) — records an
//                  edge; returns false to end the scan. It also owns E0/E1/E2.
// `edges` is the sink's edge count; the walk resets it to 0 after a reject jump.
//
// An edge is a passage from one side of the band to the other: a sample at or beyond one band
// edge followed by one at or beyond the other (a direct crossing), or a run of samples inside
// the band that leaves it on the far side (a band traversal). A run that falls back to the side
// it came from, or that is still inside the band when the window ends, is no edge. A sample
// exactly on the threshold (possible only without hysteresis) belongs to neither side.
template <class Reader, class Sink>
void walkEdges(const Reader& rd, Sink& sink, const EdgeBand& band, int32_t s0, int32_t n,
               int32_t half, RejectRange reject) {
  const float c = band.center;
  const float h = band.half;
  const float lo = band.lower;
  const float hi = band.upper;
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

  do {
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
