// SPDX-License-Identifier: GPL-3.0-or-later
// Result grids: memory of a 500,005-row detail grid empty and with 15,000 cycle rows written,
// the time to fill and copy it, prefixed value texts, the result display and one appended
// test-results line. Heap figures are malloc's in-use bytes before and after.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/number_text.h"
#include "core/settings.h"
#include "results/grid_layout.h"
#include "results/result_display.h"
#include "results/test_results.h"
#include "results/value_format.h"

namespace {

using namespace pm;

// Measures the result grids and the test-results file with made-up data, so no analysis runs. The
// formatting, memory and copy benchmarks draw on one table of pseudo-random values; the display
// and append benchmarks share one model with fixed statistics. Memory is the difference between
// two readings of this function, taken around building and filling a grid that is still alive at
// the second.
size_t heapInUse() { return mallinfo2().uordblks; }

std::vector<float> sampleValues() {
  // The fixed seed gives the same values on every run. They span about 1e-9 to 1e8, so the
  // formatter meets many magnitudes.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> mant(1.0f, 10.0f);
  std::uniform_int_distribution<int> expo(-9, 7);
  std::vector<float> v(4096);
  for (float& x : v) x = mant(rng) * std::pow(10.0f, static_cast<float>(expo(rng)));
  return v;
}

void BM_FormatPrefixed(benchmark::State& state) {
  const std::vector<float> v = sampleValues();
  size_t i = 0;
  for (auto _ : state) {
    // The table holds 4096 values, a power of two, so the mask wraps the index without a division:
    // 4096 & 4095 is 0.
    benchmark::DoNotOptimize(results::FormatPrefixed(v[i++ & 4095]));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FormatPrefixed);

// Fills the detail grid the way the cycle listing does: numbers, headers, 4 value columns.
void fillDetail(results::Grid& g, int32_t cycles, const std::vector<float>& v) {
  // Cycle rows start at row 5 and are numbered from 1 in column 0. Four values go to each row, so
  // cycle 1024 starts the table again: 1024 * 4 & 4095 = 0.
  for (int32_t c = 0; c < cycles; ++c) {
    results::SetCell(g, 5 + c, 0, core::generalText(static_cast<int64_t>(c + 1)));
    for (int ch = 0; ch < 4; ++ch)
      results::SetCell(g, 5 + c, ch + 1, results::FormatPrefixed(v[(c * 4 + ch) & 4095]));
  }
}

void BM_DetailGridMemory(benchmark::State& state) {
  const int32_t cycles = static_cast<int32_t>(state.range(0));
  const std::vector<float> v = sampleValues();
  size_t bytes = 0;
  for (auto _ : state) {
    // Read after the value table exists and before the grid does, so only the grid and its texts
    // count. The grid is freed at the end of each iteration, which keeps the next reading free of
    // it.
    const size_t before = heapInUse();
    auto g = results::makeDetailGrid();
    results::GridBases b;
    results::LayoutDetailGrid(*g, b, 500000, true);
    fillDetail(*g, cycles, v);
    bytes = heapInUse() - before;
    benchmark::DoNotOptimize(g.get());
  }
  state.counters["heap_bytes"] = static_cast<double>(bytes);
  // The run with no cycles reports 0 here instead of dividing by zero.
  state.counters["bytes_per_row"] = cycles ? static_cast<double>(bytes) / cycles : 0.0;
}
BENCHMARK(BM_DetailGridMemory)->Arg(0)->Arg(15000)->Unit(benchmark::kMillisecond);

void BM_DetailGridCopyAll(benchmark::State& state) {
  const std::vector<float> v = sampleValues();
  auto g = results::makeDetailGrid();
  results::GridBases b;
  results::LayoutDetailGrid(*g, b, 15000, true);
  fillDetail(*g, 15000, v);
  // The grid is filled once outside the loop, leaving only the building of the text to be timed.
  for (auto _ : state) benchmark::DoNotOptimize(g->rangeText(0, 0, g->rows() - 1, 4));
}
BENCHMARK(BM_DetailGridCopyAll)->Unit(benchmark::kMillisecond);

core::Model& model() {
  // Built on first use and kept until the process ends; later callers get the same object.
  static core::Model* m = [] {
    auto* mm = new core::Model();
    mm->setup.ChannelCount = 4;
    mm->setup.Points = 5000000;
    for (int ch = 0; ch < 4; ++ch) {
      mm->setup.ChDisplay[ch] = "ON";
      core::ChannelResult& r = mm->ChResult[ch][core::kTime];
      r.MinValue = 0.0012345;
      r.MaxValue = 0.0015;
      r.MeanValue = 0.00125;
      r.SigmaValue = 5e-8;
      r.TotalCount = 2000;
    }
    return mm;
  }();
  return *m;
}

void BM_Disp_Result(benchmark::State& state) {
  auto g = results::makeResultGrid();
  core::Settings s;
  results::GridBases b;
  results::LayoutResultGrid(*g, b, s);
  for (auto _ : state) benchmark::DoNotOptimize(results::Disp_Result(*g, model(), s));
}
BENCHMARK(BM_Disp_Result);

void BM_SaveTestResultsAppend(benchmark::State& state) {
  // mkdtemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/pm_bench_XXXXXX";
  if (!::mkdtemp(tmpl)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  // The file is unlinked before rmdir at the end, because rmdir removes only an empty folder.
  const std::string path = std::string(tmpl) + "/ResultData.csv";
  core::Settings s;
  for (auto _ : state) {
    if (!results::SaveTestResults(path, model(), s).ok) state.SkipWithError("save failed");
  }
  ::unlink(path.c_str());
  ::rmdir(tmpl);
}
BENCHMARK(BM_SaveTestResultsAppend);

}  // namespace

BENCHMARK_MAIN();
