// SPDX-License-Identifier: GPL-3.0-or-later
// The acquisition sequence against dso-sim: a fixture that starts the simulator on its own
// loopback address, a scripted operator that records what the sequence shows, and the model,
// settings, state and grids of one main window. Time-outs are short (1.5 s for a reply or a
// block) so that a fault costs little time; every wait is bounded.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/settings.h"
#include "results/grid.h"
#include "results/grid_layout.h"
#include "shell/main_state.h"
#include "link/acquisition.h"
#include "link/acquisition_view.h"
#include "link/dso_commands.h"
#include "link/dso_link.h"
#include "support/loopback.h"

namespace pm::link::testing {
using namespace pm::sources;

// The longest wait for dso-sim to start, answer or end: a bound for a busy machine, not a
// time any test waits out when things work.
inline constexpr int kSimWaitMs = 60000;

// The one QCoreApplication of the test binary, unless another test file has made it already.
class QtApp : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "pm_e2e_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> app_;
};

// A dso-sim process on loopback host <host> (support/loopback.h), logging every command line it receives.
class Sim {
 public:
  explicit Sim(QString logPath) : logPath_(std::move(logPath)) {}
  ~Sim() { stop(); }

  ::testing::AssertionResult start(int host, QStringList options) {
    address_ = QString::fromStdString(pm::testing::loopbackAddress(host));
    options << QStringLiteral("--listen") << address_ << QStringLiteral("--log") << logPath_;
    p_.start(QStringLiteral(PM_DSO_SIM_PATH), options);
    if (!p_.waitForStarted(kSimWaitMs)) return ::testing::AssertionFailure() << "not started";
    QElapsedTimer t;
    t.start();
    while (!p_.canReadLine() && t.elapsed() < kSimWaitMs) p_.waitForReadyRead(100);
    const QByteArray banner = p_.readLine();
    if (!banner.startsWith("dso-sim: listening on " + address_.toLatin1()))
      return ::testing::AssertionFailure()
             << banner.toStdString() << p_.readAllStandardError().toStdString();
    return ::testing::AssertionSuccess();
  }
  void stop() {
    if (p_.state() == QProcess::NotRunning) return;
    p_.terminate();
    if (!p_.waitForFinished(kSimWaitMs)) p_.kill();
  }
  std::string address() const { return address_.toStdString(); }

  // The command lines logged so far.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::ifstream f(logPath_.toStdString());
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
  }
  // The log once it holds `line` `times` times (the simulator logs a line when it handles it,
  // which may be a moment after the sender has moved on); bounded.
  std::vector<std::string> logAfter(const std::string& line, size_t times = 1) const {
    QElapsedTimer t;
    t.start();
    std::vector<std::string> lines = log();
    while (static_cast<size_t>(std::count(lines.begin(), lines.end(), line)) < times &&
           t.elapsed() < kSimWaitMs) {
      QThread::msleep(5);
      lines = log();
    }
    return lines;
  }

 private:
  QString logPath_;
  QString address_;
  QProcess p_;
};

// The operator: records every text, box and call; answers boxes from a script.
class ScriptedView : public AcquisitionView {
 public:
  struct Box {
    std::string text;
    MessageButtons buttons;
    std::string title;
  };
  std::vector<std::string> status1, status2texts;
  std::vector<Box> boxes;
  std::vector<bool> startEnabled;
  int draws = 0, repaints = 0, gateMessages = 0;
  int32_t drawnCount = 0;
  float drawnTimePerDiv = 0;
  std::vector<int32_t> repetitions;
  std::vector<int> waited;  // acquisitionWaiting
  MessageAnswer rejectAnswer = MessageAnswer::OK;
  std::function<void()> onEvents;  // run whenever the sequence lets events run

  std::function<void(const std::string&)> onStatus;  // run after each panel-1 text
  void status(const std::string& t) override {
    status1.push_back(t);
    if (onStatus) onStatus(t);
  }
  void status2(const std::string& t) override { status2texts.push_back(t); }
  void gateMessage() override { ++gateMessages; }
  void repaint() override { ++repaints; }
  std::function<MessageAnswer(const Box&)> answer;  // other boxes than the reject question
  MessageAnswer message(const std::string& text, MessageButtons buttons,
                        const std::string& title) override {
    boxes.push_back({text, buttons, title});
    if (text == kRejectQuestion) return rejectAnswer;
    return answer ? answer(boxes.back()) : MessageAnswer::Cancel;
  }
  void drawWaves(int32_t start, int32_t count, float timePerDiv) override {
    ++draws;
    EXPECT_EQ(start, 0);
    drawnCount = count;
    drawnTimePerDiv = timePerDiv;
  }
  void setStartEnabled(bool e) override { startEnabled.push_back(e); }
  void acquisitionWaiting(int seconds) override { waited.push_back(seconds); }
  void letEventsRun() override {
    if (onEvents) onEvents();
  }
  std::function<void(int32_t)> onRepetition;  // run as each repetition is done
  void repetitionDone(int32_t n) override {
    repetitions.push_back(n);
    if (onRepetition) onRepetition(n);
  }

  bool showed(const std::string& text) const {
    return std::find(status1.begin(), status1.end(), text) != status1.end();
  }
  std::string last() const { return status1.empty() ? std::string() : status1.back(); }
};

// Everything the wave set consists of, to see that a failed command left it alone.
struct WaveSetPrint {
  core::WaveSetup setup;
  int32_t points = 0;
  uint64_t samples = 0;

  static WaveSetPrint of(const core::Model& m) {
    WaveSetPrint p;
    p.setup = m.setup;
    p.points = m.WavePoints;
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&](const void* data, size_t n) {
      const auto* b = static_cast<const unsigned char*>(data);
      for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    const size_t n = static_cast<size_t>(std::max(m.WavePoints, 0));
    for (int ch = 0; ch < core::kChannels; ++ch) {
      mix(m.ChWave(ch), n * sizeof(float));
      mix(m.ChRaw(ch), n * sizeof(int16_t));
    }
    p.samples = h;
    return p;
  }
  bool operator==(const WaveSetPrint& o) const {
    const core::WaveSetup &a = setup, &b = o.setup;
    return points == o.points && samples == o.samples && a.ModelName == b.ModelName &&
           a.ChannelCount == b.ChannelCount && a.AcqTime == b.AcqTime && a.Points == b.Points &&
           a.TimePerDiv == b.TimePerDiv && a.Delta == b.Delta && a.VoltPerDiv == b.VoltPerDiv &&
           a.ChOffset == b.ChOffset && a.ChDisplay == b.ChDisplay &&
           a.SamplingMode == b.SamplingMode && a.SmoothCount == b.SmoothCount &&
           a.CursorPos1 == b.CursorPos1 && a.CursorPos2 == b.CursorPos2 &&
           a.RejectRangeSet == b.RejectRangeSet;
  }
};

inline size_t lineCount(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  size_t n = 0;
  for (std::string l; std::getline(f, l);) ++n;
  return n;
}

inline size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// One main window's worth of state around an Acquisition.
class AcquisitionTest : public ::testing::Test {
 protected:
  AcquisitionTest()
      : sim_(dir_.filePath(QStringLiteral("commands.log"))),
        link_(LinkTimeouts{2000, 2000, 1500, 1500, 200}),
        resultGrid_(results::makeResultGrid()),
        logGrid_(results::makeLogGrid()),
        detailGrid_(results::makeDetailGrid()),
        ctx_(link_, model_, settings_, acq_, state_, view_),
        run_(ctx_, {*resultGrid_, *logGrid_, *detailGrid_, bases_}) {
    state_.DataFolder = dir_.path().toStdString();
    std::filesystem::create_directories(state_.DataFolder + "/OutputData");
    shell::SetDetailDataDefaults(state_, settings_);
    results::LayoutResultGrid(*resultGrid_, bases_, settings_);
    results::LayoutLogGrid(*logGrid_, bases_, 1, true);
    results::LayoutDetailGrid(*detailGrid_, bases_, 0, true);
    acq_.TotalRepeats = "1";
  }
  ~AcquisitionTest() override { link_.close(); }

  void startSim(int host, QStringList options = {}) {
    ASSERT_TRUE(sim_.start(host, options));
    acq_.IPAdressText = sim_.address();
  }
  std::string resultsFile() const { return state_.DataFolder + "/OutputData/ResultData.csv"; }
  std::string out(const std::string& name) const { return state_.DetailDataFolder + "/" + name; }

  QTemporaryDir dir_;
  Sim sim_;
  DsoLink link_;
  core::Model model_;
  core::Settings settings_;
  AcquisitionSettings acq_;
  shell::MainState state_;
  ScriptedView view_;
  results::GridBases bases_;
  std::unique_ptr<results::Grid> resultGrid_, logGrid_, detailGrid_;
  DsoContext ctx_;
  Acquisition run_;
};

}  // namespace pm::link::testing
