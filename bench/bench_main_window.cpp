// Main window: start-up to the first shown window (and the resident memory after it), the
// detail grid growing to 500,005 rows on Enter in the maximum-periods box, and the result
// display of a repaint. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QWindow>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ui/main_form.h"

namespace {

std::string scratchFolder() {
  return (std::filesystem::temp_directory_path() / ("pm_bench_ui_" + std::to_string(::getpid()))).string();
}

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::unique_ptr<pm::ui::MainForm> startShown() {
  pm::ui::MainFormOptions o;
  o.dataFolder = scratchFolder();
  o.useResumeFile = false;
  auto w = std::make_unique<pm::ui::MainForm>(o);
  w->show();
  for (int i = 0; i < 1000 && !(w->windowHandle() && w->windowHandle()->isExposed()); ++i)
    QApplication::processEvents();
  QApplication::processEvents();  // the first paint
  return w;
}

void BM_StartUpToShownWindow(benchmark::State& state) {
  double rss = 0;
  for (auto _ : state) {
    auto w = startShown();
    state.PauseTiming();
    if (rss == 0) rss = residentMegabytes();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["rss_after_first_start_MB"] = rss;
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DetailGridTo500005Rows(benchmark::State& state) {
  auto w = startShown();
  // The detail tab in front, so the view lays out and paints the new rows.
  w->findChild<QTabWidget*>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
  QApplication::processEvents();
  auto* box = w->findChild<QLineEdit*>(QStringLiteral("MaxCycles"));
  for (auto _ : state) {
    box->setText(QStringLiteral("500000"));
    w->MaxCycles_KeyPress(13);
    QApplication::processEvents();  // the view lays out the new rows
    state.PauseTiming();
    box->setText(QStringLiteral("1000"));
    w->MaxCycles_KeyPress(13);
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DetailGridTo500005Rows)->Unit(benchmark::kMillisecond);

void BM_RepaintResultDisplay(benchmark::State& state) {
  auto w = startShown();
  for (auto _ : state) {
    w->Form_Paint();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_RepaintResultDisplay)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(scratchFolder(), ec);
  return 0;
}
