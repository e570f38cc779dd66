// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/cycle_trend.h"

#include <algorithm>
#include <cmath>

namespace pm::display {

bool TrendPoints(std::span<const float> values, int32_t first, int32_t end,
                 std::vector<TracePoint>& out) {
  const int32_t count = static_cast<int32_t>(values.size());
  end = std::min(end, count);
  if (first < 0 || first >= end) {
    out.clear();
    return false;
  }
  if (!PlotTracePoints(values, first, end, out)) return false;
  const int32_t step = traceStep(first, end);
  if (step <= kExactTraceStep) return true;
  const int64_t blocks = static_cast<int64_t>(out.size() - 1) / 2;
  const int64_t covered = int64_t{first} + 1 + blocks * step;
  if (covered >= end) return true;
  // The tail: largest first occurrence, then smallest first occurrence among the rest, as a
  // block is scanned.
  int32_t hiAt = static_cast<int32_t>(covered), loAt = hiAt;
  for (int32_t i = hiAt + 1; i < end; ++i) {
    const float v = values[static_cast<size_t>(i)];
    if (v > values[static_cast<size_t>(hiAt)]) hiAt = i;
    else if (v < values[static_cast<size_t>(loAt)]) loAt = i;
  }
  const TracePoint hi{hiAt, values[static_cast<size_t>(hiAt)]};
  const TracePoint lo{loAt, values[static_cast<size_t>(loAt)]};
  if (hiAt == loAt) {
    out.push_back(hi);
  } else if (hiAt < loAt) {
    out.push_back(hi);
    out.push_back(lo);
  } else {
    out.push_back(lo);
    out.push_back(hi);
  }
  return true;
}

CycleRange cyclesInTime(std::span<const int32_t> edges, double delta, double t0, double t1) {
  if (!(delta > 0) || edges.empty()) return {};
  if (t1 < t0) std::swap(t0, t1);
  // Edge e lies at e * delta: the first edge at or after t0 and the first after t1. Edges are
  // whole samples; a millionth of a sample of slack keeps t / delta's last bit from deciding.
  const double e0 = t0 / delta - 1e-6, e1 = t1 / delta + 1e-6;
  const auto b = std::lower_bound(edges.begin(), edges.end(), e0,
                                  [](int32_t e, double x) { return static_cast<double>(e) < x; });
  const auto a = std::upper_bound(edges.begin(), edges.end(), e1,
                                  [](double x, int32_t e) { return x < static_cast<double>(e); });
  return {static_cast<int32_t>(b - edges.begin()), static_cast<int32_t>(a - edges.begin())};
}

CycleRange cyclesInNumbers(int32_t count, double x0, double x1) {
  if (x1 < x0) std::swap(x0, x1);
  const double first = std::ceil(x0) - 1;  // number n is index n - 1
  const double last = std::floor(x1) - 1;
  const int32_t f = static_cast<int32_t>(std::clamp(first, 0.0, static_cast<double>(count)));
  const int32_t e = static_cast<int32_t>(std::clamp(last + 1, 0.0, static_cast<double>(count)));
  return {f, std::max(f, e)};
}

}  // namespace pm::display
