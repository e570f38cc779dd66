// SPDX-License-Identifier: GPL-3.0-or-later
// The all-channel waveform window WaveFormAll, "DSO Wave(All)": the source strip WaveSource
// with the whole record of every drawn channel and the brackets of the part shown below, and
// the large plot DSOWave in the frame Ch1Frame(0) with every drawn channel overlaid, its
// volts-per-division and offset labels, reference, trigger-level and trigger-position marks
// and the search mark ErrorPointLine.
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

class WaveFormAll : public QWidget {
 public:
  explicit WaveFormAll(QWidget* parent = nullptr);

  // The drawing of this window for the view v: hides the labels and reference marks of all
  // four channels, draws the grid of the large plot and hides the trigger-level mark, plots
  // every drawn channel (channel order) into it, then the strip's grid and every drawn
  // channel's whole record into the strip. Reads codes only up to m.WavePoints.
  void drawWaves(const core::Model& m, const core::Settings& s, const display::ViewRange& v,
                 display::WaveSource source);

  // Runs when the operator closes the window (its Form_Unload); the window is hidden.
  void setUnloadHandler(std::function<void()> handler) { unload_ = std::move(handler); }

  WaveCanvas& dsoWave() { return *DSOWave_; }
  WaveCanvas& waveSource() { return *WaveSource_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void PlotChannelAll(int n, const core::Model& m, const core::Settings& s,
                      const display::ViewRange& v, const display::CodeScale& scale);
  void PlotSourceWave(int n, const core::Model& m, const core::Settings& s,
                      const display::ViewRange& v, const display::CodeScale& scale);

  std::function<void()> unload_;
  WaveCanvas* WaveSource_ = nullptr;
  WaveCanvas* DSOWave_ = nullptr;
  QGroupBox* Ch1Frame_ = nullptr;
  wave::LineMark* ExpRangeLine1_ = nullptr;
  wave::LineMark* ExpRangeLine2_ = nullptr;
  wave::LineMark* ErrorPointLine_ = nullptr;
  wave::LineMark* Trline_ = nullptr;
  wave::LineMark* DelayMark_ = nullptr;
  QLabel* TdivLabel_ = nullptr;
  std::array<QLabel*, core::kChannels> VdivLabel_{};
  std::array<QLabel*, core::kChannels> VOffsetL_{};
  std::array<wave::LineMark*, core::kChannels> VrefLine_{};
};

}  // namespace pm::ui
