// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/encoder_measures.h"

#include <algorithm>
#include <cmath>

#include "core/model.h"
#include "core/settings.h"

namespace pm::core {
namespace {

using Span = EdgeList::Span;

// Running min, max, mean and population σ. The sums are taken about the first value, so σ keeps
// its digits when it is small against the mean.
class Acc {
 public:
  void add(double x) {
    if (n_ == 0) {
      shift_ = min_ = max_ = x;
    } else {
      min_ = std::min(min_, x);
      max_ = std::max(max_, x);
    }
    ++n_;
    // Deviations from the first value are summed, not the values: 100, 102, 104 give d = 0, 2, 4,
    // sum_ = 6 and sumSq_ = 20, so the mean is 100 + 2 and σ is sqrt(20/3 - 4) = 1.63.
    const double d = x - shift_;
    sum_ += d;
    sumSq_ += d * d;
  }
  int32_t count() const { return n_; }
  double min() const { return min_; }
  double mean() const { return n_ > 0 ? shift_ + sum_ / n_ : 0.0; }
  EncoderStat stat(double scale = 1.0) const {
    EncoderStat s;
    if (n_ == 0) return s;
    const double m = sum_ / n_;
    s.min = min_ * scale;
    s.max = max_ * scale;
    s.mean = (shift_ + m) * scale;
    // Rounding can leave the variance of nearly equal values slightly below zero, and the square
    // root would then be NaN.
    s.sigma = std::sqrt(std::max(0.0, sumSq_ / n_ - m * m)) * scale;
    s.count = n_;
    return s;
  }

 private:
  int32_t n_ = 0;
  double shift_ = 0, sum_ = 0, sumSq_ = 0, min_ = 0, max_ = 0;
};

// Spans that do not overlap give from > to. MeasureEncoder skips such a stretch, and in
// IndexScan::run no edge can then pass both bounds.
Span meet(const Span& x, const Span& y) {
  Span s;
  s.from = std::max(x.from, y.from);
  s.to = std::min(x.to, y.to);
  return s;
}

// The order 00, 01, 11, 10 of kEncoderStateNames: neighbours differ in one channel, and the result
// indexes the width and verdict arrays.
int stateIndex(bool a, bool b) { return a ? (b ? 2 : 3) : (b ? 1 : 0); }

// The level of one channel at positions that only increase, within one segment: the direction
// of its last edge, or before its first edge the level that edge leaves.
class LevelCursor {
 public:
  LevelCursor(const EdgeList& l, int s) : l_(l), begin_(l.segmentBegin(s)), i_(begin_), end_(l.segmentEnd(s)) {}
  // After every edge at or before t.
  bool after(double t) {
    while (i_ < end_ && l_[i_].at <= t) ++i_;
    return level();
  }
  // After every edge before t.
  bool before(double t) {
    while (i_ < end_ && l_[i_].at < t) ++i_;
    // An edge exactly at t is still ahead here, while after() has passed it. states() relies on
    // this: an edge at the start of the stretch is taken by its own loop.
    return level();
  }

 private:
  bool level() const {
    if (i_ > begin_) return l_[i_ - 1].rising != 0;
    // No edge passed yet: a first edge that falls means the level was high until then. A segment
    // without edges reads as low.
    return i_ < end_ && l_[i_].rising == 0;
  }
  const EdgeList& l_;
  int32_t begin_, i_, end_;
};

// The A cycles (one rising edge to the next, both inside a stretch) holding positions that only
// increase.
class CycleCursor {
 public:
  CycleCursor(const EdgeList& a, int s, const Span& st) : a_(a), end_(a.segmentEnd(s)), st_(st) {
    r0_ = next(a.segmentBegin(s));
    r1_ = r0_ < end_ ? next(r0_ + 1) : end_;
  }
  // The cycle holding t: its start and length in samples.
  bool holding(double t, double& from, double& len) {
    // A cycle includes its first edge but not its last: with rising edges at 10, 20 and 30, t = 20
    // yields start 20 and length 10. The cursor never steps back, so a smaller t than before could
    // miss its cycle.
    while (r1_ < end_ && a_[r1_].at <= t) {
      r0_ = r1_;
      r1_ = next(r1_ + 1);
    }
    // Before the first rising edge or from the last one on, no complete cycle holds t. When r0_ is
    // end_, r1_ is too, so a_[r0_] is not read.
    if (r1_ >= end_ || a_[r0_].at > t) return false;
    from = a_[r0_].at;
    len = a_[r1_].at - from;
    return len > 0;
  }

 private:
  int32_t next(int32_t i) const {
    while (i < end_ && (a_[i].rising == 0 || a_[i].at < st_.from)) ++i;
    // A rising edge beyond the stretch counts as none, which drops the cycle that the end of the
    // stretch cuts off.
    return i < end_ && a_[i].at <= st_.to ? i : end_;
  }
  const EdgeList& a_;
  int32_t end_;
  Span st_;
  int32_t r0_, r1_;
};

// Phase per A cycle and the A periods.
struct PhaseScan {
  Acc phase, period;
  // The signs outlive a call of run(), so a change between the last phase of one segment and the
  // first of the next also counts as a reversal. The open cycle is local and never spans two
  // segments.
  int lastSign = 0, firstSign = 0;
  int32_t reversals = 0;

  void run(const EdgeList& a, const EdgeList& b, int s, const Span& st) {
    int32_t jb = b.segmentBegin(s);
    const int32_t jbEnd = b.segmentEnd(s);
    double t0 = 0;
    bool open = false;
    for (int32_t i = a.segmentBegin(s); i < a.segmentEnd(s); ++i) {
      if (a[i].rising == 0 || a[i].at < st.from) continue;
      const double t = a[i].at;
      if (t > st.to) break;
      if (open && t > t0) {
        const double len = t - t0;
        // The period counts even when no B edge rises in the cycle, so period can hold more values
        // than phase.
        period.add(len);
        while (jb < jbEnd && (b[jb].at < t0 || b[jb].rising == 0)) ++jb;
        if (jb < jbEnd && b[jb].at < t) {
          // With A rising at 100 and 200, B rising at 125 gives 90°, and at 175 gives 270°, which
          // wraps to -90°. Only the first B rise in a cycle is used.
          double phi = 360.0 * (b[jb].at - t0) / len;
          if (phi > 180.0) phi -= 360.0;
          phase.add(phi);
          const int sign = phi > 0 ? 1 : phi < 0 ? -1 : 0;
          if (sign != 0) {
            if (firstSign == 0) firstSign = sign;
            // A phase of exactly 0 leaves lastSign alone: 90, 0, -90 is one reversal.
            if (lastSign != 0 && sign != lastSign) ++reversals;
            lastSign = sign;
          }
        }
      }
      t0 = t;
      open = true;
    }
  }
};

// For every edge of x inside the stretch, the distance to the nearest edge of y, when y's
// record covers both sides of it that far.
void separations(const EdgeList& x, const EdgeList& y, int s, const Span& st, Acc& out) {
  const Span& cover = y.span(s);
  const int32_t yBegin = y.segmentBegin(s), yEnd = y.segmentEnd(s);
  int32_t j = yBegin;  // first edge of y after t
  for (int32_t i = x.segmentBegin(s); i < x.segmentEnd(s); ++i) {
    const double t = x[i].at;
    if (t < st.from) continue;
    if (t > st.to) break;
    while (j < yEnd && y[j].at <= t) ++j;
    // Stays infinite when y has no edge in the segment, and the edge of x is then left out.
    double d = std::numeric_limits<double>::infinity();
    if (j > yBegin) d = t - y[j - 1].at;
    if (j < yEnd) d = std::min(d, y[j].at - t);
    // An edge outside y's record could be nearer than the one found. With a record of 0 to 1000, t
    // = 990 and an edge at 950, d is 40, but y is unknown beyond 1000, so the value is dropped.
    if (std::isfinite(d) && t - d >= cover.from && t + d <= cover.to) out.add(d);
  }
}

// The AB states between successive edges of either channel, and the coincident edges.
void states(const EdgeList& a, const EdgeList& b, int s, const Span& st,
            std::array<Acc, kEncoderStates>& widths, int32_t& illegal) {
  int32_t ia = a.segmentBegin(s), ib = b.segmentBegin(s);
  const int32_t aEnd = a.segmentEnd(s), bEnd = b.segmentEnd(s);
  while (ia < aEnd && a[ia].at < st.from) ++ia;
  while (ib < bEnd && b[ib].at < st.from) ++ib;
  bool la = LevelCursor(a, s).before(st.from);
  bool lb = LevelCursor(b, s).before(st.from);
  CycleCursor cycles(a, s, st);
  bool started = false;
  double prevT = 0;
  for (;;) {
    const bool hasA = ia < aEnd && a[ia].at <= st.to;
    const bool hasB = ib < bEnd && b[ib].at <= st.to;
    if (!hasA && !hasB) break;
    // Merges the two edge lists in time order; on a tie A goes first and B is picked up as
    // coincident below.
    const bool takeA = hasA && (!hasB || a[ia].at <= b[ib].at);
    double t = takeA ? a[ia].at : b[ib].at;
    // The state before the first edge began at an unknown time, so that edge only starts the
    // measurement.
    if (started) {
      // The width is relative to the A cycle in which the state starts: 25 samples in a cycle of
      // 100 are 25 %. States starting outside a complete cycle are not counted.
      double from, len;
      if (cycles.holding(prevT, from, len))
        widths[static_cast<size_t>(stateIndex(la, lb))].add(100.0 * (t - prevT) / len);
    }
    if (takeA) {
      la = a[ia++].rising != 0;
      // Both edges are consumed as one transition, and the next state starts at the later one. A
      // at 50.2 and B at 50.7 add one illegal transition and no state 0.5 samples wide.
      if (hasB && b[ib].at - t < 1.0) {
        ++illegal;
        t = b[ib].at;
        lb = b[ib++].rising != 0;
      }
    } else {
      lb = b[ib++].rising != 0;
      if (hasA && a[ia].at - t < 1.0) {
        ++illegal;
        t = a[ia].at;
        la = a[ia++].rising != 0;
      }
    }
    prevT = t;
    started = true;
  }
}

struct IndexScan {
  Acc widthS, widthDeg, perIndex;
  int32_t count = 0;
  int state = kIndexStateNone;
  int32_t pprErrors = 0;

  // Called once per segment: counts and state accumulate, but the first index pulse of each
  // segment only opens a new interval.
  void run(const EdgeList& a, const EdgeList& b, const EdgeList& z, int s, const Span& st,
           double delta, int32_t ppr) {
    const Span stz = meet(st, z.span(s));
    LevelCursor la(a, s), lb(b, s);
    CycleCursor cycles(a, s, st);
    int32_t ia = a.segmentBegin(s);
    const int32_t aEnd = a.segmentEnd(s), zEnd = z.segmentEnd(s);
    bool open = false;
    for (int32_t k = z.segmentBegin(s); k < zEnd; ++k) {
      if (z[k].rising == 0 || z[k].at < stz.from) continue;
      const double t = z[k].at;
      if (t > stz.to) break;
      // A pulse needs its falling edge inside the stretch to be counted and measured. One without
      // it still bounds an interval for perIndex, as only rising edges matter there.
      if (k + 1 < zEnd && z[k + 1].rising == 0 && z[k + 1].at <= stz.to) {
        const double w = z[k + 1].at - t;
        ++count;
        widthS.add(w * delta);
        const double centre = t + w / 2;
        const int here = stateIndex(la.after(centre), lb.after(centre));
        // Mixed equals no state index, so it persists once set: centres in states 2, 2, 3, 3 give
        // 2, 2, Mixed, Mixed.
        state = state == kIndexStateNone || state == here ? here : kIndexStateMixed;
        double from, len;
        if (cycles.holding(centre, from, len)) widthDeg.add(360.0 * w / len);
      }
      // A rising edges from the previous index to this one.
      if (!open) {
        while (ia < aEnd && a[ia].at < t) ++ia;
      } else {
        // ia stands at the first A edge not before the previous index, so a rise exactly on an
        // index pulse belongs to the interval that pulse starts.
        int32_t n = 0;
        for (; ia < aEnd && a[ia].at < t; ++ia) n += a[ia].rising;
        perIndex.add(n);
        if (ppr > 0 && n != ppr) ++pprErrors;
      }
      open = true;
    }
  }
};

// The limits are inclusive and apply to the extremes, so one value outside fails the measure. An
// empty measure is NG; callers wanting None must check first.
EncoderVerdict judge(const EncoderStat& st, double lo, double hi) {
  return st.count > 0 && st.min >= lo && st.max <= hi ? EncoderVerdict::Go : EncoderVerdict::NG;
}

}  // namespace

const char* verdictText(EncoderVerdict v) {
  switch (v) {
    case EncoderVerdict::Go: return "Go";
    case EncoderVerdict::NG: return "NG";
    default: return "";
  }
}

std::string directionText(const EncoderMeasures& e) {
  switch (e.direction) {
    case EncoderDirection::ALeads: return "A leads";
    case EncoderDirection::BLeads: return "B leads";
    case EncoderDirection::Reverses:
      return "reverses " + std::to_string(e.reversals) + " times";
    default: return {};
  }
}

EncoderMeasures MeasureEncoder(const EdgeList& a, const EdgeList& b, const EdgeList* z,
                               double delta, const EncoderLimits& limits) {
  EncoderMeasures e;
  e.measured = true;
  PhaseScan phase;
  Acc separation;
  std::array<Acc, kEncoderStates> widths;
  IndexScan index;
  const int segments = std::min(a.segments(), b.segments());
  for (int s = 0; s < segments; ++s) {
    const Span st = meet(a.span(s), b.span(s));
    // Written as a negation so that a NaN bound is skipped like an empty overlap.
    if (!(st.from <= st.to)) continue;
    phase.run(a, b, s, st);
    // Run both ways, since each call only visits the edges of its first list.
    separations(a, b, s, st, separation);
    separations(b, a, s, st, separation);
    states(a, b, s, st, widths, e.illegalTransitions);
    if (z && s < z->segments()) index.run(a, b, *z, s, st, delta, limits.ppr.value_or(0));
  }

  e.phaseDeg = phase.phase.stat();
  // Positions are in samples, and delta turns them into seconds: 1000 samples at 1e-6 s are 0.001
  // s. The index widths were already scaled in IndexScan::run.
  e.aPeriodS = phase.period.stat(delta);
  e.edgeSeparationS = separation.stat(delta);
  // Both values are in samples, so delta cancels out. Without a usable period the result stays
  // NaN.
  if (separation.count() > 0 && phase.period.count() > 0 && phase.period.mean() > 0)
    e.edgeSeparationMinPct = 100.0 * separation.min() / phase.period.mean();
  for (int k = 0; k < kEncoderStates; ++k) e.stateWidthPct[k] = widths[k].stat();
  e.reversals = phase.reversals;
  // Reversals take precedence. Without them every non-zero phase had the same sign, so the first
  // one decides.
  if (phase.reversals > 0)
    e.direction = EncoderDirection::Reverses;
  else if (phase.firstSign > 0)
    e.direction = EncoderDirection::ALeads;
  else if (phase.firstSign < 0)
    e.direction = EncoderDirection::BLeads;

  if (z) {
    e.indexMeasured = true;
    e.indexCount = index.count;
    e.indexWidthS = index.widthS.stat();
    e.indexWidthDeg = index.widthDeg.stat();
    e.pulsesPerIndex = index.perIndex.stat();
    e.indexState = index.state;
  }

  if (limits.phase) {
    e.phaseLimitsSet = true;
    e.phaseLow = limits.phase->low;
    e.phaseHigh = limits.phase->high;
    if (e.phaseDeg.measured()) e.phaseVerdict = judge(e.phaseDeg, e.phaseLow, e.phaseHigh);
  }
  if (limits.state) {
    e.stateLimitsSet = true;
    e.stateLow = limits.state->low;
    e.stateHigh = limits.state->high;
    // Separates no widths at all, which leaves the verdict None, from a single missing state,
    // which fails.
    const bool any = std::any_of(e.stateWidthPct.begin(), e.stateWidthPct.end(),
                                 [](const EncoderStat& st) { return st.measured(); });
    if (any) {
      // A state that never occurs fails as well.
      e.stateVerdict = EncoderVerdict::Go;
      for (int k = 0; k < kEncoderStates; ++k) {
        e.stateVerdicts[k] = judge(e.stateWidthPct[k], e.stateLow, e.stateHigh);
        if (e.stateVerdicts[k] == EncoderVerdict::NG) e.stateVerdict = EncoderVerdict::NG;
      }
    }
  }
  if (limits.ppr) {
    e.ppr = *limits.ppr;
    if (z) {
      // Zero errors may also mean that no interval was complete, so the verdict needs a measured
      // count.
      e.pprErrors = index.pprErrors;
      if (e.pulsesPerIndex.measured())
        e.pprVerdict = e.pprErrors == 0 ? EncoderVerdict::Go : EncoderVerdict::NG;
    }
  }
  return e;
}

void UpdateEncoderMeasures(Model& m, const Settings& s, const std::array<bool, 4>& analysed) {
  const EncoderSettings& es = s.Encoder;
  EncoderMeasures& e = m.Encoder;
  // Clears the previous analysis first, so the early returns below leave no old measures behind.
  e = EncoderMeasures{};
  const auto name = [](int ch, const char* role) {
    return "Channel " + std::to_string(ch + 1) + " (" + role + ")";
  };
  if (!es.enabled()) {
    if (es.A >= 0 && es.A == es.B) e.note = "Encoder: A and B must be two different channels.";
    return;
  }
  e.a = es.A;
  e.b = es.B;
  e.z = es.indexSet() ? es.Z : -1;
  // enabled() has confirmed both indexes are 0 to 3, so they can index analysed.
  for (auto [ch, role] : {std::pair{es.A, "A"}, std::pair{es.B, "B"}})
    if (!analysed[static_cast<size_t>(ch)]) {
      e.note = "Encoder: " + name(ch, role) + " was not analysed.";
      return;
    }
  const EncoderLimits limits = encoderLimits(es);
  const bool zAnalysed = e.z >= 0 && analysed[static_cast<size_t>(e.z)];
  const EdgeList* z = zAnalysed ? &m.ChEdges(e.z) : nullptr;
  // e refers to m.Encoder, and the assignment below replaces the whole struct, so the channel
  // numbers are kept aside and put back.
  const int a = e.a, b = e.b, zc = e.z;
  e = MeasureEncoder(m.ChEdges(a), m.ChEdges(b), z, m.setup.Delta, limits);
  e.a = a;
  e.b = b;
  e.z = zc;
  std::string note;
  // Only one note is kept: a problem with Z comes before one with the limits. Z switched off is no
  // problem.
  if (es.Z >= 0 && !es.indexSet()) note = "Encoder: Z must be a channel other than A and B.";
  else if (zc >= 0 && !zAnalysed) note = "Encoder: " + name(zc, "Z") + " was not analysed.";
  if (note.empty() && !limits.problem.empty()) note = "Encoder: " + limits.problem;
  e.note = note;
}

}  // namespace pm::core
