// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/histogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace pm::display {
namespace {

// The quartile by its definition on a fully sorted copy: linear interpolation at p (n - 1).
double referenceQuantile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double pos = p * static_cast<double>(v.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(pos));
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (pos - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

std::vector<double> normal(size_t n, double mean, double sigma, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> d(mean, sigma);
  std::vector<double> v(n);
  for (double& x : v) x = d(rng);
  return v;
}

TEST(Histogram, QuartilesAgreeWithASortedReference) {
  std::vector<double> scratch;
  for (size_t n : {1u, 2u, 3u, 4u, 5u, 10u, 101u, 1000u, 4097u}) {
    const std::vector<double> v = normal(n, 5, 2, static_cast<unsigned>(n));
    const auto q = quartiles(v, scratch);
    ASSERT_TRUE(q) << n;
    EXPECT_DOUBLE_EQ(q->q1, referenceQuantile(v, 0.25)) << n;
    EXPECT_DOUBLE_EQ(q->q3, referenceQuantile(v, 0.75)) << n;
  }
  // Values that are not finite are left out.
  const std::vector<double> mixed = {NAN, 1, 2, INFINITY, 3, 4, -INFINITY, 5};
  const auto q = quartiles(mixed, scratch);
  ASSERT_TRUE(q);
  EXPECT_DOUBLE_EQ(q->q1, 2);
  EXPECT_DOUBLE_EQ(q->q3, 4);
  EXPECT_FALSE(quartiles(std::vector<double>{NAN}, scratch));
  EXPECT_FALSE(quartiles(std::vector<double>{}, scratch));
}

TEST(Histogram, FreedmanDiaconisWidthAndTheCap) {
  std::vector<double> scratch;
  // 1000 values 0 .. 999: IQR 499.5, width 2 x 499.5 / 10 = 99.9, ceil(999 / 99.9) = 10 bins.
  std::vector<double> even(1000);
  for (int i = 0; i < 1000; ++i) even[static_cast<size_t>(i)] = i;
  const auto l = autoBins(even, 0, scratch);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->bins, 10);
  EXPECT_DOUBLE_EQ(l->lo, 0);
  EXPECT_DOUBLE_EQ(l->width, 99.9);

  // A narrow core with far outliers would need thousands of bins: the cap is 200.
  std::vector<double> spiky = normal(100000, 0, 1, 3);
  spiky.push_back(1e6);
  spiky.push_back(-1e6);
  const auto c = autoBins(spiky, 0, scratch);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->bins, kMaxAutoBins);
  EXPECT_DOUBLE_EQ(c->width, 2e6 / kMaxAutoBins);

  // An IQR of 0 with a few other values: Sturges' count, 1 + ceil(log2 n).
  std::vector<double> flat(1000, 7.0);
  flat[0] = 6;
  flat[1] = 9;
  const auto s = autoBins(flat, 0, scratch);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->bins, 11);

  // All alike, or a single value: one bin around it.
  for (const std::vector<double>& same : {std::vector<double>(50, 2.5), std::vector<double>{0.0}}) {
    const auto one = autoBins(same, 0, scratch);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->bins, 1);
    EXPECT_EQ(binOf(*one, same[0]), 0);
    EXPECT_LT(one->lo, same[0]);
  }
  EXPECT_FALSE(autoBins(std::vector<double>{NAN, INFINITY}, 0, scratch));
}

// Periods that are whole samples: with the grid spacing given, the width is a whole number of
// samples and every grid value sits inside a bin, so no bin between two used values is empty
// by aliasing; without it, most narrow bins would be empty.
TEST(Histogram, ResolutionKeepsQuantisedValuesFromAliasing) {
  std::vector<double> scratch;
  const double delta = 1e-6;
  std::mt19937 rng(7);
  std::binomial_distribution<int> jitter(8, 0.5);
  std::vector<double> v(20000);
  for (double& x : v) x = (1000 + jitter(rng)) * delta;  // 1000 .. 1008 samples

  const auto l = autoBins(v, delta, scratch);
  ASSERT_TRUE(l);
  const double perBin = l->width / delta;
  EXPECT_NEAR(perBin, std::round(perBin), 1e-9);
  EXPECT_GE(std::round(perBin), 1);
  Histogram h;
  fillHistogram(v, {}, *l, h);
  EXPECT_EQ(h.total(), static_cast<int64_t>(v.size()));
  EXPECT_EQ(h.outside, 0);
  // Every bin from the first to the last used one holds values.
  for (int k = 0; k < l->bins; ++k) EXPECT_GT(h.counts[static_cast<size_t>(k)], 0) << k;
  // Grid values lie at least a third of a spacing from every edge.
  for (int k = 0; k <= l->bins; ++k) {
    const double e = l->edge(k) / delta;
    EXPECT_GT(std::fabs(e - std::round(e)), 0.3) << k;
  }

  // The cap holds with a resolution as well: 0 .. 100000 samples.
  std::vector<double> wide = {0, 100000 * delta, 500 * delta};
  const auto w = autoBins(wide, delta, scratch);
  ASSERT_TRUE(w);
  EXPECT_LE(w->bins, kMaxAutoBins);
  EXPECT_NEAR(w->width / delta, std::round(w->width / delta), 1e-6);
  EXPECT_EQ(binOf(*w, 100000 * delta), w->bins - 1);
}

// Every finite value is counted once, in the bin whose edges hold it (found by a plain scan of
// the edges), and the flagged ones are counted apart; the extremes land in the outer bins.
TEST(Histogram, EveryValueInTheBinOfItsEdges) {
  std::vector<double> scratch;
  std::vector<double> v = normal(50000, 1e-3, 1e-5, 11);
  v.push_back(NAN);
  v.push_back(INFINITY);
  std::vector<uint8_t> flags(v.size());
  for (size_t i = 0; i < v.size(); ++i) flags[i] = v[i] > 1.02e-3 ? 1 : 0;
  for (int typed : {0, 1, 7, 1000}) {
    SCOPED_TRACE(typed);
    const auto l = typed == 0 ? autoBins(v, 0, scratch) : fixedBins(v, typed, 0);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->bins, typed ? typed : l->bins);
    Histogram h;
    fillHistogram(v, flags, *l, h);
    EXPECT_EQ(h.notFinite, 2);
    EXPECT_EQ(h.outside, 0);
    EXPECT_EQ(h.total(), static_cast<int64_t>(v.size()) - 2);
    std::vector<int64_t> counts(static_cast<size_t>(l->bins)), flagged(counts.size());
    for (size_t i = 0; i < v.size(); ++i) {
      if (!std::isfinite(v[i])) continue;
      int k = 0;
      while (k + 1 < l->bins && v[i] >= l->edge(k + 1)) ++k;
      ++counts[static_cast<size_t>(k)];
      if (flags[i]) ++flagged[static_cast<size_t>(k)];
    }
    EXPECT_EQ(h.counts, counts);
    EXPECT_EQ(h.flagged, flagged);
    const double lo = *std::min_element(v.begin(), v.begin() + 50000);
    const double hi = *std::max_element(v.begin(), v.begin() + 50000);
    EXPECT_EQ(binOf(*l, lo), 0);
    EXPECT_EQ(binOf(*l, hi), l->bins - 1);
  }
  EXPECT_FALSE(fixedBins(v, 0, 0));
  EXPECT_FALSE(fixedBins(v, kMaxTypedBins + 1, 0));
}

TEST(Histogram, ValuesOutsideAZoomedLayoutAreCountedApart) {
  const std::vector<double> v = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  const BinLayout zoom{2, 1, 4};  // 2 .. 6
  Histogram h;
  fillHistogram(v, {}, zoom, h);
  EXPECT_EQ(h.counts, (std::vector<int64_t>{1, 1, 1, 2}));  // 6 sits on the upper edge
  EXPECT_EQ(h.outside, 5);
  EXPECT_EQ(binOf(zoom, 1.999), -1);
  EXPECT_EQ(binOf(zoom, 6.001), -1);
  EXPECT_EQ(binOf(zoom, NAN), -1);
}

}  // namespace
}  // namespace pm::display
