// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder measures of a 5,000,000-sample record of A, B and Z (125,000 A cycles) against one
// streaming pass (sum) over the three channels; reports the ratio measures / pass. The measures
// read the edge lists the cycle scans left; the scans (which place every edge at its threshold
// crossing) are timed apart, per channel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

#include "core/cycle_scan.h"
#include "core/drivers.h"
#include "core/encoder_measures.h"
#include "core/model.h"

namespace {

using namespace pm::core;

constexpr int32_t kPoints = 5'000'000;
constexpr double kPeriod = 40.0;  // samples per A cycle

// A level between 0 and 5 V with ramps 4 samples wide around the edges of a square wave of
// `period` samples that is high from `from` to `to` (fractions of the period).
float level(double i, double period, double from, double to) {
  const double ph = std::fmod(i / period, 1.0) * period;
  const double ramp = 4.0;
  auto edge = [&](double at) { return std::clamp((ph - at) / ramp + 0.5, 0.0, 1.0); };
  return static_cast<float>(5.0 * (edge(from * period) - edge(to * period)));
}

Model& encoderModel() {
  static Model* m = [] {
    auto* model = new Model();
    std::mt19937 rng(11);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (int32_t i = 0; i < kPoints; ++i) {
      const double x = i + 0.37;
      model->ChWave(0)[i] = level(x, kPeriod, 0.1, 0.6) + noise(rng);
      model->ChWave(1)[i] = level(x, kPeriod, 0.35, 0.85) + noise(rng);
      model->ChWave(2)[i] = level(x, 100 * kPeriod, 0.35 / 100, 0.6 / 100) + noise(rng);
      model->ChWave(3)[i] = noise(rng);
    }
    model->WavePoints = kPoints;
    WaveSetup& s = model->setup;
    s.Points = kPoints;
    s.Delta = 1e-7f;
    s.ChannelCount = 4;
    s.SmoothCount = 3;
    for (int c = 0; c < 4; ++c) {
      s.ChDisplay[c] = "ON";
      s.VoltPerDiv[c] = 2.0f;
    }
    return model;
  }();
  return *m;
}

struct NullOutput : AnalysisOutput {
  void status(const std::string&) override {}
};

Settings encoderSettings() {
  Settings s;
  s.MaxCycles = "500000";
  s.Encoder.PPR = "100";
  return s;
}

// The analysis once, so that the edge lists hold the record's edges.
Model& analysedModel() {
  static Model& m = [] () -> Model& {
    Model& model = encoderModel();
    Settings s = encoderSettings();
    NullOutput out;
    RunAnalysis(Driver::FileAnalysis, model, s, {"FILE", true}, out);
    return model;
  }();
  return m;
}

double streamingPass(const Model& m) {
  double total = 0;
  for (int ch = 0; ch < 3; ++ch) {
    const float* w = m.ChWave(ch);
    float s = 0;
    for (int32_t i = 0; i < kPoints; ++i) s += w[i];
    total += s;
  }
  return total;
}

template <class F>
double secondsOf(F&& f, int reps) {
  double best = 1e30;
  for (int r = 0; r < reps; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

EncoderMeasures measure(const Model& m, const EncoderLimits& limits) {
  return MeasureEncoder(m.ChEdges(0), m.ChEdges(1), &m.ChEdges(2), m.setup.Delta, limits);
}

void BM_StreamingPassThreeChannels(benchmark::State& state) {
  Model& m = analysedModel();
  for (auto _ : state) benchmark::DoNotOptimize(streamingPass(m));
  state.SetBytesProcessed(state.iterations() * int64_t{3} * kPoints * 4);
}

void BM_EncoderMeasures(benchmark::State& state) {
  const Model& m = analysedModel();
  const EncoderLimits limits = encoderLimits(encoderSettings().Encoder);
  for (auto _ : state) benchmark::DoNotOptimize(measure(m, limits));
  const double pass = secondsOf([&] { benchmark::DoNotOptimize(streamingPass(m)); }, 5);
  const double enc = secondsOf([&] { benchmark::DoNotOptimize(measure(m, limits)); }, 5);
  state.counters["ratio_to_pass"] = enc / pass;
  const EncoderMeasures e = measure(m, limits);
  state.counters["a_cycles"] = e.phaseDeg.count;
  state.counters["edges"] = m.ChEdges(0).size() + m.ChEdges(1).size() + m.ChEdges(2).size();
  state.counters["ppr_errors"] = e.pprErrors;
}

// One channel's scan, edges and their crossings included, for comparison with the pass.
void BM_CycleScanOneChannel(benchmark::State& state) {
  Model& m = analysedModel();
  ChannelParams p;
  p.maxCycles = 500000;
  for (auto _ : state) AnalyseChannel(m, 0, 10, 0, kPoints, false, p);
  state.SetBytesProcessed(state.iterations() * int64_t{kPoints} * 4);
}

BENCHMARK(BM_StreamingPassThreeChannels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncoderMeasures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CycleScanOneChannel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
