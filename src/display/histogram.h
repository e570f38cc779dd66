// SPDX-License-Identifier: GPL-3.0-or-later
// The histogram of the statistics window: bin layout by the Freedman–Diaconis rule (or a bin
// count the user types), and the counts per bin, with the flagged (out-of-limit) values of
// each bin counted apart.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pm::display {

inline constexpr int kMaxAutoBins = 200;   // the Freedman–Diaconis layout never has more
inline constexpr int kMaxTypedBins = 1000;  // a typed count above this is refused

// Equal bins [lo + k * width, lo + (k + 1) * width), k = 0 .. bins - 1; the last one also holds
// its upper edge.
struct BinLayout {
  double lo = 0;
  double width = 1;
  int bins = 1;
  double edge(int k) const { return lo + k * width; }
  friend bool operator==(const BinLayout&, const BinLayout&) = default;
};

// Lower and upper quartile by linear interpolation between the order statistics (the
// position p (n - 1) for p = 1/4 and 3/4). nullopt without finite values. `scratch` is
// reused for the copy it sorts partially.
struct Quartiles {
  double q1 = 0;
  double q3 = 0;
};
std::optional<Quartiles> quartiles(std::span<const double> values, std::vector<double>& scratch);

// The Freedman–Diaconis layout of the finite values: width 2 x IQR / n^(1/3), at most 200 bins.
// With a resolution r > 0 (values lie on a grid of spacing r) the width is a whole multiple of
// r and the edges lie halfway between grid values, so no bin is empty by aliasing. An IQR of 0
// (more than half the values alike) falls back to Sturges' count, 1 + log2 n. One value, or
// all alike, gives one bin around it. nullopt without finite values.
std::optional<BinLayout> autoBins(std::span<const double> values, double resolution,
                                  std::vector<double>& scratch);

// `bins` equal bins from the smallest to the largest finite value (one value, or all alike:
// centred on it). nullopt without finite values or for a count outside 1 .. 1000.
std::optional<BinLayout> fixedBins(std::span<const double> values, int bins, double resolution);

struct Histogram {
  BinLayout layout;
  std::vector<int64_t> counts;   // values per bin
  std::vector<int64_t> flagged;  // of them, values whose flag is set
  int64_t outside = 0;           // finite values below the first or above the last edge
  int64_t notFinite = 0;         // NaN and infinite values, not counted in any bin
  int64_t total() const;         // values counted in bins
};

// Counts every value into its bin (flags[k] set: also into flagged; flags may be empty).
// Values outside the layout's range go to `outside` (a layout of a zoomed range).
void fillHistogram(std::span<const double> values, std::span<const uint8_t> flags,
                   const BinLayout& layout, Histogram& h);

// The bin that holds value x, or -1 when x lies outside the layout.
int binOf(const BinLayout& layout, double x);

// The histogram as CSV text (LF line ends): the header "lower,upper,unit,count,out_of_limits"
// and one row per bin with its edges, the unit, its count and its flagged count.
std::string histogramCsv(const Histogram& h, const std::string& unit);

}  // namespace pm::display
