// SPDX-License-Identifier: GPL-3.0-or-later
// Recording an analysis in the station's SQLite file: one record of a 4-channel analysis
// without its cycles (target: at most 2 ms), and with the per-cycle values of a record of
// 500,000 cycles per channel kept.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>

#include "core/drivers.h"
#include "core/model.h"
#include "core/settings.h"
#include "records/record_store.h"
#include "shell/recorder.h"

namespace {

using namespace pm;

// Synthesises square waves, has the file-analysis driver turn them into results, then times
// storing those results in a fresh SQLite file. The benchmarks differ in record length and in
// whether the per-cycle values are kept. Analysis and opening the store happen before the timed
// loop, so an iteration is one record call. This output type discards the status texts the driver
// reports.
struct NullOutput : core::AnalysisOutput {
  void status(const std::string&) override {}
};

// A 4-channel square-wave set of `points` samples with `period` samples per cycle, analysed by
// the file-analysis driver.
core::Model& analysedModel(int32_t points, double period, int32_t maxCycles) {
  // The key is the sample count alone: a later call with the same points gets the first model,
  // whatever period or maxCycles it passes. The two 100,000-point benchmarks pass equal values and
  // so share one analysis.
  static std::map<int32_t, core::Model*> models;
  core::Model*& m = models[points];
  if (m) return *m;
  m = new core::Model();
  for (int32_t i = 0; i < points; ++i)
    for (int ch = 0; ch < 4; ++ch) {
      // Each channel leads the one before by a quarter cycle: with period 100, channel 1 at i = 25
      // has phase 0.25 + 0.25 = 0.5 and is already high.
      const double ph = std::fmod(i / period + ch * 0.25, 1.0);
      m->ChWave(ch)[i] = ph < 0.5 ? 0.0f : 5.0f;
    }
  m->WavePoints = points;
  core::WaveSetup& s = m->setup;
  s.Points = points;
  s.Delta = 1e-7f;
  s.ChannelCount = 4;
  s.SmoothCount = 1;
  for (int c = 0; c < 4; ++c) {
    s.ChDisplay[c] = "ON";
    s.VoltPerDiv[c] = 2.0f;
  }
  core::Settings settings;
  settings.MaxCycles = std::to_string(maxCycles);
  settings.SmoothingNo = "1";
  NullOutput out;
  core::RunAnalysis(core::Driver::FileAnalysis, *m, settings, {"FILE", true}, out);
  return *m;
}

void record(benchmark::State& state, core::Model& m, int32_t maxCycles, bool keep) {
  // Declared before the store, so the store is destroyed first and the folder is removed after it.
  QTemporaryDir dir;
  records::RecordStore::Options o;
  o.path = dir.filePath(QStringLiteral("r.sqlite")).toStdString();
  o.station = "bench";
  o.keepCycles = keep;
  std::string error;
  auto store = records::RecordStore::open(o, &error);
  if (!store) {
    state.SkipWithError(error.c_str());
    return;
  }
  core::Settings s;
  s.MaxCycles = std::to_string(maxCycles);
  shell::RecordContext ctx;
  ctx.reason = shell::RecordReason::Acquisition;
  ctx.inputKind = "FILE";
  for (auto _ : state) {
    const std::string e = store->record(m, s, ctx);
    if (!e.empty()) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError(e.c_str());
      break;
    }
  }
  state.counters["cycles/ch"] = m.ChResult[0][core::kTime].CycleCount;
}

void RecordWithoutCycles(benchmark::State& state) {
  record(state, analysedModel(100'000, 100.0, 1000), 1000, false);
}
void RecordKeepingCycles(benchmark::State& state) {
  record(state, analysedModel(100'000, 100.0, 1000), 1000, true);
}
void RecordKeepingHalfAMillionCycles(benchmark::State& state) {
  // 5,000,000 samples at 10 per cycle make about 500,000 cycles, so maxCycles has to be that high.
  record(state, analysedModel(5'000'000, 10.0, 500'000), 500'000, true);
}

BENCHMARK(RecordWithoutCycles)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(RecordKeepingCycles)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(RecordKeepingHalfAMillionCycles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // QCoreApplication keeps references to its argc and argv, so these are static; the real
  // arguments go to the benchmark library alone.
  static int qtArgc = 1;
  static char name[] = "bench_records";
  static char* qtArgv[] = {name, nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
