// SPDX-License-Identifier: GPL-3.0-or-later
// The statistics of a channel against a plain double-precision two-pass computation over the
// same per-cycle values, on tables of cycles that break a running sum of squares: constant
// values, alternating values, long tables and large offsets with a small spread.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "core/cycle_scan.h"
#include "core_fixture.h"

namespace pm::core {
namespace {

using testing::sharedModel;

constexpr int kCh = 2;
constexpr float kDelta = 1e-6f;

bool sampleType(SignalType t) {
  return t == SignalType::Period || t == SignalType::PulseWidth ||
         t == SignalType::PulseWidthPercent;
}

// The value that enters the statistics for cycle record r, formed as the program forms it:
// whole samples for the sample-count types, float32 for the others.
double valueOf(const CycleRecord& r, SignalType t, float vrate) {
  const double v = vrate;
  switch (t) {
    case SignalType::Period: return r.PeriodLen;
    case SignalType::PulseWidth:
    case SignalType::PulseWidthPercent: return r.PulseWidth;
    case SignalType::Duty: return static_cast<float>(r.Duty);
    case SignalType::Ample: return static_cast<float>(v * r.Ample);
    case SignalType::Freq: return static_cast<float>(r.Freq);
    case SignalType::Rms: return static_cast<float>(v * r.Rms);
    case SignalType::Max: return static_cast<float>(v * r.MaxV);
    case SignalType::Min: return static_cast<float>(v * r.MinV);
    default: return 0;
  }
}

// Writes the raw per-cycle quantity x into the field the type reads.
void store(CycleRecord& r, SignalType t, double x) {
  switch (t) {
    case SignalType::Period: r.PeriodLen = x; break;
    case SignalType::PulseWidth:
    case SignalType::PulseWidthPercent: r.PulseWidth = x; break;
    case SignalType::Duty: r.Duty = x; break;
    case SignalType::Ample: r.Ample = x; break;
    case SignalType::Freq: r.Freq = x; break;
    case SignalType::Rms: r.Rms = x; break;
    case SignalType::Max: r.MaxV = x; break;
    case SignalType::Min: r.MinV = x; break;
    default: break;
  }
}

struct Reference {
  double mean = 0, sigma = 0, min = 0, max = 0;
};

Reference twoPass(const std::vector<double>& xs) {
  Reference ref;
  double sum = 0;
  ref.min = ref.max = xs.front();
  for (double x : xs) {
    sum += x;
    ref.min = std::min(ref.min, x);
    ref.max = std::max(ref.max, x);
  }
  ref.mean = sum / static_cast<double>(xs.size());
  double sq = 0;
  for (double x : xs) sq += (x - ref.mean) * (x - ref.mean);
  ref.sigma = std::sqrt(sq / static_cast<double>(xs.size()));
  return ref;
}

struct StatsCase {
  const char* name;
  SignalType type;
  int32_t n;
  std::function<double(int32_t, std::mt19937&)> x;  // raw quantity of cycle k
  float vrate = 1.0f;
};

void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

class StatisticsOracle : public ::testing::TestWithParam<StatsCase> {};

TEST_P(StatisticsOracle, AgreesWithATwoPassComputation) {
  const StatsCase& c = GetParam();
  Model& m = sharedModel();
  m.setup.Delta = kDelta;
  std::mt19937 rng(20240611);
  std::vector<double> xs;
  xs.reserve(static_cast<size_t>(c.n));
  for (int32_t k = 0; k < c.n; ++k) {
    CycleRecord& r = m.CycleData(kCh, k);
    r = CycleRecord{};
    store(r, c.type, c.x(k, rng));
    xs.push_back(valueOf(r, c.type, c.vrate));
  }
  ComputeStatistics(m, kCh, c.n, ChannelParams{c.type, c.vrate, kMaxPeriods});
  const ChannelResult& r = m.ChResult[kCh][resultKind(c.type)];
  const Reference ref = twoPass(xs);

  double mean = r.MeanValue, sigma = r.SigmaValue, lo = r.MinValue, hi = r.MaxValue;
  const double delta = kDelta;
  if (sampleType(c.type)) {
    EXPECT_NEAR(mean, delta * ref.mean, 1e-12 * std::fabs(delta * ref.mean));
    EXPECT_NEAR(sigma, delta * ref.sigma, 1e-9 * delta * ref.sigma);
    if (c.type == SignalType::PulseWidthPercent) {
      EXPECT_NEAR(hi, ref.max / ref.mean * 100, 1e-9);
      EXPECT_NEAR(lo, ref.min / ref.mean * 100, 1e-9);
      lo = delta * ref.min;
      hi = delta * ref.max;
    } else {
      EXPECT_EQ(hi, delta * ref.max);
      EXPECT_EQ(lo, delta * ref.min);
    }
  } else {
    // The stored mean is the float32 of the double mean: at most one float step from the
    // reference's, none when the reference lies well inside a step.
    const float refMean = static_cast<float>(ref.mean);
    EXPECT_LE(std::fabs(static_cast<float>(mean) - refMean),
              std::nextafter(std::fabs(refMean), std::numeric_limits<float>::infinity()) -
                  std::fabs(refMean))
        << "mean " << mean << " reference " << ref.mean;
    EXPECT_NEAR(sigma, ref.sigma, 1e-9 * ref.sigma + 1e-12 * std::fabs(ref.mean));
    EXPECT_EQ(hi, ref.max);
    EXPECT_EQ(lo, ref.min);
  }
  if (ref.sigma == 0) {
    EXPECT_EQ(sigma, 0.0) << "identical values";
  }
  EXPECT_GE(sigma, 0.0);
  EXPECT_LE(sigma, (hi - lo) / 2) << "sigma beyond half the range";
  for (int kind = 0; kind < kKinds; ++kind) {
    EXPECT_EQ(m.ChResult[kCh][kind].CycleCount, c.n);
    EXPECT_EQ(m.ChResult[kCh][kind].TotalCount, c.n);
  }
}

double uniform(std::mt19937& rng, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(rng);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, StatisticsOracle,
    ::testing::Values(
        // Constant values: the spread is exactly zero.
        StatsCase{"ConstantFreq50kHz", SignalType::Freq, 1000,
                  [](int32_t, std::mt19937&) { return 50000.0; }},
        StatsCase{"ConstantRms", SignalType::Rms, 1000,
                  [](int32_t, std::mt19937&) { return 1.2345678; }},
        StatsCase{"ConstantAmpleVRate10", SignalType::Ample, 777,
                  [](int32_t, std::mt19937&) { return 0.4321; }, 10.0f},
        StatsCase{"ConstantPeriod", SignalType::Period, 1000,
                  [](int32_t, std::mt19937&) { return 4'999'999.0; }},
        // 50 kHz +- 1 mHz: below the float32 step at 50 kHz, so the float32 values are equal.
        StatsCase{"Freq50kHzPlusMinus1mHz", SignalType::Freq, 1000,
                  [](int32_t k, std::mt19937&) { return 50000.0 + (k % 2 ? 1e-3 : -1e-3); }},
        // Alternating values: sigma is exactly half the range.
        StatsCase{"AlternatingDuty", SignalType::Duty, 1001,
                  [](int32_t k, std::mt19937&) { return k % 2 ? 60.0 : 40.0; }},
        StatsCase{"AlternatingMaxNegative", SignalType::Max, 1000,
                  [](int32_t k, std::mt19937&) { return k % 2 ? -1.5 : -2.5; }},
        StatsCase{"AlternatingPulseWidthPercent", SignalType::PulseWidthPercent, 1000,
                  [](int32_t k, std::mt19937&) { return k % 2 ? 51.0 : 49.0; }},
        // Large offsets with a small spread.
        StatsCase{"Freq50kHzSmallSpread", SignalType::Freq, 100000,
                  [](int32_t, std::mt19937& g) { return uniform(g, 49999.9, 50000.1); }},
        StatsCase{"PeriodLargeOffset", SignalType::Period, 100000,
                  [](int32_t k, std::mt19937&) { return 4'999'998.0 + k % 3; }},
        StatsCase{"MinNearMinus5V", SignalType::Min, 100000,
                  [](int32_t, std::mt19937& g) { return uniform(g, -5.001, -4.999); }},
        // 500,000 cycles: a float32 running sum would drift.
        StatsCase{"Duty500k", SignalType::Duty, 500000,
                  [](int32_t, std::mt19937& g) { return uniform(g, 40, 60); }},
        StatsCase{"Rms500k", SignalType::Rms, 500000,
                  [](int32_t, std::mt19937& g) { return uniform(g, 3.3, 3.4); }},
        StatsCase{"PulseWidth500k", SignalType::PulseWidth, 500000,
                  [](int32_t, std::mt19937& g) {
                    return std::floor(uniform(g, 95, 106));
                  }}),
    [](const ::testing::TestParamInfo<StatsCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace pm::core
