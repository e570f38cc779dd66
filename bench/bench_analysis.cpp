// SPDX-License-Identifier: GPL-3.0-or-later
// File analysis of a 4-channel, 5,000,000-sample encoder-like wave set, against one streaming
// pass (sum) over the same samples. Reports the ratio analysis / baseline. The instrument
// analysis runs on the same samples as 16-bit codes (levels from the code histogram), on the
// whole record and on a short one, where the histogram's fixed cost shows. The statistics are
// measured alone over a full cycle table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>

#include "core/cycle_scan.h"
#include "core/drivers.h"
#include "core/model.h"

namespace {

using namespace pm::core;

constexpr int32_t kPoints = 5'000'000;

Model& encoderModel() {
  static Model* m = [] {
    auto* model = new Model();
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.03f);
    // ~2,000 cycles per channel: period 2500 samples, A/B in quadrature, Z once per 4 cycles.
    const double period = 2500.0;
    for (int32_t i = 0; i < kPoints; ++i) {
      const double ph = std::fmod(i / period, 1.0);
      const double phB = std::fmod(i / period + 0.25, 1.0);
      const double phZ = std::fmod(i / (4 * period), 1.0);
      model->ChWave(0)[i] = (ph < 0.5 ? 0.0f : 5.0f) + noise(rng);
      model->ChWave(1)[i] = (phB < 0.5 ? 0.0f : 5.0f) + noise(rng);
      model->ChWave(2)[i] = (phZ < 0.5 ? 0.0f : 5.0f) + noise(rng);
      model->ChWave(3)[i] = (i > kPoints / 10 && i < kPoints - kPoints / 10 ? 5.0f : 0.0f) +
                            noise(rng);
      for (int c = 0; c < 4; ++c)  // 16-bit codes at 2 V/div
        model->ChRaw(c)[i] = static_cast<int16_t>(std::lround(model->ChWave(c)[i] * 4096.0f));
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

double streamingSum(const Model& m) {
  double total = 0;
  for (int ch = 0; ch < 4; ++ch) {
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

void BM_StreamingSum(benchmark::State& state) {
  Model& m = encoderModel();
  for (auto _ : state) benchmark::DoNotOptimize(streamingSum(m));
  state.SetBytesProcessed(state.iterations() * int64_t{4} * kPoints * 4);
}

void BM_FileAnalysis(benchmark::State& state) {
  Model& m = encoderModel();
  Settings s;
  s.ch[3].InputSignal = "Gate";
  s.MaxCycles = "500000";
  NullOutput out;
  DriverContext ctx{"FILE", true};
  for (auto _ : state) RunAnalysis(Driver::FileAnalysis, m, s, ctx, out);
  state.SetBytesProcessed(state.iterations() * int64_t{4} * kPoints * 4);
  const double base = secondsOf([&] { benchmark::DoNotOptimize(streamingSum(m)); }, 5);
  const double ana = secondsOf([&] { RunAnalysis(Driver::FileAnalysis, m, s, ctx, out); }, 3);
  state.counters["ratio_to_sum"] = ana / base;
  state.counters["cycles_ch1"] = m.ChResult[0][kTime].TotalCount;
}

void BM_InstrumentAnalysis(benchmark::State& state) {
  Model& m = encoderModel();
  const int32_t points = static_cast<int32_t>(state.range(0));
  m.WavePoints = m.setup.Points = points;
  Settings s;
  s.ch[3].InputSignal = "Gate";
  s.MaxCycles = "500000";
  NullOutput out;
  DriverContext ctx{"DSO", true};
  for (auto _ : state) RunAnalysis(Driver::AnalysisCommon, m, s, ctx, out);
  state.SetItemsProcessed(state.iterations() * int64_t{4} * points);
  state.counters["cycles_ch1"] = m.ChResult[0][kTime].TotalCount;
  m.WavePoints = m.setup.Points = kPoints;
}

// The statistics alone over a full table of 500,000 cycles, for a sample-count type (Period)
// and a float32 type (Duty).
void BM_Statistics(benchmark::State& state) {
  static Model* m = [] {
    auto* model = new Model();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> period(2400, 2600);
    for (int32_t k = 0; k < kMaxPeriods; ++k) {
      CycleRecord& r = model->CycleData(0, k);
      r.PeriodLen = period(rng);
      r.Duty = 5000.0 / r.PeriodLen * 25;
    }
    model->setup.Delta = 1e-7f;
    return model;
  }();
  const ChannelParams p{state.range(0) ? SignalType::Duty : SignalType::Period, 1.0f, kMaxPeriods};
  for (auto _ : state) {
    ComputeStatistics(*m, 0, kMaxPeriods, p);
    benchmark::DoNotOptimize(m->ChResult[0][resultKind(p.type)].SigmaValue);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kMaxPeriods});
}

BENCHMARK(BM_StreamingSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileAnalysis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstrumentAnalysis)->Arg(kPoints)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statistics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
