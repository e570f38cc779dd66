// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/waveform_each.h"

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
constexpr double kClientWidth = 13635, kClientHeight = 5835;
// One rectangle serves all channels because each canvas sits at the same place in its own frame.
// The level and delay marks are children of that frame and are placed from these numbers too.
constexpr display::AreaRect kDsoWave{1320, 120, 10000, 1200};  // in its frame

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// Limits the length to 0 .. kSampleSlots, so a bad WavePoints cannot make the trace read past the
// channel's buffer. The span points into the model's data and is meant for immediate use.
std::span<const int16_t> codesOf(const core::Model& m, int ch) {
  const int32_t n = std::clamp(m.WavePoints, int32_t{0}, core::kSampleSlots);
  return {m.ChRaw(ch), static_cast<size_t>(n)};
}

}  // namespace

WaveForm::WaveForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("WaveForm"));
  setWindowTitle(QStringLiteral("DSO Wave(Each)"));
  QFont f = font();
  f.setPointSizeF(8);
  setFont(f);
  const wave::TwipScale tw = wave::TwipScale::of(this);
  resize(tw.px(kClientWidth), tw.py(kClientHeight));

  // Frames are stacked 1440 twips apart but are 1455 high, so neighbours overlap by 15 twips. The
  // last starts at 3 * 1440 = 4320 and ends at 5775, inside the client height of 5835; a taller
  // frame needs a taller window.
  for (int i = 0; i < core::kChannels; ++i) {
    auto* frame = new QGroupBox(QStringLiteral("Ch%1").arg(i + 1), this);
    frame->setObjectName(wave::arrayName("Ch1Frame", i));
    frame->setGeometry(tw.rect(120, 1440 * i, 12975, 1455));
    Ch1Frame_[i] = frame;
    DSOWave_[i] = new WaveCanvas(frame, wave::arrayName("DSOWave", i),
                                 tw.rect(kDsoWave.left, kDsoWave.top, kDsoWave.width,
                                         kDsoWave.height));
    TriggerLevel_[i] = wave::makeLabel(frame, wave::arrayName("TriggerLevel", i),
                                       QStringLiteral("Level"), tw.rect(11400, 0, 525, 195));
    VdivLabel_[i] = wave::makeLabel(frame, wave::arrayName("VdivLabel", i), QString(),
                                    tw.rect(120, 240, 1020, 195));
    TdivLabel_[i] = wave::makeLabel(frame, wave::arrayName("TdivLabel", i), QString(),
                                    tw.rect(120, 1200, 1050, 195));
    VrefLine_[i] = new wave::LineMark(frame, wave::arrayName("VrefLine", i), Qt::black);
    TLLine_[i] = new wave::LineMark(frame, wave::arrayName("TLLine", i), Qt::black);
    DelayMark_[i] = new wave::LineMark(frame, wave::arrayName("DelayMark", i), Qt::black);
    VrefLine_[i]->hide();
    TLLine_[i]->hide();
    DelayMark_[i]->hide();
  }
}

// Hiding a frame hides its canvas, labels and marks with it, so a channel that is not drawn needs
// no further clearing. The frames keep their fixed places, so such a channel leaves a gap.
void WaveForm::drawWaves(const core::Model& m, const core::Settings& s,
                         const display::ViewRange& v, display::WaveSource source) {
  const display::CodeScale scale = display::codeScaleFor(source);
  for (QGroupBox* f : Ch1Frame_) f->hide();
  for (int ch = 0; ch < core::kChannels; ++ch) {
    if (!display::channelDrawn(m.setup, s, ch)) continue;
    Ch1Frame_[ch]->show();
    PlotChannelEach(ch + 1, m, s, v, scale);
  }
}

// Each channel has its own canvas and marks, and drawWaves resets none of them singly. Every
// optional mark therefore needs both a show and a hide branch here, or it would remain from the
// previous drawing.
void WaveForm::PlotChannelEach(int n, const core::Model& m, const core::Settings& s,
                               const display::ViewRange& v, const display::CodeScale& scale) {
  const int i = n - 1;
  const core::WaveSetup& w = m.setup;
  const wave::TwipScale tw = wave::TwipScale::of(this);
  WaveCanvas* area = DSOWave_[i];

  // The grid has to come first: it clears the picture and sets division coordinates, which
  // PlotTrace then replaces with samples and codes.
  area->DrawGrid(10, 8, Qt::black, Qt::white, Qt::DotLine);
  area->PlotTrace(codesOf(m, i), v.start, v.end, scale, wave::channelColour(s.ch[i].BackColor));

  if (const auto level = display::referenceLevel(w.ChOffset[i], w.VoltPerDiv[i])) {
    wave::placeInTwips(VrefLine_[i], display::PlaceLevelMark(kDsoWave, false, kDsoWave.left, *level),
                       tw);
    VrefLine_[i]->show();
  } else {
    VrefLine_[i]->hide();
  }
  VdivLabel_[i]->setText(qtext(display::vdivCaptionEach(w.VoltPerDiv[i])));

  // Position and view length are both counted from v.start: with p = 2500 and a view of 2000 to
  // 4000 the mark is asked for at 500 out of 2000. Widening to 64 bits first keeps the differences
  // from overflowing.
  const std::optional<int32_t> p = display::triggerPosition(w.Points, w.Delay, w.TimePerDiv);
  const std::optional<display::MarkLine> delay =
      p ? display::PlaceDelayMark(kDsoWave, int64_t{*p} - v.start, int64_t{v.end} - v.start)
        : std::nullopt;
  if (delay) {
    wave::placeInTwips(DelayMark_[i], *delay, tw);
    DelayMark_[i]->show();
  } else {
    DelayMark_[i]->hide();
  }
  // The caption uses the view's time per division, which can differ from w.TimePerDiv after a
  // zoom; the trigger position above is a place in the record and so uses the setup's value.
  TdivLabel_[i]->setText(qtext(display::tdivCaptionEach(v.timeDiv)));

  // Both reasons for having no mark, another trigger source or no level to show, end in nullopt,
  // so the line and its "Level" label are switched together below.
  const std::optional<int16_t> trigger =
      display::isTriggerChannel(w.TrigSource, n)
          ? display::triggerLevelMark(w.ChOffset[i], w.TrigLevel, w.VoltPerDiv[i])
          : std::nullopt;
  if (trigger) {
    // The mark goes to the plot's right edge, 1320 + 10000 = 11320 twips in the frame, while the
    // reference mark uses the left edge at 1320.
    wave::placeInTwips(
        TLLine_[i], display::PlaceLevelMark(kDsoWave, true, kDsoWave.left + kDsoWave.width, *trigger),
        tw);
    TLLine_[i]->show();
    TriggerLevel_[i]->show();
  } else {
    TLLine_[i]->hide();
    TriggerLevel_[i]->hide();
  }
}

// WaveformCommands installs the handler that turns the display type to Off; with none set, the
// window just closes.
void WaveForm::closeEvent(QCloseEvent* e) {
  e->accept();
  if (unload_) unload_();
}

}  // namespace pm::ui
