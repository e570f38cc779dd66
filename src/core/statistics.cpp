// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cmath>

#include "core/cycle_scan.h"
#include "core/number_text.h"

namespace pm::core {
namespace {

// Running mean and sum of squared deviations (Welford), in double whatever the type of x: no
// sum grows with the cycle count, so neither a float32 sum nor the difference of two large
// sums of squares can lose the spread.
struct RunningMoments {
  double mean = 0;
  double m2 = 0;
  int64_t k = 0;
  void add(double x) {
    ++k;
    const double before = mean;
    mean += (x - before) / static_cast<double>(k);
    m2 += (x - before) * (x - mean);
  }
  // Population standard deviation over the k values added.
  double sigma() const { return k > 0 ? std::sqrt(m2 / static_cast<double>(k)) : 0.0; }
};

// Sample-count types: extremes as whole samples.
struct SampleStats {
  RunningMoments moments;
  int32_t max = 0, min = 99'999'999;
  void add(double x) {
    moments.add(x);
    const auto xi = static_cast<int32_t>(roundHalfEven(x));
    if (xi > max) max = xi;
    if (xi < min) min = xi;
  }
};

// Float32 types: the values and extremes stay float32; the moments are double.
struct FloatStats {
  RunningMoments moments;
  float max, min;
  FloatStats(float maxStart, float minStart) : max(maxStart), min(minStart) {}
  void add(float x) {
    moments.add(x);
    if (x > max) max = x;
    if (x < min) min = x;
  }
};

// The standard deviation of values within [lo, hi] is at most (hi - lo) / 2; rounding in the
// last place must not carry it past that in the stored units.
double boundedSigma(double sigma, double lo, double hi) {
  if (!(hi >= lo)) return sigma;
  return std::min(sigma, (hi - lo) / 2.0);
}

float cycleValue(const CycleRecord& r, SignalType t, float vrate) {
  switch (t) {
    case SignalType::Duty: return static_cast<float>(r.Duty);
    case SignalType::Ample: return static_cast<float>(static_cast<double>(vrate) * r.Ample);
    case SignalType::Freq: return static_cast<float>(r.Freq);
    case SignalType::Rms: return static_cast<float>(static_cast<double>(vrate) * r.Rms);
    case SignalType::Max: return static_cast<float>(static_cast<double>(vrate) * r.MaxV);
    case SignalType::Min: return static_cast<float>(static_cast<double>(vrate) * r.MinV);
    default: return 0.0f;
  }
}

}  // namespace

void ComputeStatistics(Model& m, int ch, int32_t n, const ChannelParams& params) {
  for (int kind = 0; kind < 2; ++kind) {
    m.ChResult[ch][kind].NgCount = 0;
    m.ChResult[ch][kind].NgCompanion = 0;
    m.ChResult[ch][kind].NoCycle = (n == 0);
  }
  if (n == 0) return;
  const SignalType t = params.type;
  const int kind = resultKind(t);
  if (kind >= 0) {
    ChannelResult& r = m.ChResult[ch][kind];
    const double delta = m.setup.Delta;
    if (t == SignalType::PulseWidthPercent || t == SignalType::PulseWidth ||
        t == SignalType::Period) {
      SampleStats s;
      const bool pw = t != SignalType::Period;
      for (int32_t k = 0; k < n; ++k) {
        const CycleRecord& c = m.CycleData(ch, k);
        s.add(pw ? c.PulseWidth : c.PeriodLen);
      }
      const double mean = s.moments.mean;
      const double minSeconds = delta * s.min, maxSeconds = delta * s.max;
      r.MeanValue = delta * mean;
      r.SigmaValue = boundedSigma(s.moments.sigma() * delta, minSeconds, maxSeconds);
      if (t == SignalType::PulseWidthPercent) {
        r.MaxValue = s.max / mean * 100.0;
        r.MinValue = s.min / mean * 100.0;
      } else {
        r.MaxValue = maxSeconds;
        r.MinValue = minSeconds;
      }
    } else {
      float maxStart = 0.0f, minStart = 1e30f;
      if (t == SignalType::Duty) minStart = 100.0f;
      if (t == SignalType::Max || t == SignalType::Min) maxStart = -1e30f;
      FloatStats s(maxStart, minStart);
      for (int32_t k = 0; k < n; ++k) s.add(cycleValue(m.CycleData(ch, k), t, params.vrate));
      r.MeanValue = static_cast<float>(s.moments.mean);
      r.SigmaValue = boundedSigma(s.moments.sigma(), s.min, s.max);
      r.MaxValue = s.max;
      r.MinValue = s.min;
    }
  }
  for (int k = 0; k < kKinds; ++k) {
    m.ChResult[ch][k].CycleCount = n;
    m.ChResult[ch][k].TotalCount = n;
  }
}

}  // namespace pm::core
