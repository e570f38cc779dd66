// SPDX-License-Identifier: GPL-3.0-or-later
// Main window: start-up to the first shown window (and the resident memory after it), the
// detail grid growing to 500,005 rows on Enter in the maximum-periods box, and the result
// display of a repaint. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QWindow>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "shell/resume_file.h"
#include "shell/resume_record.h"
#include "ui/grid_view.h"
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

std::unique_ptr<pm::ui::MainForm> startShown(bool useResumeFile = false) {
  pm::ui::MainFormOptions o;
  o.dataFolder = scratchFolder();
  o.useResumeFile = useResumeFile;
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

// Start-up with a resume file whose comment is range(0) bytes: one line (range(1) = 0), lines of
// 80 (1), words of 8 (2), or line breaks only (3). Each start reads the file as the previous
// shutdown left it, so the file is written again before every start.
void BM_StartUpWithLongComment(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  pm::shell::ResumeRecord r;
  r.Comment.clear();
  for (size_t i = 0; i < bytes; ++i)
    r.Comment.push_back(state.range(1) == 3                    ? '\n'
                        : state.range(1) == 1 && i % 81 == 80 ? '\n'
                        : state.range(1) == 2 && i % 9 == 8   ? ' '
                                                              : static_cast<char>('a' + i % 26));
  const std::string path = pm::shell::resumeFilePath(scratchFolder());
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string file = pm::shell::resumeFileBytes(r);
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(path, std::ios::binary) << file;
    state.ResumeTiming();
    auto w = startShown(true);
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_StartUpWithLongComment)
    ->Args({1 << 10, 0})
    ->Args({64 << 10, 0})
    ->Args({300 << 10, 0})
    ->Args({1000 << 10, 0})
    ->Args({64 << 10, 2})
    ->Args({1000 << 10, 1})
    ->Args({500 << 10, 3})
    ->Args({4 << 20, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Closing the window after an accessibility client has read 10,000 cells of the detail grid
// grown to 500,005 rows (only the closing is timed).
void BM_CloseAfterReadingCellsAccessibly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = startShown();
    auto* box = w->findChild<QLineEdit*>(QStringLiteral("MaxCycles"));
    box->setText(QStringLiteral("500000"));
    w->MaxCycles_KeyPress(13);
    QApplication::processEvents();
    QAccessibleTableInterface* t =
        QAccessible::queryAccessibleInterface(&w->detailView())->tableInterface();
    for (int n = 0, r = 0; n < 10000; ++r)
      for (int c = 0; c < t->columnCount() && n < 10000; ++c, ++n)
        benchmark::DoNotOptimize(t->cellAt(r * 40, c)->text(QAccessible::Name));
    state.ResumeTiming();
    w->close();
    w.reset();
  }
}
BENCHMARK(BM_CloseAfterReadingCellsAccessibly)->Unit(benchmark::kMillisecond)->Iterations(3);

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
