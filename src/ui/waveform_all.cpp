// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/waveform_all.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

#include "display/marks.h"
#include "display/scale_labels.h"
#include "ui/waveform_canvas.h"
#include "ui/waveform_support.h"

namespace pm::ui {
namespace {

// Places of the window's elements in twips.
constexpr double kClientWidth = 13605, kClientHeight = 10260;
// The strip and the large plot both start 2760 twips from the window's left edge (the frame itself
// is at 0), so their left ends line up. Change the left of one and the other has to follow.
constexpr display::AreaRect kWaveSource{2760, 0, 10005, 1800};   // in the window
constexpr display::AreaRect kFrame{0, 1800, 14055, 8355};        // Ch1Frame(0) in the window
// Marks that are children of the frame are placed with this same rectangle, so its numbers have to
// stay relative to Ch1Frame(0). Its right edge is 2760 + 10000 = 12760, where the trigger-level
// mark goes.
constexpr display::AreaRect kDsoWave{2760, 0, 10000, 8000};      // in the frame

// The view brackets of the source strip are never shorter than this (pixels).
constexpr double kMinZoomMarkPixels = 6;

QRect placeOf(const display::AreaRect& a, const wave::TwipScale& tw) {
  return tw.rect(a.left, a.top, a.width, a.height);
}

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// The clamp keeps the length inside the sample buffer: a negative WavePoints gives an empty span,
// one above kSampleSlots gives kSampleSlots. The span owns nothing, so it must not outlive the
// model.
std::span<const int16_t> codesOf(const core::Model& m, int ch) {
  const int32_t n = std::clamp(m.WavePoints, int32_t{0}, core::kSampleSlots);
  return {m.ChRaw(ch), static_cast<size_t>(n)};
}

}  // namespace

WaveFormAll::WaveFormAll(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("WaveFormAll"));
  setWindowTitle(QStringLiteral("DSO Wave(All)"));
  QFont f = font();
  f.setPointSizeF(8);
  setFont(f);
  const wave::TwipScale tw = wave::TwipScale::of(this);
  resize(tw.px(kClientWidth), tw.py(kClientHeight));

  // Created with a parent, the canvas is deleted by Qt with it; the raw pointer member is for
  // access and must not be deleted by hand.
  WaveSource_ = new WaveCanvas(this, QStringLiteral("WaveSource"), placeOf(kWaveSource, tw));
  ExpRangeLine1_ = new wave::LineMark(WaveSource_, QStringLiteral("ExpRangeLine1"), Qt::white);
  ExpRangeLine2_ = new wave::LineMark(WaveSource_, QStringLiteral("ExpRangeLine2"), Qt::white);
  ExpRangeLine1_->hide();
  ExpRangeLine2_->hide();
  wave::makeLabel(this, QStringLiteral("Label1"), QStringLiteral("Source Waves"),
                  tw.rect(720, 120, 1935, 255));
  wave::makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Expand Waves"),
                  tw.rect(720, 1440, 1935, 255));

  Ch1Frame_ = new QGroupBox(QStringLiteral("Ch1"), this);
  Ch1Frame_->setObjectName(wave::arrayName("Ch1Frame", 0));
  Ch1Frame_->setGeometry(placeOf(kFrame, tw));
  wave::setBack(Ch1Frame_, QColor(0, 0, 128));
  wave::setFore(Ch1Frame_, Qt::white);

  DSOWave_ = new WaveCanvas(Ch1Frame_, QStringLiteral("DSOWave"), placeOf(kDsoWave, tw));
  ErrorPointLine_ = new wave::LineMark(DSOWave_, QStringLiteral("ErrorPointLine"), Qt::red);
  ErrorPointLine_->hide();
  // One block of two labels per channel, 600 twips apart: channel index 1 has its volts label at
  // 240 + 600 = 840 and its offset label at 480 + 600 = 1080. The text is black because
  // PlotChannelAll fills the background with the channel's colour.
  for (int i = 0; i < core::kChannels; ++i) {
    VdivLabel_[i] = wave::makeLabel(Ch1Frame_, wave::arrayName("VdivLabel", i), QString(),
                                    tw.rect(120, 240 + 600 * i, 1470, 195));
    VOffsetL_[i] = wave::makeLabel(Ch1Frame_, wave::arrayName("VOffsetL", i), QString(),
                                   tw.rect(120, 480 + 600 * i, 1455, 195));
    VdivLabel_[i]->hide();
    VOffsetL_[i]->hide();
    wave::setFore(VdivLabel_[i], Qt::black);
    wave::setFore(VOffsetL_[i], Qt::black);
    VrefLine_[i] = new wave::LineMark(Ch1Frame_, wave::arrayName("VrefLine", i), Qt::white);
    VrefLine_[i]->hide();
  }
  TdivLabel_ = wave::makeLabel(Ch1Frame_, QStringLiteral("TdivLabel"), QString(),
                               tw.rect(1080, 7920, 1050, 195));
  Trline_ = new wave::LineMark(Ch1Frame_, QStringLiteral("Trline"), Qt::white);
  Trline_->hide();
  wave::makeLabel(Ch1Frame_, wave::arrayName("TriggerLevel", 0), QStringLiteral("Level"),
                  tw.rect(12840, 0, 525, 195));
  DelayMark_ = new wave::LineMark(Ch1Frame_, QStringLiteral("DelayMark"), Qt::white);
  DelayMark_->hide();
}

// All channels share one picture, so everything that belongs to a single channel is hidden first
// and PlotChannelAll shows again what it needs. Without this, a channel switched off since the
// last drawing would keep its labels and mark.
void WaveFormAll::drawWaves(const core::Model& m, const core::Settings& s,
                            const display::ViewRange& v, display::WaveSource source) {
  const display::CodeScale scale = display::codeScaleFor(source);
  for (int i = 0; i < core::kChannels; ++i) {
    VrefLine_[i]->hide();
    VdivLabel_[i]->hide();
    VOffsetL_[i]->hide();
  }
  // Drawn once, before the loop: DrawGrid clears the picture, so calling it per channel would wipe
  // the traces already plotted. Later channels are painted over earlier ones.
  DSOWave_->DrawGrid(10, 8, Qt::black, Qt::white, Qt::DotLine);
  Trline_->hide();
  for (int ch = 0; ch < core::kChannels; ++ch)
    if (display::channelDrawn(m.setup, s, ch)) PlotChannelAll(ch + 1, m, s, v, scale);
  WaveSource_->DrawGrid(10, 8, Qt::black, Qt::white, Qt::DotLine);
  for (int ch = 0; ch < core::kChannels; ++ch)
    if (display::channelDrawn(m.setup, s, ch)) PlotSourceWave(ch + 1, m, s, v, scale);
}

// Takes the channel number from 1, as the caption and the trigger test need it; the arrays are
// indexed with n - 1. Relies on drawWaves having hidden the per-channel marks and drawn the grid.
void WaveFormAll::PlotChannelAll(int n, const core::Model& m, const core::Settings& s,
                                 const display::ViewRange& v, const display::CodeScale& scale) {
  const int i = n - 1;
  const core::WaveSetup& w = m.setup;
  const QColor colour = wave::channelColour(s.ch[i].BackColor);
  const wave::TwipScale tw = wave::TwipScale::of(this);

  DSOWave_->PlotTrace(codesOf(m, i), v.start, v.end, scale, colour);

  VdivLabel_[i]->show();
  // Without a level the mark simply stays hidden, as drawWaves left it, so no else branch is
  // needed.
  if (const auto level = display::referenceLevel(w.ChOffset[i], w.VoltPerDiv[i])) {
    VrefLine_[i]->setColour(colour);
    wave::placeInTwips(VrefLine_[i], display::PlaceLevelMark(kDsoWave, false, kDsoWave.left, *level),
                       tw);
    VrefLine_[i]->show();
  }
  VdivLabel_[i]->setText(qtext(display::vdivCaptionAll(n, w.VoltPerDiv[i])));
  wave::setBack(VdivLabel_[i], colour);
  VOffsetL_[i]->setText(qtext(display::offsetCaption(w.ChOffset[i])));
  wave::setBack(VOffsetL_[i], colour);
  VOffsetL_[i]->show();

  // The trigger's sample position is made relative to the view. With p = 5000 and a view of 4000
  // to 6000, PlaceDelayMark gets 1000 out of 2000. The subtraction is done in 64 bits because the
  // difference of two 32-bit values can overflow. No position, or no line from PlaceDelayMark,
  // hides the mark.
  const std::optional<int32_t> p = display::triggerPosition(w.Points, w.Delay, w.TimePerDiv);
  const std::optional<display::MarkLine> delay =
      p ? display::PlaceDelayMark(kDsoWave, int64_t{*p} - v.start, int64_t{v.end} - v.start)
        : std::nullopt;
  if (delay) {
    wave::placeInTwips(DelayMark_, *delay, tw);
    DelayMark_->show();
  } else {
    DelayMark_->hide();
  }
  TdivLabel_->setText(qtext(display::tdivCaptionAll(v.timeDiv)));

  // There is no else that hides Trline: a later channel that is not the trigger source would then
  // remove the mark just shown. The hiding is done once, in drawWaves.
  if (display::isTriggerChannel(w.TrigSource, n)) {
    if (const auto level = display::triggerLevelMark(w.ChOffset[i], w.TrigLevel, w.VoltPerDiv[i])) {
      Trline_->setColour(colour);
      wave::placeInTwips(
          Trline_, display::PlaceLevelMark(kDsoWave, true, kDsoWave.left + kDsoWave.width, *level),
          tw);
      Trline_->show();
    }
  }

  // The search mark, in the plot's sample coordinates as the trace left them.
  if (const auto e = display::errorPointLine(w.ExpandedView, w.SearchPoint, scale)) {
    // PlotTrace sets the coordinates even when it draws nothing, so the conversion holds for an
    // empty trace too. The result is in canvas pixels, which suits this mark because its parent is
    // the canvas and not the frame.
    const QPointF a = DSOWave_->toPixel(e->x1, e->y1);
    const QPointF b = DSOWave_->toPixel(e->x2, e->y2);
    ErrorPointLine_->place(a.x(), a.y(), b.x(), b.y());
    ErrorPointLine_->show();
  } else {
    ErrorPointLine_->hide();
  }
}

// Plots samples 0 to Points - 1 whatever the view is, then marks the view's start and end on that
// scale. The brackets depend on the view and not on the channel, so each drawn channel puts them
// in the same place.
void WaveFormAll::PlotSourceWave(int n, const core::Model& m, const core::Settings& s,
                                 const display::ViewRange& v, const display::CodeScale& scale) {
  const int i = n - 1;
  const QColor colour = wave::channelColour(s.ch[i].BackColor);
  WaveSource_->PlotTrace(codesOf(m, i), 0, m.setup.Points - 1, scale, colour);
  const std::array<display::MarkLine, 2> lines = display::expRangeLines(v.start, v.end, scale);
  wave::LineMark* marks[2] = {ExpRangeLine1_, ExpRangeLine2_};
  for (int k = 0; k < 2; ++k) {
    const QPointF a = WaveSource_->toPixel(lines[k].x1, lines[k].y1);
    // Pixel y grows downwards, so a.y() - b.y() is the bracket's height. With a at 40 and b at 38
    // the height is 2, below 6, and b is lifted to 34.
    QPointF b = WaveSource_->toPixel(lines[k].x2, lines[k].y2);
    // The marks rise from the centre line; in a low strip they would be a dot or two.
    if (a.y() - b.y() < kMinZoomMarkPixels) b.setY(a.y() - kMinZoomMarkPixels);
    marks[k]->place(a.x(), a.y(), b.x(), b.y());
    marks[k]->show();
  }
}

// The handler is optional; without one, accepting the event just closes the window.
void WaveFormAll::closeEvent(QCloseEvent* e) {
  e->accept();
  if (unload_) unload_();
}

}  // namespace pm::ui
