// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cycle_scan.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/cycle_scan_samples.h"
#include "core/edge_recorder.h"
#include "core/edge_scan.h"
#include "core/number_text.h"
#include "core/run_parts.h"
#include "core/sample_access.h"

namespace pm::core {
namespace {

// Reader of the cycle scan: every loop reads through the accessor, except the settle loop that
// follows a band traversal, which reads the stored samples.
// (The analysis samples come from SmoothedSamples, a stretch at a time: the values of
// SampleReader::get.)
struct ScanReader {
  SmoothedSamples smooth;
  const SampleReader& rd = smooth.reader();
  float main(int32_t i) const { return smooth.get(i); }
  const float* mainRun(int32_t i, int32_t& count) const { return smooth.run(i, count); }
  float traverse(int32_t i) const { return smooth.get(i); }
  float settleSmooth(int32_t i) const { return smooth.get(i); }
  float settleRaw(int32_t i) const { return rd.raw(i); }
  const float* settleRun(bool smoothed, int32_t i, int32_t& count) const {
    return smoothed ? smooth.run(i, count) : smooth.rawRun(i, count);
  }
};

// Reader of the edge recount: only the main loop smooths.
struct RecountReader {
  SmoothedSamples smooth;
  const SampleReader& rd = smooth.reader();
  float main(int32_t i) const { return smooth.get(i); }
  const float* mainRun(int32_t i, int32_t& count) const { return smooth.run(i, count); }
  float traverse(int32_t i) const { return rd.raw(i); }
  float settleSmooth(int32_t i) const { return rd.raw(i); }
  float settleRaw(int32_t i) const { return rd.raw(i); }
  const float* settleRun(bool, int32_t i, int32_t& count) const {
    return smooth.rawRun(i, count);
  }
};

// Measures cycle e0 .. e2 (middle edge e1) into rec.
void measureCycle(CycleRecord& rec, const SampleReader& rd, int32_t e0, int32_t e1, int32_t e2,
                  float delta) {
  const int32_t len = e2 - e0;
  rec.PeriodLen = len;
  rec.Duty = static_cast<double>((e1 - e0) * 100) / len;
  float mx = -1e30f, mn = 1e30f;
  double sumSq = 0;
  for (int32_t k = e0; k <= e2; ++k) {
    const float v = rd.raw(k);
    if (v > mx) mx = v;
    if (v < mn) mn = v;
    if (k < e2) sumSq += static_cast<double>(v) * v;
  }
  rec.MaxV = mx;
  rec.MinV = mn;
  rec.Ample = rec.MaxV - rec.MinV;
  rec.MidEdge = e1;
  rec.Freq = 1.0 / (static_cast<double>(delta) * rec.PeriodLen);
  rec.Rms = std::sqrt(sumSq / len);
}

struct CycleSink {
  Model& m;
  int ch;
  const SampleReader& rd;
  bool pulseWidth;
  int32_t maxCycles;
  float delta;
  EdgeRecorder* recorder;  // keeps every edge at its threshold crossing
  CycleSpan* spans;        // the cycles to measure once the scan ends
  int32_t e[3] = {0, 0, 0};
  int edges = 0;
  int32_t n = 0;
  int32_t queued = 0;

  void resetCycle() {
    edges = 0;
    recorder->rejectJump();
  }
  bool stop() {
    recorder->stopped();
    return false;
  }
  bool edge(int32_t x) {
    recorder->edge(x);
    e[edges++] = x;
    if (edges == 2 && pulseWidth) {
      m.CycleData(ch, n).PulseWidth = e[1] - e[0];
      m.CycleData(ch, n).PulseEdge = e[1];
      if (++n >= maxCycles) return stop();
    } else if (edges == 3) {
      if (e[2] == e[0]) e[2] = e[0] + 1;
      spans[queued++] = {n, e[0], e[1], e[2]};
      edges = 1;
      e[0] = e[2];
      if (!pulseWidth && ++n >= maxCycles) return stop();
    }
    return true;
  }

  // Measures the cycles found, in parts on the pool when they cover many samples. Each cycle
  // has a record of its own and is measured as a whole by one part, so the values are those of
  // measuring it the moment it was found.
  void measure(int32_t samples) {
    constexpr int32_t kParallelFrom = 200'000;
    const int parts =
        samples < kParallelFrom ? 1 : std::max(std::min<int32_t>(usableCores(), queued), 1);
    auto run = [&](int k) {
      const int32_t a = static_cast<int32_t>(static_cast<int64_t>(queued) * k / parts);
      const int32_t b = static_cast<int32_t>(static_cast<int64_t>(queued) * (k + 1) / parts);
      for (int32_t q = a; q < b; ++q) {
        const CycleSpan& c = spans[q];
        measureCycle(m.CycleData(ch, c.record), rd, c.e0, c.e1, c.e2, delta);
      }
    };
    if (parts <= 1) {
      run(0);
      return;
    }
    runParts(parts, run);
  }
};

struct RecountSink {
  int32_t maxCycles;
  int edges = 0;
  int32_t t = 0;
  void resetCycle() { edges = 0; }
  bool edge(int32_t) {
    ++edges;
    if (edges == 2) {
      if (++t >= maxCycles) return false;
    } else if (edges == 3) {
      ++t;
      edges = 1;
    }
    return true;
  }
};

// The hysteresis band: `hysteresis` percent of the distance from the threshold to the nearer
// level on either side of the threshold, so that the band lies between the two levels wherever
// the threshold is put (above the middle the nearer level is the upper one). More than 100
// percent is taken as 100.
EdgeBand bandOf(const ChannelResult& r, float hysteresis) {
  EdgeBand b;
  b.center = r.CenterLevel;
  const float toUpper = r.TopLevel - r.CenterLevel;
  const float toLower = r.CenterLevel - r.BaseLevel;
  const float nearer = toLower < toUpper ? toLower : toUpper;
  b.half = std::clamp(nearer * hysteresis / 100.0f, 0.0f, std::max(nearer, 0.0f));
  b.lower = std::max(b.center - b.half, r.BaseLevel);
  b.upper = std::min(b.center + b.half, r.TopLevel);
  return b;
}

// A threshold on or outside one of the levels separates nothing: no sample of the signal lies
// beyond it, and noise would cross it at random.
bool separates(const ChannelResult& r) {
  return r.BaseLevel < r.CenterLevel && r.CenterLevel < r.TopLevel;
}

}  // namespace

void AnalyseChannel(Model& m, int ch, float hysteresis, int32_t s0, int32_t n, bool rejectEnable,
                    const ChannelParams& params) {
  m.ZeroChannelStatistics(ch);
  WaveSetup& su = m.setup;
  const bool outside =
      su.RejectStart > n - 1 || su.RejectStart < 1 || su.RejectEnd > n - 1 || su.RejectEnd < 1;
  if (outside && su.RejectRangeSet) su.RejectRangeSet = false;
  RejectRange reject{rejectEnable && su.RejectRangeSet, su.RejectStart, su.RejectEnd};

  const int32_t maxCycles = std::min(params.maxCycles, kMaxPeriods);
  ScanReader reader{SmoothedSamples(std::as_const(m).ChWave(ch), m.WavePoints, su.SmoothCount)};
  EdgeRecorder recorder(m.ChEdges(ch), reader.rd, m.ChResult[ch][0].CenterLevel, s0, n,
                        reject.start, reject.end);
  CycleSink sink{m,         ch,        reader.rd, isPulseWidthType(params.type),
                 maxCycles, su.Delta, &recorder, m.CycleSpans(ch)};
  if (n > 0 && separates(m.ChResult[ch][0]))
    walkEdges(reader, sink, bandOf(m.ChResult[ch][0], hysteresis), s0, n, su.SmoothCount / 2,
              reject);
  recorder.finish();
  sink.measure(n);
  ComputeStatistics(m, ch, sink.n, params);
}

void RecountTotal(Model& m, int ch, float hysteresis, bool rejectEnable, int32_t maxCycles) {
  const WaveSetup& su = m.setup;
  const ChannelResult& w = m.window();
  RejectRange reject;
  reject.active = rejectEnable && su.RejectRangeSet;
  reject.start = toInt32(static_cast<double>(su.CursorPos1) * su.Points / 10.0 + 1).value_or(0);
  reject.end = toInt32(static_cast<double>(su.CursorPos2) * su.Points / 10.0 - 1).value_or(0);
  RecountReader reader{SmoothedSamples(std::as_const(m).ChWave(ch), m.WavePoints, su.SmoothCount)};
  RecountSink sink{std::min(maxCycles, kMaxPeriods)};
  const int32_t n = w.WinEnd - w.WinStart + 1;
  if (n > 0 && separates(m.ChResult[ch][0]))
    walkEdges(reader, sink, bandOf(m.ChResult[ch][0], hysteresis), w.WinStart, n,
              su.SmoothCount / 2, reject);
  for (int kind = 0; kind < 3; ++kind) m.ChResult[ch][kind].TotalCount = sink.t;
}

int32_t GetMaxPeriod(const Model& m) {
  int32_t best = 1;
  for (int ch = 0; ch < kChannels; ++ch)
    for (int kind = 0; kind < 3; ++kind) best = std::max(best, m.ChResult[ch][kind].TotalCount);
  return best;
}

}  // namespace pm::core
