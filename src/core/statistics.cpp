#include <cmath>

#include "core/cycle_scan.h"
#include "core/number_text.h"

namespace pm::core {
namespace {

// Sample-count types: sums in double, extremes as whole samples.
struct SampleStats {
  double sum = 0, sumSq = 0;
  int32_t max = 0, min = 99'999'999;
  void add(double x) {
    sum += x;
    sumSq += x * x;
    const auto xi = static_cast<int32_t>(roundHalfEven(x));
    if (xi > max) max = xi;
    if (xi < min) min = xi;
  }
};

// Float32 types: every sum rounded to float32 after each addition.
struct FloatStats {
  float sum = 0, sumSq = 0;
  float max, min;
  FloatStats(float maxStart, float minStart) : max(maxStart), min(minStart) {}
  void add(float x) {
    sum = sum + x;
    sumSq = sumSq + x * x;
    if (x > max) max = x;
    if (x < min) min = x;
  }
};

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
      const double mean = s.sum / n;
      const double sigma = std::sqrt(std::fabs(s.sumSq / n - mean * mean));
      r.MeanValue = delta * mean;
      r.SigmaValue = sigma * delta;
      if (t == SignalType::PulseWidthPercent) {
        r.MaxValue = s.max / mean * 100.0;
        r.MinValue = s.min / mean * 100.0;
      } else {
        r.MaxValue = delta * s.max;
        r.MinValue = delta * s.min;
      }
    } else {
      float maxStart = 0.0f, minStart = 1e30f;
      if (t == SignalType::Duty) minStart = 100.0f;
      if (t == SignalType::Max || t == SignalType::Min) maxStart = -1e30f;
      FloatStats s(maxStart, minStart);
      for (int32_t k = 0; k < n; ++k) s.add(cycleValue(m.CycleData(ch, k), t, params.vrate));
      const float mean = static_cast<float>(static_cast<double>(s.sum) / n);
      const double sigma = std::sqrt(std::fabs(static_cast<double>(s.sumSq) / n -
                                               static_cast<double>(mean) * mean));
      r.MeanValue = mean;
      r.SigmaValue = sigma;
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
