// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/axis_ticks.h"

#include <algorithm>
#include <cmath>

namespace pm::display {

// Pads a data range into a plot range, picks a 1-2-5 step for a range and lists that step's
// multiples inside it. The functions keep no state, so the range and the step pass from one to the
// next through the caller.
AxisRange paddedRange(double lo, double hi, double margin) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {0, 1};
  if (!(hi > lo)) {
    const double mid = (lo + hi) / 2;
    const double half = mid != 0 ? std::fabs(mid) * 5e-4 : 0.5;
    return {mid - half, mid + half};
  }
  const double pad = (hi - lo) * std::max(0.0, margin);
  return {lo - pad, hi + pad};
}

double tickStep(const AxisRange& r, int target, double minStep) {
  const double width = r.hi - r.lo;
  if (!(width > 0) || !std::isfinite(width)) return std::max(minStep, 1.0);
  const double raw = width / std::max(target, 1);
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / p;
  constexpr double kSlack = 1 + 1e-9;  // raw / p is off by a last bit now and then
  // Width 10 with target 4 gives raw 2.5, p 1 and f 2.5, so the step is 5.
  const double nice = f <= kSlack ? 1 : f <= 2 * kSlack ? 2 : f <= 5 * kSlack ? 5 : 10;
  return std::max(nice * p, minStep);
}

std::vector<double> ticks(const AxisRange& r, double step) {
  std::vector<double> out;
  if (!(step > 0) || !std::isfinite(r.lo) || !std::isfinite(r.hi)) return out;
  const double first = std::ceil(r.lo / step - 1e-9);
  // The slack keeps a tick on the bound: 0.3 / 0.1 gives 2.9999999999999996, which floor alone
  // would take to 2.
  const double last = std::floor(r.hi / step + 1e-9);
  if (last - first > 1000) return out;
  for (double k = first; k <= last; ++k) out.push_back(k == 0 ? 0.0 : k * step);
  return out;
}

}  // namespace pm::display
