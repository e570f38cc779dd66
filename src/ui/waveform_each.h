// SPDX-License-Identifier: GPL-3.0-or-later
// The per-channel waveform window WaveForm, "DSO Wave(Each)": four frames Ch1Frame(0..3), each
// with its own plot DSOWave(i), volts- and time-per-division labels, and the reference,
// trigger-level and trigger-position marks of its channel.
#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "core/model.h"
#include "core/settings.h"
#include "display/plot_scale.h"
#include "display/wave_view.h"

class QGroupBox;
class QLabel;

namespace pm::ui {

class WaveCanvas;
namespace wave {
class LineMark;
}

class WaveForm : public QWidget {
 public:
  explicit WaveForm(QWidget* parent = nullptr);

  // The drawing of this window for the view v: hides the four frames, then shows the frame of
  // every drawn channel and plots the channel into it. Reads codes only up to m.WavePoints.
  void drawWaves(const core::Model& m, const core::Settings& s, const display::ViewRange& v,
                 display::WaveSource source);

  // Runs when the operator closes the window (its Form_Unload); the window is hidden.
  void setUnloadHandler(std::function<void()> handler) { unload_ = std::move(handler); }

  WaveCanvas& dsoWave(int i) { return *DSOWave_[static_cast<size_t>(i)]; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void PlotChannelEach(int n, const core::Model& m, const core::Settings& s,
                       const display::ViewRange& v, const display::CodeScale& scale);

  std::function<void()> unload_;
  template <class T>
  using PerChannel = std::array<T*, core::kChannels>;
  PerChannel<QGroupBox> Ch1Frame_{};
  PerChannel<WaveCanvas> DSOWave_{};
  PerChannel<QLabel> TriggerLevel_{};
  PerChannel<QLabel> VdivLabel_{};
  PerChannel<QLabel> TdivLabel_{};
  PerChannel<wave::LineMark> VrefLine_{};
  PerChannel<wave::LineMark> TLLine_{};
  PerChannel<wave::LineMark> DelayMark_{};
};

}  // namespace pm::ui
