// SPDX-License-Identifier: GPL-3.0-or-later
// DispDetailData of 15,000 cycles on four channels, the detail grid's largest listing.
#include <benchmark/benchmark.h>

#include "core/model.h"
#include "results/grid_layout.h"
#include "results/log_detail.h"

namespace {

using namespace pm;

// Times only the listing: the model's periods and the grid's layout are prepared once per call,
// before the loop, and each iteration writes the same values again.
void BM_DispDetailData15000x4(benchmark::State& state) {
  static core::Model m;
  core::Settings s;
  m.setup.ChannelCount = 4;
  m.setup.Delta = 1e-7f;
  for (int ch = 0; ch < 4; ++ch) {
    m.setup.ChDisplay[ch] = "ON";
    m.ChResult[ch][core::kTime].TotalCount = 15000;
    // Periods run from 2400 to 2599: k = 1 on channel 0 gives 7919 % 200 = 119, so 2519.
    for (int32_t k = 0; k < 15000; ++k) m.CycleData(ch, k).PeriodLen = 2400 + (k * 7919 + ch) % 200;
  }
  results::GridBases bases;
  auto grid = results::makeDetailGrid();
  results::LayoutDetailGrid(*grid, bases, 15000, true);
  for (auto _ : state) {
    results::DispDetailData(*grid, bases, 15000, m, s);
    // With cycle rows starting at row 5, cycle 15,000 is in row 15004.
    benchmark::DoNotOptimize(grid->text(15004, 4));
  }
  state.SetItemsProcessed(state.iterations() * 60000);
}
BENCHMARK(BM_DispDetailData15000x4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
