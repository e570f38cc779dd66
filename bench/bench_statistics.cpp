// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Cycle Statistics", each figure against its budget:
// - histogram and trend of 500,000 cycles redrawn: the window reads the model again (values,
//   limits), lays out the Freedman–Diaconis bins, reduces the trend and paints the whole window
//   into a picture; budget 50 ms;
// - a series of 100 acquisitions of 100,000 points from dso-sim through the main window, with the
//   statistics window closed and open; budget: open at no less than 95 % of the rate closed.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; dso-sim listens on
// PM_TEST_NET.96 (127.0.0.96 by default).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "core/cycle_scan.h"
#include "core/model.h"
#include "results/cycle_values.h"
#include "support/window_series.h"
#include "ui/main_form.h"
#include "ui/statistics_form.h"

namespace {

using namespace pm;

constexpr int32_t kCycles = 500'000;
constexpr int kSeries = 100;

// 500,000 cycles on channel 1: periods of 990 .. 1010 samples, amplitudes around 5 V with a few
// outside the limits 4.9 .. 5.1 V.
void fill(core::Model& m, core::Settings& s, core::SignalType t) {
  m.setup.Delta = 1e-7f;
  m.setup.ChannelCount = 4;
  m.setup.Points = 5'000'000;
  for (int c = 0; c < 4; ++c) m.setup.ChDisplay[static_cast<size_t>(c)] = "ON";
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> period(990, 1010);
  std::normal_distribution<double> volts(5.0, 0.03);
  int32_t edge = 0;
  for (int32_t k = 0; k <= kCycles; ++k) {
    core::CycleRecord& c = m.CycleData(0, k);
    c.PeriodLen = period(rng);
    c.PulseWidth = c.PeriodLen / 2;
    c.Duty = 50;
    c.MaxV = volts(rng);
    c.MinV = 0;
    c.Ample = c.MaxV;
    c.Rms = c.MaxV * 0.7;
    c.Freq = 1e7 / c.PeriodLen;
    c.MidEdge = edge + static_cast<int32_t>(c.PulseWidth);
    c.PulseEdge = c.MidEdge;
    edge += static_cast<int32_t>(c.PeriodLen);
  }
  s.ch[0].InputSignal = std::string(core::kSignalTypeTexts[static_cast<size_t>(t)]);
  core::ComputeStatistics(m, 0, kCycles, core::ChannelParams{t, 1.0f, kCycles});
  m.ChResult[0][core::kAmplitude].LowerLimit = 4900;
  m.ChResult[0][core::kAmplitude].UpperLimit = 5100;
}

void BM_RedrawHistogramAndTrendOf500000Cycles(benchmark::State& state) {
  const auto type = static_cast<core::SignalType>(state.range(0));
  auto model = std::make_unique<core::Model>();
  core::Settings settings;
  fill(*model, settings, type);
  results::RepetitionLog log;
  results::ModelCycleSource source(*model, log);
  source.analysed(settings);
  ui::StatisticsForm form;
  form.setChannelColours({QColor(255, 255, 0), QColor(255, 0, 255), QColor(0, 255, 255), QColor(0, 255, 0)});
  form.setSource(&source);
  form.show();
  QApplication::processEvents();
  QImage picture(form.size() * form.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(form.devicePixelRatioF());
  for (auto _ : state) {
    form.refresh();
    QPainter p(&picture);
    form.render(&p);
  }
  state.counters["cycles"] = form.series().count();
  state.counters["bins"] = form.histogram().layout.bins;
  state.SetLabel(std::string(core::kSignalTypeTexts[static_cast<size_t>(type)]));
}
BENCHMARK(BM_RedrawHistogramAndTrendOf500000Cycles)
    ->Arg(static_cast<int>(core::SignalType::Period))
    ->Arg(static_cast<int>(core::SignalType::Ample))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

std::unique_ptr<bench::WindowSeries> gBench;
bench::WindowSeries& series() {
  if (!gBench) gBench = std::make_unique<bench::WindowSeries>(96, kSeries);
  return *gBench;
}

void BM_SeriesOf100x100000Points(benchmark::State& state) {
  const bool open = state.range(0) != 0;
  bench::WindowSeries& b = series();
  if (!b.ready) {
    state.SkipWithError("dso-sim did not start");
    return;
  }
  if (open) {
    b.form->Statistics_Click();
  } else if (b.form->statisticsForm()) {
    b.form->statisticsForm()->hide();
  }
  QApplication::processEvents();
  int64_t done = 0;
  for (auto _ : state) {
    b.form->WFStartCommand_Click();
    done += kSeries;
  }
  state.counters["acquisitions/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.SetLabel(open ? "statistics window open" : "statistics window closed");
}
// What the open window costs after one acquisition: reading the source and painting.
void BM_RefreshAfterAnAcquisition(benchmark::State& state) {
  bench::WindowSeries& b = series();
  if (!b.ready) {
    state.SkipWithError("dso-sim did not start");
    return;
  }
  b.form->findChild<QCheckBox*>(QStringLiteral("RepeatCheck"))->setChecked(false);
  b.form->WFStartCommand_Click();
  b.form->findChild<QCheckBox*>(QStringLiteral("RepeatCheck"))->setChecked(true);
  b.form->Statistics_Click();
  ui::StatisticsForm& f = *b.form->statisticsForm();
  for (auto _ : state) {
    f.refresh();
    f.repaint();
  }
  state.counters["cycles"] = f.series().count();
}
BENCHMARK(BM_RefreshAfterAnAcquisition)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Closed, open, closed, open, ...: the two are measured alike and interleaved.
BENCHMARK(BM_SeriesOf100x100000Points)->Arg(0)->Arg(1)->Arg(0)->Arg(1)->Arg(0)->Arg(1)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);


}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::SeriesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  gBench.reset();
  for (const auto& [name, run] : reporter.realTime) {
    if (name.rfind("BM_Redraw", 0) != 0) continue;
    const auto& [type, ms] = run;
    std::printf("Histogram and trend of %d %s cycles redrawn in %.1f ms (budget 50 ms)%s\n", kCycles,
                type.c_str(), ms, ms <= 50 ? "" : "  ** over budget **");
  }
  using bench::median;
  const double closed = median(reporter.rates["statistics window closed"]);
  const double open = median(reporter.rates["statistics window open"]);
  const double cpuClosed = median(reporter.cpu["statistics window closed"]);
  const double cpuOpen = median(reporter.cpu["statistics window open"]);
  if (closed > 0 && open > 0)
    std::printf("Series of %d x 100000 points: %.1f acquisitions/s with the statistics window "
                "closed, %.1f open: %.1f %% (budget at least 95 %%)%s; the program's own time "
                "per series %.0f ms closed, %.0f ms open\n",
                kSeries, closed, open, 100 * open / closed, open >= 0.95 * closed ? "" : "  ** under budget **",
                cpuClosed, cpuOpen);
  benchmark::Shutdown();
  return 0;
}
