// SPDX-License-Identifier: GPL-3.0-or-later
// A main window acquiring series from dso-sim, for the benchmarks that compare a series with
// something switched on and off: dso-sim serves 100,000-point records with no acquisition wait
// on PM_TEST_NET.<host> (127.0.0.<host> by default); message boxes are answered at once.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

class Sim {
 public:
  bool start(const std::string& address) {
    p_.start(QStringLiteral(PM_DSO_SIM_PATH),
             {"--points", "100000", "--acquire-ms", "0", "--listen", QString::fromStdString(address)});
    if (!p_.waitForStarted(10000)) return false;
    QElapsedTimer t;
    t.start();
    while (!p_.canReadLine() && t.elapsed() < 60000) p_.waitForReadyRead(100);
    return p_.readLine().startsWith("dso-sim: listening");
  }
  ~Sim() {
    p_.terminate();
    if (!p_.waitForFinished(5000)) p_.kill();
  }

 private:
  QProcess p_;
};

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
    if (!sim.start(address)) return;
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

// The median of interleaved runs: a busy machine slows single runs down.
inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace pm::bench
