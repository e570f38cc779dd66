// SPDX-License-Identifier: GPL-3.0-or-later
// A main window acquiring series from dso-sim, for the benchmarks that compare a series with
// something switched on and off: dso-sim serves 100,000-point records with no acquisition wait
// on PM_TEST_NET.<host> (127.0.0.<host> by default); message boxes are answered at once.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/sim_process.h"
#include "ui/dialogs.h"
#include "ui/main_form.h"
#include "ui/window_acquisition.h"

namespace pm::bench {

// Message boxes answered at once: a benchmark has no one to press a button.
class NoDialogs : public ui::Dialogs {
 public:
  Answer message(QWidget*, const QString& text, const QString&, Buttons) override {
    std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
    return Answer::Cancel;
  }
};

inline std::string simAddress(int host) {
  std::string net = "127.0.0";
  if (const char* env = std::getenv("PM_TEST_NET"); env && std::string(env).rfind("127.", 0) == 0) net = env;
  return net + "." + std::to_string(host);
}


// One main window for every run, so that all runs see the same tables and the same link. Each
// click on "Input from DSO" runs a series of `repeats` acquisitions.
struct WindowSeries {
  QTemporaryDir dir;
  NoDialogs dialogs;
  Sim sim;
  std::unique_ptr<ui::MainForm> form;
  bool ready = false;
  int repeats = 0;

  WindowSeries(int host, int seriesLength) : repeats(seriesLength) {
    const std::string address = simAddress(host);
    if (!sim.start(QString::fromStdString(address),
                   {"--points", "100000", "--acquire-ms", "0"}))
      return;
    ui::MainFormOptions o;
    o.dataFolder = dir.filePath(QStringLiteral("Ostrevan")).toStdString();
    o.useResumeFile = false;
    o.dialogs = &dialogs;
    form = std::make_unique<ui::MainForm>(o);
    form->setAcquisition(ui::makeWindowAcquisition());
    form->findChild<QLineEdit*>(QStringLiteral("IPAdressText"))->setText(QString::fromStdString(address));
    form->findChild<QCheckBox*>(QStringLiteral("RepeatCheck"))->setChecked(true);
    form->findChild<QLineEdit*>(QStringLiteral("TotalRepeats"))->setText(QString::number(repeats));
    form->show();
    QApplication::processEvents();
    ready = true;
  }
};

// Keeps, per label, each series run's acquisitions per second and the program's own processor
// time, and every run's real time, for the figures printed after the runs.
class SeriesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      realTime[r.benchmark_name()] = {r.report_label, r.GetAdjustedRealTime()};
      for (const auto& [k, v] : r.counters) {
        if (k != "acquisitions/s") continue;
        rates[r.report_label].push_back(v);
        cpu[r.report_label].push_back(r.GetAdjustedCPUTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, std::pair<std::string, double>> realTime;  // name: label, time
  std::map<std::string, std::vector<double>> rates;
  std::map<std::string, std::vector<double>> cpu;  // the program's own time per series
};

// The median of interleaved runs: a busy machine slows single runs down.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace pm::bench
