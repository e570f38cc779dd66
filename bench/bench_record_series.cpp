// SPDX-License-Identifier: GPL-3.0-or-later
// What recording costs a series: 100 acquisitions of 100,000 points from dso-sim through the
// main window, with no record, with the record of each analysis, and with "Keep cycles" (the
// per-cycle values of every channel stored too). Budget: a record adds at most 2 ms per
// acquisition, and keeping the cycles costs the series at most 5 % of its rate. The three are
// measured alike and interleaved. Runs on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise; dso-sim listens on PM_TEST_NET.97 (127.0.0.97 by default).
// The series rates move with the machine's load by more than the budget; the time spent inside
// the record call itself (it runs on the window's thread, in the acquisition's path) is printed
// too, against the time of one acquisition without a record.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/recorder.h"
#include "support/window_series.h"
#include "ui/main_form.h"
#include "ui/record_service.h"

namespace {

using namespace pm;

constexpr int kSeries = 100;
const char* const kLabels[] = {"no record", "record", "record keeping cycles"};

std::unique_ptr<bench::WindowSeries> gSeries;

// The store behind the window, timed: real time spent in its record calls, per mode.
class TimedRecorder : public shell::Recorder {
 public:
  shell::Recorder* inner = nullptr;
  std::map<int, std::vector<double>> msPerRecord;  // per mode, one entry per series run
  int mode = 0;
  double spentMs = 0;
  int64_t calls = 0;

  std::string record(const core::Model& m, const core::Settings& s,
                     const shell::RecordContext& ctx) override {
    const auto t0 = std::chrono::steady_clock::now();
    std::string e = inner->record(m, s, ctx);
    const auto spent = std::chrono::steady_clock::now() - t0;
    spentMs += std::chrono::duration<double, std::milli>(spent).count();
    ++calls;
    return e;
  }
  void finishRun() {
    if (calls > 0) msPerRecord[mode].push_back(spentMs / static_cast<double>(calls));
    spentMs = 0;
    calls = 0;
  }
};
TimedRecorder gTimed;

void BM_SeriesOf100x100000Points(benchmark::State& state) {
  if (!gSeries) gSeries = std::make_unique<bench::WindowSeries>(97, kSeries);
  bench::WindowSeries& b = *gSeries;
  if (!b.ready) {
    state.SkipWithError("dso-sim did not start");
    return;
  }
  const int mode = static_cast<int>(state.range(0));
  ui::RecordSettings rs;
  rs.station = "bench";
  rs.keepCycles = mode == 2;
  if (const std::string error = b.form->setRecordSettings(rs); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (mode == 0) {
    b.form->state().recorder = nullptr;
  } else {
    gTimed.inner = b.form->state().recorder;
    gTimed.mode = mode;
    b.form->state().recorder = &gTimed;
  }
  int64_t done = 0;
  for (auto _ : state) {
    b.form->WFStartCommand_Click();
    done += kSeries;
  }
  if (mode != 0) {
    gTimed.finishRun();
    b.form->state().recorder = gTimed.inner;
  }
  state.counters["acquisitions/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.SetLabel(kLabels[mode]);
}
// Rounds of the three modes, each round in an order turned by one against the round before,
// so that no mode always runs first or last in its round.
constexpr int kRounds = 9;
void rounds(benchmark::internal::Benchmark* b) {
  for (int round = 0; round < kRounds; ++round)
    for (int k = 0; k < 3; ++k) b->Arg((round + k) % 3);
}
BENCHMARK(BM_SeriesOf100x100000Points)->Apply(rounds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);


}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SeriesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  gSeries.reset();
  const double none = bench::median(reporter.rates[kLabels[0]]);
  const double plain = bench::median(reporter.rates[kLabels[1]]);
  const double keep = bench::median(reporter.rates[kLabels[2]]);
  if (none > 0 && plain > 0 && keep > 0) {
    const double addedMs = 1000.0 / plain - 1000.0 / none;
    std::printf("Series of %d x 100000 points: %.1f acquisitions/s without a record, %.1f with the "
                "record (%+.2f ms per acquisition, budget at most 2 ms)%s, %.1f keeping cycles "
                "(%.1f %% of the rate without a record, budget at least 95 %%)%s\n",
                kSeries, none, plain, addedMs, addedMs <= 2 ? "" : "  ** over budget **", keep,
                100 * keep / none, keep >= 0.95 * none ? "" : "  ** under budget **");
    // Each round's runs follow one another: the ratio within a round leaves out how the
    // machine's load drifts between rounds.
    const std::vector<double>& n = reporter.rates[kLabels[0]];
    const std::vector<double>& k = reporter.rates[kLabels[2]];
    std::vector<double> paired;
    for (size_t i = 0; i < n.size() && i < k.size(); ++i)
      if (n[i] > 0) paired.push_back(k[i] / n[i]);
    const double pairedKeep = bench::median(paired);
    std::printf("Keeping cycles, round by round: %.1f %% of the same round's rate without a "
                "record (median of %zu rounds, budget at least 95 %%)%s\n",
                100 * pairedKeep, paired.size(), pairedKeep >= 0.95 ? "" : "  ** under budget **");
    // The program's own processor time does not move with dso-sim or the machine's load.
    const double c0 = bench::median(reporter.cpu[kLabels[0]]);
    const double c1 = bench::median(reporter.cpu[kLabels[1]]);
    const double c2 = bench::median(reporter.cpu[kLabels[2]]);
    if (c0 > 0)
      std::printf("The program's own time per series: %.0f ms without a record, %.0f ms with it "
                  "(%+.2f ms per acquisition), %.0f ms keeping cycles (%+.1f %%)\n",
                  c0, c1, (c1 - c0) / kSeries, c2, 100 * (c2 - c0) / c0);
    const double in1 = bench::median(gTimed.msPerRecord[1]);
    const double in2 = bench::median(gTimed.msPerRecord[2]);
    const double acquisitionMs = 1000.0 / none;
    std::printf("Inside the record call: %.3f ms per acquisition (budget at most 2 ms), %.3f ms "
                "keeping cycles (%.1f %% of an acquisition without a record, %.2f ms; budget at "
                "most 5 %%)\n",
                in1, in2, 100 * in2 / acquisitionMs, acquisitionMs);
  }
  benchmark::Shutdown();
  return 0;
}
