// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/histogram.h"

#include <algorithm>
#include <cmath>

#include "core/number_text.h"

namespace pm::display {
namespace {

// Sorts values into equal-width bins and writes the counts as CSV. autoBins or fixedBins derives a
// layout from the finite values, fillHistogram puts each finite value through binOf against a
// layout, and histogramCsv reads the layout and counts stored in the Histogram. State between
// calls lies with the caller: the Histogram, which is reset on each fill, and the scratch vector,
// which quartiles overwrites.
struct Range {
  double min = 0;
  double max = 0;
  int64_t n = 0;
};

// The bounds start inverted so that the first finite value sets both. With n == 0 they stay
// infinite, so callers check n before using them.
Range finiteRange(std::span<const double> values) {
  Range r{INFINITY, -INFINITY, 0};
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    r.min = std::min(r.min, v);
    r.max = std::max(r.max, v);
    ++r.n;
  }
  return r;
}

// Width of a single bin around a value when every value is alike.
double singleWidth(double value, double resolution) {
  if (resolution > 0) return resolution;
  const double a = std::fabs(value);
  return a > 0 ? a * 1e-3 : 1.0;
}

// Needs a non-empty v without NaN, and reorders it. For {1, 2, 3, 4} and p = 0.25, pos is 0.75, so
// the result lies three quarters of the way from 1 to 2: 1.75.
double quantileOf(std::vector<double>& v, double p) {
  const double pos = p * static_cast<double>(v.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(pos));
  const double frac = pos - static_cast<double>(lo);
  // A partial sort is enough: v[lo] gets its sorted value and nothing after it is smaller, which
  // the minimum search below relies on.
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(lo), v.end());
  const double a = v[lo];
  if (frac == 0 || lo + 1 >= v.size()) return a;
  // The next order statistic is the smallest of the part above lo.
  const double b = *std::min_element(v.begin() + static_cast<ptrdiff_t>(lo) + 1, v.end());
  return a + frac * (b - a);
}

}  // namespace

std::optional<Quartiles> quartiles(std::span<const double> values, std::vector<double>& scratch) {
  scratch.clear();
  for (const double v : values)
    if (std::isfinite(v)) scratch.push_back(v);
  if (scratch.empty()) return std::nullopt;
  Quartiles q;
  q.q1 = quantileOf(scratch, 0.25);
  // The first call left scratch reordered, which does no harm because the same values are still
  // there.
  q.q3 = quantileOf(scratch, 0.75);
  return q;
}

std::optional<BinLayout> autoBins(std::span<const double> values, double resolution,
                                  std::vector<double>& scratch) {
  const Range r = finiteRange(values);
  if (r.n == 0) return std::nullopt;
  // 0 stands for no grid from here on, which also covers a negative, NaN or infinite resolution.
  const double q = resolution > 0 && std::isfinite(resolution) ? resolution : 0;
  const double range = r.max - r.min;
  if (!(range > 0)) {
    const double w = singleWidth(r.min, q);
    return BinLayout{r.min - w / 2, w, 1};
  }
  const std::optional<Quartiles> qs = quartiles(values, scratch);
  const double iqr = qs ? qs->q3 - qs->q1 : 0;
  const double n = static_cast<double>(r.n);
  double width = 2 * iqr / std::cbrt(n);
  if (!(width > 0) || !std::isfinite(width)) {
    // Reached when the quartiles coincide although the range is not zero. 100 values give
    // ceil(6.64) + 1 = 8 bins.
    const int sturges = static_cast<int>(std::ceil(std::log2(n))) + 1;
    width = range / std::clamp(sturges, 1, kMaxAutoBins);
  }
  if (q > 0) {
    // Whole multiples of the grid spacing, edges halfway between grid values.
    width = std::max(1.0, std::ceil(width / q)) * q;
    const double lo = r.min - q / 2;
    // With q = 1, values 0 to 9 and width 3, lo is -0.5 and floor(9.5 / 3) + 1 gives 4 bins, the
    // last ending at 11.5, past the maximum.
    int bins = static_cast<int>(std::floor((r.max - lo) / width)) + 1;
    if (bins > kMaxAutoBins) {
      // Widens to the smallest grid multiple that fits the limit: range 999 with q = 1 gives 1000
      // / 200 = 5, and then exactly 200 bins.
      width = std::ceil((range + q) / (kMaxAutoBins * q)) * q;
      bins = static_cast<int>(std::floor((r.max - lo) / width)) + 1;
    }
    return BinLayout{lo, width, std::clamp(bins, 1, kMaxAutoBins)};
  }
  const int bins = std::clamp(static_cast<int>(std::ceil(range / width)), 1, kMaxAutoBins);
  // The width is computed anew from the rounded bin count, so the last edge meets the maximum.
  return BinLayout{r.min, range / bins, bins};
}

std::optional<BinLayout> fixedBins(std::span<const double> values, int bins, double resolution) {
  if (bins < 1 || bins > kMaxTypedBins) return std::nullopt;
  const Range r = finiteRange(values);
  if (r.n == 0) return std::nullopt;
  const double range = r.max - r.min;
  if (!(range > 0)) {
    const double w = singleWidth(r.min, resolution > 0 ? resolution : 0);
    // The single width is shared among the typed bins, so the count asked for is kept even when
    // all values are alike.
    return BinLayout{r.min - w / 2, w / bins, bins};
  }
  return BinLayout{r.min, range / bins, bins};
}

int binOf(const BinLayout& l, double x) {
  if (!std::isfinite(x) || l.bins < 1 || !(l.width > 0)) return -1;
  // The edges are sums of rounded numbers: a value on the outer edges (the smallest or largest
  // of the values the layout was made for) counts in, within a billionth of a bin.
  const double eps = l.width * 1e-9;
  const double hi = l.edge(l.bins);
  if (x < l.lo - eps || x > hi + eps) return -1;
  const double k = std::floor((x - l.lo) / l.width);
  // A value on the upper edge gives k == bins and one just below lo gives -1; the clamp moves them
  // into the last and the first bin.
  return static_cast<int>(std::clamp(k, 0.0, static_cast<double>(l.bins - 1)));
}

int64_t Histogram::total() const {
  int64_t t = 0;
  for (const int64_t c : counts) t += c;
  return t;
}

// Clears whatever h held, so one Histogram can be refilled. Each value lands in exactly one of
// counts, outside or notFinite; flagged repeats part of counts and must not be added to them.
void fillHistogram(std::span<const double> values, std::span<const uint8_t> flags,
                   const BinLayout& layout, Histogram& h) {
  h.layout = layout;
  h.counts.assign(static_cast<size_t>(std::max(layout.bins, 0)), 0);
  h.flagged.assign(h.counts.size(), 0);
  h.outside = 0;
  h.notFinite = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    if (!std::isfinite(v)) {
      ++h.notFinite;
      continue;
    }
    const int k = binOf(layout, v);
    if (k < 0) {
      ++h.outside;
      continue;
    }
    ++h.counts[static_cast<size_t>(k)];
    // Values beyond the end of a shorter flags span count as not flagged.
    if (i < flags.size() && flags[i]) ++h.flagged[static_cast<size_t>(k)];
  }
}

std::string histogramCsv(const Histogram& h, const std::string& unit) {
  std::string out = "lower,upper,unit,count,out_of_limits\n";
  for (int k = 0; k < h.layout.bins; ++k) {
    const size_t i = static_cast<size_t>(k);
    out += core::generalText(h.layout.edge(k));
    out += ',';
    out += core::generalText(h.layout.edge(k + 1));
    out += ',' + unit + ',';
    // Rows follow the layout's bin count; a bin missing from a shorter vector is written as 0.
    out += core::generalText(static_cast<int64_t>(i < h.counts.size() ? h.counts[i] : 0));
    out += ',';
    out += core::generalText(static_cast<int64_t>(i < h.flagged.size() ? h.flagged[i] : 0));
    out += '\n';
  }
  return out;
}

}  // namespace pm::display
