// SPDX-License-Identifier: GPL-3.0-or-later
// The min-max reduction of a trace over 5,000,000 samples against one streaming pass over the
// same samples (their largest and smallest value, a 16-byte register at a time), both measured
// in the same run; prints the ratios (target: within 4x). Codes with the widest and with the
// portable block scan, float samples against a float pass, the exact trace of a 4799-sample
// view, and the eight reductions of a four-channel drawing (large plot and source strip, whole
// record each) against four streaming passes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "display/trace_reduction.h"

namespace {

constexpr int32_t kSamples = 5'000'000;

// An encoder-like pulse train (period 2000 samples) with noise, as instrument codes.
std::vector<int16_t> makeCodes(unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> noise(0.0f, 300.0f);
  std::vector<int16_t> c(kSamples);
  for (int32_t i = 0; i < kSamples; ++i) {
    const float level = (i / 1000) % 2 ? 16000.0f : -16000.0f;
    c[i] = static_cast<int16_t>(std::lround(level + noise(rng)));
  }
  return c;
}

const std::vector<int16_t>& codes(int ch = 0) {
  static const std::vector<int16_t> c[4] = {makeCodes(1), makeCodes(2), makeCodes(3),
                                            makeCodes(4)};
  return c[ch];
}

const std::vector<float>& volts() {
  static const std::vector<float> v = [] {
    std::vector<float> out(kSamples);
    const auto& c = codes();
    for (int32_t i = 0; i < kSamples; ++i) out[i] = static_cast<float>(c[i]) / 8192.0f * 0.5f;
    return out;
  }();
  return v;
}

// One read of every sample: lane-wise largest and smallest code.
using Codes8 = int16_t __attribute__((vector_size(16)));
int32_t streamingPass(const std::vector<int16_t>& c) {
  Codes8 mx = Codes8{} + int16_t{-32768};
  Codes8 mn = Codes8{} + int16_t{32767};
  const size_t whole = c.size() / 8 * 8;
  for (size_t i = 0; i < whole; i += 8) {
    Codes8 v;
    std::memcpy(&v, c.data() + i, sizeof v);
    mx = v > mx ? v : mx;
    mn = v < mn ? v : mn;
  }
  int32_t r = 0;
  for (int l = 0; l < 8; ++l) r += mx[l] - mn[l];
  for (size_t i = whole; i < c.size(); ++i) r += c[i];
  return r;
}

using Volts4 = float __attribute__((vector_size(16)));
float streamingPass(const std::vector<float>& c) {
  Volts4 mx = Volts4{} - 1e30f;
  Volts4 mn = Volts4{} + 1e30f;
  const size_t whole = c.size() / 4 * 4;
  for (size_t i = 0; i < whole; i += 4) {
    Volts4 v;
    std::memcpy(&v, c.data() + i, sizeof v);
    mx = v > mx ? v : mx;
    mn = v < mn ? v : mn;
  }
  float r = 0;
  for (int l = 0; l < 4; ++l) r += mx[l] - mn[l];
  for (size_t i = whole; i < c.size(); ++i) r += c[i];
  return r;
}

void StreamingPassVolts(benchmark::State& state) {
  const auto& v = volts();
  for (auto _ : state) benchmark::DoNotOptimize(streamingPass(v));
  state.SetItemsProcessed(state.iterations() * int64_t{kSamples});
}

void StreamingPass(benchmark::State& state) {
  const auto& c = codes();
  for (auto _ : state) benchmark::DoNotOptimize(streamingPass(c));
  state.SetItemsProcessed(state.iterations() * int64_t{kSamples});
}

void Reduction(benchmark::State& state) {
  const auto& c = codes();
  std::vector<pm::display::TracePoint> out;
  for (auto _ : state) {
    pm::display::PlotTracePoints(std::span<const int16_t>(c), 0, kSamples, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(out.size());
  state.SetItemsProcessed(state.iterations() * int64_t{kSamples});
}

void ReductionPortable(benchmark::State& state) {
  const auto& c = codes();
  std::vector<pm::display::TracePoint> out;
  for (auto _ : state) {
    pm::display::PlotTracePoints(std::span<const int16_t>(c), 0, kSamples, out,
                                 pm::display::BlockScan::Portable);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSamples});
}

void ReductionVolts(benchmark::State& state) {
  const auto& v = volts();
  std::vector<pm::display::TracePoint> out;
  for (auto _ : state) {
    pm::display::PlotTracePoints(std::span<const float>(v), 0, kSamples, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kSamples});
}

void ExactView(benchmark::State& state) {
  const auto& c = codes();
  std::vector<pm::display::TracePoint> out;
  for (auto _ : state) {
    pm::display::PlotTracePoints(std::span<const int16_t>(c), 1000, 1000 + 4799, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["points"] = static_cast<double>(out.size());
}

void FourStreamingPasses(benchmark::State& state) {
  for (int ch = 0; ch < 4; ++ch) codes(ch);
  for (auto _ : state)
    for (int ch = 0; ch < 4; ++ch) benchmark::DoNotOptimize(streamingPass(codes(ch)));
  state.SetItemsProcessed(state.iterations() * 4 * int64_t{kSamples});
}

// The large plot (0 .. N) and the source strip (0 .. N - 1) of four channels.
void FourChannelsPlotAndStrip(benchmark::State& state) {
  std::vector<pm::display::TracePoint> out;
  for (int ch = 0; ch < 4; ++ch) codes(ch);
  for (auto _ : state)
    for (int ch = 0; ch < 4; ++ch) {
      const std::span<const int16_t> s(codes(ch));
      pm::display::PlotTracePoints(s, 0, kSamples, out);
      benchmark::DoNotOptimize(out.data());
      pm::display::PlotTracePoints(s, 0, kSamples - 1, out);
      benchmark::DoNotOptimize(out.data());
    }
  state.SetItemsProcessed(state.iterations() * 4 * int64_t{kSamples});
}

BENCHMARK(StreamingPass)->Unit(benchmark::kMillisecond);
BENCHMARK(Reduction)->Unit(benchmark::kMillisecond);
BENCHMARK(ReductionPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(StreamingPassVolts)->Unit(benchmark::kMillisecond);
BENCHMARK(ReductionVolts)->Unit(benchmark::kMillisecond);
BENCHMARK(ExactView)->Unit(benchmark::kMicrosecond);
BENCHMARK(FourStreamingPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(FourChannelsPlotAndStrip)->Unit(benchmark::kMillisecond);

// Console output plus the time per iteration of every benchmark, for the ratios: the median
// of the repetitions when --benchmark_repetitions asks for several, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        times[name] = r.GetAdjustedRealTime();
        medians.insert(name);
      } else if (r.run_type == Run::RT_Iteration && !medians.count(name)) {
        times[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

void printRatio(const RatioReporter& rep, const char* what, const char* base, const char* text,
                double target) {
  const auto a = rep.times.find(what);
  const auto b = rep.times.find(base);
  if (a == rep.times.end() || b == rep.times.end() || b->second <= 0) return;
  const double ratio = a->second / b->second;
  std::printf("%s: %.2fx %s (target within %.0fx)%s\n", text, ratio, base, target,
              ratio <= target ? "" : "  ** over target **");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatio(reporter, "Reduction", "StreamingPass",
             "Min-max reduction of 5000000 codes", 4.0);
  printRatio(reporter, "ReductionPortable", "StreamingPass",
             "Min-max reduction of 5000000 codes, portable 16-byte scan", 4.0);
  printRatio(reporter, "ReductionVolts", "StreamingPassVolts",
             "Min-max reduction of 5000000 volts", 4.0);
  printRatio(reporter, "FourChannelsPlotAndStrip", "FourStreamingPasses",
             "4 channels x (plot + strip) of 5000000 codes", 4.0);
  benchmark::Shutdown();
  return 0;
}
