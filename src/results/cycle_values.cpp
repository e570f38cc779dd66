// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/cycle_values.h"

#include <algorithm>
#include <limits>

#include "core/number_text.h"
#include "results/result_display.h"

namespace pm::results {
namespace {

using core::SignalType;

// A double as float32 the way the limit check takes it: beyond the float32 range it is
// infinite, so it lies outside every finite limit.
float toFloat32(double v) {
  // Values beyond the float32 range are caught first because converting them is undefined in C++.
  // 1e39 becomes infinity; a NaN fails both comparisons and is passed on as NaN.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

// Negated so that a NaN, for which both comparisons are false, counts as outside. A value equal to
// a limit is inside.
bool outside(float v, float lower, float upper) { return !(v >= lower && v <= upper); }

// The limit row that applies to a type's value: 0 amplitude, 1 duty, -1 none.
int limitRow(SignalType t) {
  if (t == SignalType::Ample) return core::kAmplitude;
  if (t == SignalType::Duty) return core::kDuty;
  return -1;
}

// Empties a series that is used again; channel, signalName, type and delta are left as they are.
void clearSeries(CycleSeries& s) {
  s.unit.clear();
  s.note.clear();
  s.resolution = 0;
  s.singlePrecision = false;
  s.values.clear();
  s.plotValues.clear();
  s.edges.clear();
  s.outOfLimits.clear();
  s.limits.reset();
  s.mean = s.sigma = s.min = s.max = 0;
}

}  // namespace

const char* cycleUnit(SignalType t) {
  switch (t) {
    case SignalType::PulseWidthPercent:
    case SignalType::Duty: return "%";
    case SignalType::Period:
    case SignalType::PulseWidth: return "s";
    case SignalType::Ample:
    case SignalType::Rms:
    case SignalType::Max:
    case SignalType::Min: return "V";
    case SignalType::Freq: return "Hz";
    default: return "";
  }
}

// Early returns before the values are filled leave the vectors empty and a note with the reason.
// After the values come the statistics, from the same result row, and last the limits.
void collectCycles(const core::Model& m, const core::Settings& s0, int ch, CycleSeries& s) {
  clearSeries(s);
  s.channel = ch;
  if (ch < 0 || ch >= core::kChannels) {
    s.note = kNoteNotShown;
    return;
  }
  const core::ChannelSettings& cs = s0.ch[static_cast<size_t>(ch)];
  s.signalName = cs.SigName;
  s.type = cs.InputSignal;
  s.delta = m.setup.Delta;
  if (!channelShown(m, s0, ch)) {
    s.note = kNoteNotShown;
    return;
  }
  if (s0.isGate(ch)) {
    s.note = kNoteGate;
    return;
  }
  const SignalType t = s0.type(ch);
  const int kind = core::resultKind(t);
  if (kind < 0) {
    s.note = kNoteUnknownType;
    return;
  }
  const core::ChannelResult& r = m.ChResult[static_cast<size_t>(ch)][static_cast<size_t>(kind)];
  const int32_t n = std::clamp(r.CycleCount, int32_t{0}, core::kMaxPeriods);
  s.unit = cycleUnit(t);
  if (n == 0) {
    s.note = kNoteNoCycle;
    return;
  }

  const double delta = m.setup.Delta;
  const bool pulse = core::isPulseWidthType(t);
  const float vrate = static_cast<float>(core::readLenient(cs.VRate));
  double pwMean = 0;
  if (t == SignalType::PulseWidthPercent) {
    double sum = 0;  // summed in cycle order, as the statistics sum it
    for (int32_t k = 0; k < n; ++k) sum += m.CycleData(ch, k).PulseWidth;
    pwMean = sum / n;
  }
  s.values.resize(static_cast<size_t>(n));
  s.plotValues.resize(static_cast<size_t>(n));
  s.edges.resize(static_cast<size_t>(n));
  // The three types computed from sample counts stay double. The others are rounded to float32
  // below, and cycleCsvRows() prints them as such because of this flag.
  s.singlePrecision = !(t == SignalType::PulseWidthPercent || t == SignalType::Period ||
                        t == SignalType::PulseWidth);
  for (int32_t k = 0; k < n; ++k) {
    const core::CycleRecord& c = m.CycleData(ch, k);
    double v = 0;
    switch (t) {
      case SignalType::PulseWidthPercent: v = c.PulseWidth / pwMean * 100.0; break;
      case SignalType::PulseWidth: v = c.PulseWidth * delta; break;
      case SignalType::Period: v = c.PeriodLen * delta; break;
      case SignalType::Duty: v = static_cast<float>(c.Duty); break;
      case SignalType::Ample: v = static_cast<float>(static_cast<double>(vrate) * c.Ample); break;
      case SignalType::Rms: v = static_cast<float>(static_cast<double>(vrate) * c.Rms); break;
      case SignalType::Max: v = static_cast<float>(static_cast<double>(vrate) * c.MaxV); break;
      case SignalType::Min: v = static_cast<float>(static_cast<double>(vrate) * c.MinV); break;
      case SignalType::Freq: v = static_cast<float>(c.Freq); break;
      default: break;
    }
    s.values[static_cast<size_t>(k)] = v;
    s.plotValues[static_cast<size_t>(k)] = toFloat32(v);
    // Types that isPulseWidthType() accepts take PulseEdge as their position, the others MidEdge.
    // timeOf() turns this sample index into seconds.
    s.edges[static_cast<size_t>(k)] = pulse ? c.PulseEdge : c.MidEdge;
  }
  if (t == SignalType::Period || t == SignalType::PulseWidth) s.resolution = delta;
  // The step that one sample makes in percent: widths 40, 50 and 60 have the mean 50 and give 80,
  // 100 and 120, with a step of 2.
  if (t == SignalType::PulseWidthPercent && pwMean > 0) s.resolution = 100.0 / pwMean;

  // Percentages of the mean have the mean 100, and sigma is scaled to match: sigma 2 at mean 50
  // gives 4. The test for 0 avoids a division by zero.
  if (t == SignalType::PulseWidthPercent) {
    s.mean = 100;
    s.sigma = r.MeanValue != 0 ? r.SigmaValue / r.MeanValue * 100.0 : 0;
  } else {
    s.mean = r.MeanValue;
    s.sigma = r.SigmaValue;
  }
  s.min = r.MinValue;
  s.max = r.MaxValue;

  // The limits in force, and the cycles the limit check counts outside them.
  s.outOfLimits.assign(static_cast<size_t>(n), 0);
  const int row = limitRow(t);
  if (row < 0) return;
  const core::ChannelResult& lr = m.ChResult[static_cast<size_t>(ch)][static_cast<size_t>(row)];
  // Two limits of 0 mean that none are set: limits stays empty and the flags stay 0.
  if (lr.LowerLimit == 0 && lr.UpperLimit == 0) return;
  double rate = 1;
  if (row == core::kAmplitude) {
    const std::optional<double> strict = core::readStrict(cs.VRate);
    if (!strict) return;  // the limit check does not run either
    rate = *strict;
    // The amplitude limits are in millivolts and the series is in volts, so 4500 becomes 4.5.
    s.limits = CycleLimits{lr.LowerLimit / 1000.0, lr.UpperLimit / 1000.0};
  } else {
    s.limits = CycleLimits{lr.LowerLimit, lr.UpperLimit};
  }
  for (int32_t k = 0; k < n; ++k) {
    const core::CycleRecord& c = m.CycleData(ch, k);
    // Computed from the record and not from s.values, as another order of scaling and rounding
    // could move a value across a limit. Ample 2.3 at rate 2 is compared as 4600 and lies outside
    // an upper limit of 4500.
    const float v = row == core::kAmplitude ? toFloat32(c.Ample * 1000.0 * rate) : toFloat32(c.Duty);
    s.outOfLimits[static_cast<size_t>(k)] = outside(v, lr.LowerLimit, lr.UpperLimit) ? 1 : 0;
  }
}

void RepetitionLog::clear() {
  for (RepetitionSeries& r : ch_) {
    r.unit.clear();
    r.points.clear();
  }
}

void RepetitionLog::add(int32_t repeat, const core::Model& m, const core::Settings& s0) {
  if (repeat <= 1) clear();
  for (int ch = 0; ch < core::kChannels; ++ch) {
    // A skipped channel gets no point for this repetition, so an index in points need not match
    // the repeat number.
    if (!channelShown(m, s0, ch) || s0.isGate(ch)) continue;
    const SignalType t = s0.type(ch);
    const int kind = core::resultKind(t);
    if (kind < 0) continue;
    const core::ChannelResult& r = m.ChResult[static_cast<size_t>(ch)][static_cast<size_t>(kind)];
    if (r.CycleCount <= 0) continue;
    RepetitionSeries& series = ch_[static_cast<size_t>(ch)];
    const std::string unit = cycleUnit(t);
    if (series.unit != unit) {  // the type changed: earlier points are in another unit
      series.points.clear();
      series.unit = unit;
    }
    const double mean = t == SignalType::PulseWidthPercent ? 100.0 : r.MeanValue;
    series.points.push_back({repeat, mean, r.MinValue, r.MaxValue});
  }
}

void ModelCycleSource::cycles(int ch, CycleSeries& out) const {
  // Before the first analysed() call the whole series is replaced, so nothing from an earlier use
  // remains in it.
  if (!settings_) {
    out = CycleSeries{};
    out.channel = ch;
    out.note = kNoteNotAnalysed;
    return;
  }
  collectCycles(m_, *settings_, ch, out);
}

}  // namespace pm::results
