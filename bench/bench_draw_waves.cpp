// SPDX-License-Identifier: GPL-3.0-or-later
// DrawWaves of 4 channels x 5,000,000 instrument codes into the waveform windows (offscreen
// platform), against four streaming passes over the same samples measured in the same run
// (target: within 4x), and the redraw after a zoom or display-type change including the
// repaint of the window (target: under 50 ms).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/settings.h"
#include "shell/main_state.h"
#include "ui/waveform_all.h"
#include "ui/waveform_commands.h"
#include "ui/waveform_each.h"

namespace {

constexpr int32_t kSamples = 5'000'000;

// Four encoder-like pulse trains (period 2000 samples, shifted per channel) with noise.
struct Rig {
  std::unique_ptr<pm::core::Model> model = std::make_unique<pm::core::Model>();
  pm::shell::MainState state;
  pm::core::Settings settings;
  pm::ui::WaveFormAll all;
  pm::ui::WaveForm each;
  pm::ui::WaveformCommands commands{*model, state, all, each};
  pm::display::ZoomControls zoom{"10", "0"};

  Rig() {
    pm::core::WaveSetup& s = model->setup;
    s.ChannelCount = 4;
    s.Points = kSamples;
    s.TimePerDiv = 0.05f;
    s.Delta = 1e-7f;
    s.TrigSource = "CH1";
    for (int c = 0; c < 4; ++c) {
      s.VoltPerDiv[c] = 2;
      s.ChDisplay[c] = "ON";
      std::mt19937 rng(static_cast<unsigned>(c + 1));
      std::normal_distribution<float> noise(0.0f, 300.0f);
      int16_t* raw = model->ChRaw(c);
      for (int32_t i = 0; i < kSamples; ++i) {
        const float level = ((i + 500 * c) / 1000) % 2 ? 16000.0f : -16000.0f;
        raw[i] = static_cast<int16_t>(std::lround(level + noise(rng)));
      }
    }
    model->WavePoints = kSamples;
    state.WavesLoaded = true;
    state.InputKind = "DSO";
    commands.DrawWaves(settings, {0, kSamples, s.TimePerDiv});
    QApplication::processEvents();
  }
};

// Made on first use, destroyed before the application object.
std::unique_ptr<Rig> theRig;
Rig& rig() {
  if (!theRig) theRig = std::make_unique<Rig>();
  return *theRig;
}

using Codes8 = int16_t __attribute__((vector_size(16)));
int32_t streamingPass(const int16_t* c, size_t n) {
  Codes8 mx = Codes8{} + int16_t{-32768};
  Codes8 mn = Codes8{} + int16_t{32767};
  const size_t whole = n / 8 * 8;
  for (size_t i = 0; i < whole; i += 8) {
    Codes8 v;
    std::memcpy(&v, c + i, sizeof v);
    mx = v > mx ? v : mx;
    mn = v < mn ? v : mn;
  }
  int32_t r = 0;
  for (int l = 0; l < 8; ++l) r += mx[l] - mn[l];
  for (size_t i = whole; i < n; ++i) r += c[i];
  return r;
}

void FourStreamingPasses(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state)
    for (int ch = 0; ch < 4; ++ch)
      benchmark::DoNotOptimize(streamingPass(r.model->ChRaw(ch), kSamples));
  state.SetItemsProcessed(state.iterations() * 4 * int64_t{kSamples});
}

// The whole record: the large plot and the source strip of four channels.
void DrawWavesAll(benchmark::State& state) {
  Rig& r = rig();
  r.commands.DispType_Click(1, r.settings, r.zoom);
  for (auto _ : state) r.commands.DrawWaves(r.settings, {0, kSamples, 0.05f});
  state.SetItemsProcessed(state.iterations() * 4 * int64_t{kSamples});
}

// The whole record in the four frames of the per-channel window.
void DrawWavesEach(benchmark::State& state) {
  Rig& r = rig();
  r.commands.DispType_Click(2, r.settings, r.zoom);
  for (auto _ : state) r.commands.DrawWaves(r.settings, {0, kSamples, 0.05f});
  state.SetItemsProcessed(state.iterations() * 4 * int64_t{kSamples});
  r.commands.DispType_Click(1, r.settings, r.zoom);
}

// "Expand" x10 around the middle and "Source", each redrawn and repainted.
void ExpandRedraw(benchmark::State& state) {
  Rig& r = rig();
  r.commands.DispType_Click(1, r.settings, r.zoom);
  for (auto _ : state) {
    r.commands.Expand_Click(r.settings, r.zoom);
    QApplication::processEvents();
  }
}

void SourceRedraw(benchmark::State& state) {
  Rig& r = rig();
  r.commands.DispType_Click(1, r.settings, r.zoom);
  for (auto _ : state) {
    r.commands.XReset_Click(r.settings);
    QApplication::processEvents();
  }
}

// "On" <-> "Each" on the whole record: one change per iteration, redrawn and repainted.
void DisplayTypeChange(benchmark::State& state) {
  Rig& r = rig();
  r.commands.XReset_Click(r.settings);
  int type = 1;
  for (auto _ : state) {
    type = type == 1 ? 2 : 1;
    r.commands.DispType_Click(type, r.settings, r.zoom);
    QApplication::processEvents();
  }
  r.commands.DispType_Click(1, r.settings, r.zoom);
}

BENCHMARK(FourStreamingPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawWavesAll)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawWavesEach)->Unit(benchmark::kMillisecond);
BENCHMARK(ExpandRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(SourceRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(DisplayTypeChange)->Unit(benchmark::kMillisecond);

// Console output plus the time per iteration of every benchmark, for the ratios: the median
// of the repetitions when --benchmark_repetitions asks for several, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        seconds[name] = r.GetAdjustedRealTime() * unitSeconds(r.time_unit);
        medians.insert(name);
      } else if (r.run_type == Run::RT_Iteration && !medians.count(name)) {
        seconds[name] = r.GetAdjustedRealTime() * unitSeconds(r.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static double unitSeconds(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kNanosecond: return 1e-9;
      case benchmark::kMicrosecond: return 1e-6;
      case benchmark::kMillisecond: return 1e-3;
      default: return 1;
    }
  }
  std::map<std::string, double> seconds;
  std::set<std::string> medians;
};

void printRatio(const RatioReporter& rep, const char* what, const char* base, const char* text,
                double target) {
  const auto a = rep.seconds.find(what);
  const auto b = rep.seconds.find(base);
  if (a == rep.seconds.end() || b == rep.seconds.end() || b->second <= 0) return;
  const double ratio = a->second / b->second;
  std::printf("%s: %.2fx %s (target within %.0fx)%s\n", text, ratio, base, target,
              ratio <= target ? "" : "  ** over target **");
}

void printTime(const RatioReporter& rep, const char* what, const char* text, double targetMs) {
  const auto a = rep.seconds.find(what);
  const auto b = rep.seconds.find("FourStreamingPasses");
  if (a == rep.seconds.end()) return;
  const double ms = a->second * 1e3;
  std::printf("%s: %.1f ms", text, ms);
  if (b != rep.seconds.end() && b->second > 0)
    std::printf(", %.2fx FourStreamingPasses", a->second / b->second);
  std::printf(" (target under %.0f ms)%s\n", targetMs, ms < targetMs ? "" : "  ** over target **");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatio(reporter, "DrawWavesAll", "FourStreamingPasses",
             "DrawWaves, 4 channels x 5000000 codes, large plot and source strip", 4.0);
  printRatio(reporter, "DrawWavesEach", "FourStreamingPasses",
             "DrawWaves, 4 channels x 5000000 codes, per-channel window", 4.0);
  printTime(reporter, "ExpandRedraw", "Expand x10 redrawn and repainted", 50);
  printTime(reporter, "SourceRedraw", "Source redrawn and repainted", 50);
  printTime(reporter, "DisplayTypeChange", "Display type On/Each redrawn and repainted", 50);
  theRig.reset();
  benchmark::Shutdown();
  return 0;
}
