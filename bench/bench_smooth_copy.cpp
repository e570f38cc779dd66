// SPDX-License-Identifier: GPL-3.0-or-later
// SmoothCopy with n = 3 over 5,000,000 samples against a plain copy of the same table, both
// measured in the same run; prints the ratio (target: within 3x).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "sources/dso_decode.h"

namespace {

// Two benchmarks per sample type, float and int16_t, work on one pair of tables built on first use
// and kept for the whole run. Their timings pass through a reporter that files them by benchmark
// name, and after the runs main looks up each pair by name to form the ratio.
constexpr int32_t kSamples = 5'000'000;

template <class T>
struct Tables {
  std::vector<T> from = std::vector<T>(kSamples);
  std::vector<T> to = std::vector<T>(kSamples, T{1});  // touched, so no page faults are timed
  Tables() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-20000, 20000);
    // For float the divisor 4096 turns -20000 .. 20000 into about -4.88 .. 4.88; int16_t keeps the
    // integers, which fit its range.
    for (auto& v : from) v = static_cast<T>(d(rng)) / (std::is_same_v<T, float> ? 4096 : 1);
  }
};

template <class T>
Tables<T>& tables() {
  // Built by the first call, which the benchmarks make ahead of their loops, so filling the tables
  // is not timed.
  static Tables<T> t;
  return t;
}

template <class T>
void PlainCopy(benchmark::State& state) {
  auto& t = tables<T>();
  for (auto _ : state) {
    std::memcpy(t.to.data(), t.from.data(), sizeof(T) * kSamples);
    // Makes the compiler treat the written table as read, so the copy cannot be dropped as dead.
    benchmark::ClobberMemory();
  }
  // 64-bit on purpose: at 20,000,000 bytes per float iteration, a 32-bit total would overflow at
  // 108 iterations.
  state.SetBytesProcessed(state.iterations() * int64_t{kSamples} * int64_t{sizeof(T)});
}

template <class T>
void Smooth3(benchmark::State& state) {
  auto& t = tables<T>();
  for (auto _ : state) {
    pm::sources::SmoothCopy(t.from.data(), 0, kSamples - 1, 3, t.to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kSamples} * int64_t{sizeof(T)});
}

// main finds the results by these names, so a change here must be made there too.
BENCHMARK(PlainCopy<float>)->Name("PlainCopy/volts")->Unit(benchmark::kMillisecond);
BENCHMARK(Smooth3<float>)->Name("SmoothCopy3/volts")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainCopy<int16_t>)->Name("PlainCopy/codes")->Unit(benchmark::kMillisecond);
BENCHMARK(Smooth3<int16_t>)->Name("SmoothCopy3/codes")->Unit(benchmark::kMillisecond);

// Console output plus the mean time per iteration of every run, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* kind : {"volts", "codes"}) {
    const auto plain = reporter.times.find(std::string("PlainCopy/") + kind);
    const auto smooth = reporter.times.find(std::string("SmoothCopy3/") + kind);
    // A command-line filter can leave out either half of a pair; then no ratio is printed.
    if (plain == reporter.times.end() || smooth == reporter.times.end() || plain->second <= 0)
      continue;
    const double ratio = smooth->second / plain->second;
    // Missing the target only marks the line; the exit code stays 0.
    std::printf("SmoothCopy n=3 over %d %s: %.2fx a plain copy (target within 3x)%s\n", kSamples,
                kind, ratio, ratio <= 3.0 ? "" : "  ** over target **");
  }
  benchmark::Shutdown();
  return 0;
}
