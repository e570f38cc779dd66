// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the waveform window tests: the QApplication on the offscreen platform, a model
// filled with known codes, and pixel look-ups in a drawn picture.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/model.h"
#include "core/settings.h"
#include "shell/main_state.h"
#include "ui/waveform_all.h"
#include "ui/waveform_commands.h"
#include "ui/waveform_each.h"

namespace pm::ui::testing {

inline QApplication& testApp() {
  static int argc = 1;
  static char name[] = "pm_waveform_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale::c());
    return new QApplication(argc, argv);
  }();
  return *app;
}

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("pm_wave_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// A four-channel instrument wave set of n samples, every channel displayed, 1 ms/div, the
// codes made by code(ch, i).
inline void fillWaves(core::Model& m, int32_t n, const std::function<int16_t(int, int32_t)>& code,
                      int16_t channels = 4) {
  core::WaveSetup& s = m.setup;
  s.ChannelCount = channels;
  s.Points = n;
  s.TimePerDiv = 0.001f;
  s.Delay = 0;
  s.Delta = 0.001f * 10 / static_cast<float>(n);
  s.TrigSource = "CH1";
  s.TrigLevel = 0;
  for (int c = 0; c < 4; ++c) {
    s.VoltPerDiv[c] = 0.5f;
    s.ChOffset[c] = 0;
    s.ChDisplay[c] = "ON";
  }
  m.WavePoints = n;
  for (int c = 0; c < 4; ++c) {
    int16_t* raw = m.ChRaw(c);
    float* volts = m.ChWave(c);
    for (int32_t i = 0; i < n; ++i) {
      raw[i] = code(c, i);
      volts[i] = static_cast<float>(raw[i]) / 8192.0f * s.VoltPerDiv[c];
    }
  }
}

// The two windows and their commands on one model, as the main window holds them.
struct WaveRig {
  std::unique_ptr<core::Model> model = std::make_unique<core::Model>();
  shell::MainState state;
  core::Settings settings;
  WaveFormAll all;
  WaveForm each;
  WaveformCommands commands{*model, state, all, each};

  WaveRig() {
    state.InputKind = "DSO";
    commands.hooks().settleSeconds = 0;
  }
  // New waves: loaded, drawn over the whole record as a wave source does.
  void load(int32_t n, const std::function<int16_t(int, int32_t)>& code, int16_t channels = 4) {
    fillWaves(*model, n, code, channels);
    state.WavesLoaded = true;
    model->setup.ExpandedView = false;
    commands.DrawWaves(settings, {0, n, model->setup.TimePerDiv});
  }
};

// Rows of column x whose pixel has exactly the colour c.
inline std::vector<int> rowsOf(const QImage& img, int x, const QColor& c) {
  std::vector<int> rows;
  const QRgb want = c.rgb();
  for (int y = 0; y < img.height(); ++y)
    if (img.pixel(x, y) == want) rows.push_back(y);
  return rows;
}

inline int countColour(const QImage& img, const QColor& c) {
  int n = 0;
  const QRgb want = c.rgb();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == want;
  return n;
}

class WaveformTest : public ::testing::Test {
 protected:
  WaveformTest() { testApp(); }
};

}  // namespace pm::ui::testing
