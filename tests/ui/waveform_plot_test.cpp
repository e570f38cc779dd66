// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing of the two waveform windows: trace pixels where the codes put them, on both code
// scales, the labels and marks of each channel, and the retained picture.
#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ui/waveform_canvas.h"
#include "ui/waveform_support.h"
#include "waveform_test_support.h"

namespace pm::ui::testing {
namespace {

const QColor kYellow(255, 255, 0), kMagenta(255, 0, 255), kCyan(0, 255, 255), kGreen(0, 255, 0);

// Pixel row of a code on a plot of height h over the code range bottom .. top.
double rowOf(double code, double bottom, double top, int h) {
  return (top - code) / (top - bottom) * h;
}

// The rows of colour c in column x all lie within the trace's half width (2 pixels of the
// screen, device pixels times the picture's ratio) of the expected row, and there is at least
// one.
void expectTraceAt(const QImage& img, int x, const QColor& c, double row, const char* what) {
  const std::vector<int> rows = rowsOf(img, x, c);
  const double tolerance = 2.0 * img.devicePixelRatio() + 0.5 * (img.devicePixelRatio() - 1);
  ASSERT_FALSE(rows.empty()) << what << ": no trace pixel in column " << x;
  EXPECT_LE(std::abs(rows.front() - row), tolerance) << what << " column " << x;
  EXPECT_LE(std::abs(rows.back() - row), tolerance) << what << " column " << x;
}

template <class T>
T* child(QWidget& w, const QString& name) {
  T* c = w.findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name.toStdString();
  return c;
}

class WaveformPlot : public WaveformTest {
 protected:
  WaveRig rig;
};

// Channel 1 steps from -2 to +2 divisions in the middle of the record, channel 2 stays at
// +1 division, channel 3 at -3 divisions, channel 4 is ticked "OFF".
int16_t knownInstrumentCode(int ch, int32_t i, int32_t n) {
  switch (ch) {
    case 0: return i < n / 2 ? -16384 : 16384;
    case 1: return 8192;
    case 2: return -24576;
    default: return 0;
  }
}

TEST_F(WaveformPlot, InstrumentTracesLieWhereTheirCodesSay) {
  const int32_t n = 10000;  // 12-sample blocks: the reduced trace
  rig.settings.ch[3].DispOff = true;
  rig.load(n, [n](int ch, int32_t i) { return knownInstrumentCode(ch, i, n); });

  for (WaveCanvas* area : {&rig.all.dsoWave(), &rig.all.waveSource()}) {
    const QImage& img = area->picture();
    const int w = img.width(), h = img.height();
    const char* what = area == &rig.all.dsoWave() ? "DSOWave" : "WaveSource";
    expectTraceAt(img, w / 4, kYellow, rowOf(-16384, -32768, 32767, h), what);
    expectTraceAt(img, 3 * w / 4, kYellow, rowOf(16384, -32768, 32767, h), what);
    expectTraceAt(img, w / 3, kMagenta, rowOf(8192, -32768, 32767, h), what);
    expectTraceAt(img, 2 * w / 3, kCyan, rowOf(-24576, -32768, 32767, h), what);
    EXPECT_EQ(countColour(img, kGreen), 0) << what << ": channel 4 is ticked OFF";
    // The step is one vertical stroke in the middle, through the centre line.
    const int mid = static_cast<int>(std::lround(h * 0.5));
    const int dpr = static_cast<int>(std::lround(img.devicePixelRatio()));
    int strokes = 0;
    for (int x = w / 2 - 2 * dpr; x <= w / 2 + 2 * dpr; ++x) strokes += img.pixel(x, mid) == kYellow.rgb();
    EXPECT_GE(strokes, 1) << what;
    EXPECT_LE(strokes, 3 * dpr) << what;
  }
}

struct ScaleCase {
  const char* inputKind;
  int16_t code;
  double bottom, top;
};

TEST_F(WaveformPlot, BothWindowsFollowTheCodeScaleOfTheSource) {
  const ScaleCase cases[] = {
      {"DSO", 16384, -32768, 32767},  // +2 divisions of instrument codes
      {"DSO", -8192, -32768, 32767},
      {"FILE", 192, 0, 256},          // +2 divisions of wave-file codes
      {"FILE", 64, 0, 256},
  };
  for (int ch = 1; ch < 4; ++ch) rig.settings.ch[ch].DispOff = true;  // nothing over channel 1
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(std::string(c.inputKind) + " " + std::to_string(c.code));
    rig.state.InputKind = c.inputKind;
    for (int type : {1, 2}) {
      display::ZoomControls texts;
      rig.commands.DispType_Click(type, rig.settings, texts);
      rig.load(3000, [&](int, int32_t) { return c.code; });  // the exact trace
      WaveCanvas& area = type == 1 ? rig.all.dsoWave() : rig.each.dsoWave(0);
      const QImage& img = area.picture();
      expectTraceAt(img, img.width() / 2, kYellow, rowOf(c.code, c.bottom, c.top, img.height()),
                    type == 1 ? "all" : "each");
    }
  }
}

TEST_F(WaveformPlot, ASingleSpikeInABlockReachesItsCode) {
  const int32_t n = 1'000'000, spike = 500'123;  // blocks of 1250 samples
  rig.load(n, [&](int ch, int32_t i) { return int16_t(ch == 0 && i == spike ? 30000 : 0); }, 2);
  for (WaveCanvas* area : {&rig.all.dsoWave(), &rig.all.waveSource()}) {
    const QImage& img = area->picture();
    const int x = static_cast<int>(static_cast<double>(spike) / n * img.width());
    int top = img.height();
    for (int dx = -1; dx <= 1; ++dx) {
      const std::vector<int> rows = rowsOf(img, x + dx, kYellow);
      if (!rows.empty()) top = std::min(top, rows.front());
    }
    EXPECT_NEAR(top, rowOf(30000, -32768, 32767, img.height()), 2.0 * img.devicePixelRatio() + 0.5);
  }
}

// The picture has the screen's device pixels, and the trace is 2 pixels of the screen wide: 2
// device pixels at a ratio of 1, 4 at a ratio of 2 (the tests also run on a screen of ratio 2).
TEST_F(WaveformPlot, PicturesAreDrawnAtTheScreensDevicePixelRatio) {
  rig.settings.ch[1].DispOff = rig.settings.ch[2].DispOff = rig.settings.ch[3].DispOff = true;
  rig.load(3000, [](int, int32_t) { return int16_t{4096}; });  // half a division up, flat
  for (WaveCanvas* area : {&rig.all.dsoWave(), &rig.all.waveSource()}) {
    const QImage& img = area->picture();
    const double dpr = area->devicePixelRatioF();
    EXPECT_DOUBLE_EQ(img.devicePixelRatio(), dpr);
    EXPECT_EQ(img.width(), static_cast<int>(std::lround(area->width() * dpr)));
    EXPECT_EQ(img.height(), static_cast<int>(std::lround(area->height() * dpr)));
    const std::vector<int> rows = rowsOf(img, img.width() / 2, kYellow);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back() - rows.front() + 1, static_cast<int>(rows.size()));  // one run
    EXPECT_GE(static_cast<double>(rows.size()), 2 * dpr);
    EXPECT_LE(static_cast<double>(rows.size()), 2 * dpr + 1);
  }
  // The widget shows the picture at its logical size: the trace at the same logical height.
  const QImage shown = rig.all.dsoWave().grab().toImage();
  EXPECT_EQ(shown.size(), rig.all.dsoWave().picture().size());
}

TEST_F(WaveformPlot, LabelsOfTheDrawnChannels) {
  rig.settings.ch[3].DispOff = true;
  fillWaves(*rig.model, 10000, [](int, int32_t) { return int16_t{0}; });
  core::WaveSetup& s = rig.model->setup;
  s.TimePerDiv = 0.0005f;
  s.VoltPerDiv[1] = 2;
  s.ChOffset[0] = -0.25f;
  rig.state.WavesLoaded = true;
  rig.commands.DrawWaves(rig.settings, {0, 10000, s.TimePerDiv});

  EXPECT_EQ(child<QLabel>(rig.all, "VdivLabel(0)")->text(), "Ch1:500mV/div");
  EXPECT_EQ(child<QLabel>(rig.all, "VdivLabel(1)")->text(), "Ch2:2V/div");
  EXPECT_EQ(child<QLabel>(rig.all, "VOffsetL(0)")->text(), "Offset:-250mV");
  EXPECT_EQ(child<QLabel>(rig.all, "VOffsetL(1)")->text(), "Offset:0V");
  EXPECT_EQ(child<QLabel>(rig.all, "TdivLabel")->text(), "500us/div");
  EXPECT_EQ(child<QLabel>(rig.all, "VdivLabel(0)")->palette().color(QPalette::Window), kYellow);
  EXPECT_EQ(child<QLabel>(rig.all, "VOffsetL(2)")->palette().color(QPalette::Window), kCyan);
  for (const char* name : {"VdivLabel(3)", "VOffsetL(3)"})
    EXPECT_FALSE(child<QLabel>(rig.all, name)->isVisible()) << name;
  EXPECT_FALSE(child<wave::LineMark>(rig.all, "VrefLine(3)")->isVisible());
  EXPECT_TRUE(child<wave::LineMark>(rig.all, "VrefLine(2)")->isVisible());

  display::ZoomControls texts;
  rig.commands.DispType_Click(2, rig.settings, texts);
  EXPECT_EQ(child<QLabel>(rig.each, "VdivLabel(0)")->text(), "500mV/div");
  EXPECT_EQ(child<QLabel>(rig.each, "TdivLabel(0)")->text(), "500us/div");
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(child<QGroupBox>(rig.each, wave::arrayName("Ch1Frame", i))->isVisible(), i != 3) << i;
}

// Trigger level marks appear only on the channel whose digit ends TrigSource.
TEST_F(WaveformPlot, TriggerMarksOnlyOnTheTriggerChannel) {
  const QColor colours[] = {kYellow, kMagenta, kCyan, kGreen};
  for (int trig = 1; trig <= 4; ++trig) {
    SCOPED_TRACE(trig);
    fillWaves(*rig.model, 10000, [](int, int32_t) { return int16_t{0}; });
    rig.model->setup.TrigSource = "CH" + std::to_string(trig);
    rig.model->setup.TrigLevel = 0.5f;  // one division above the centre: level code 160
    rig.state.WavesLoaded = true;
    display::ZoomControls texts;
    rig.commands.DispType_Click(1, rig.settings, texts);
    auto* trline = child<wave::LineMark>(rig.all, "Trline");
    EXPECT_TRUE(trline->isVisible());
    EXPECT_EQ(trline->colour(), colours[trig - 1]);
    // Right of the plot, 3000 of its 8000 twips from the top (160 of 256 codes up).
    const WaveCanvas& plot = rig.all.dsoWave();
    const wave::TwipScale tw = wave::TwipScale::of(&rig.all);
    EXPECT_NEAR(trline->line().y1(), 3000 * tw.y, 1.0);
    EXPECT_NEAR(trline->line().x1(), plot.geometry().left() + plot.width(), 1.0);

    rig.commands.DispType_Click(2, rig.settings, texts);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(child<wave::LineMark>(rig.each, wave::arrayName("TLLine", i))->isVisible(),
                i == trig - 1)
          << i;
      EXPECT_EQ(child<QLabel>(rig.each, wave::arrayName("TriggerLevel", i))->isVisible(),
                i == trig - 1)
          << i;
    }
  }
}

TEST_F(WaveformPlot, NoTriggerMarkForASourceOfNoChannel) {
  fillWaves(*rig.model, 10000, [](int, int32_t) { return int16_t{0}; });
  rig.model->setup.TrigSource = "EXT";
  rig.state.WavesLoaded = true;
  rig.commands.DrawWaves(rig.settings, {0, 10000, 0.001f});
  EXPECT_FALSE(child<wave::LineMark>(rig.all, "Trline")->isVisible());
}

TEST_F(WaveformPlot, ReferenceAndTriggerPositionMarks) {
  fillWaves(*rig.model, 10000, [](int, int32_t) { return int16_t{0}; });
  rig.model->setup.ChOffset[1] = -0.25f;  // half a division down: level 112
  rig.state.WavesLoaded = true;
  rig.commands.DrawWaves(rig.settings, {0, 10000, 0.001f});

  const QRect plot = rig.all.dsoWave().geometry();
  const wave::TwipScale tw = wave::TwipScale::of(&rig.all);
  const QLineF ref0 = child<wave::LineMark>(rig.all, "VrefLine(0)")->line();
  EXPECT_NEAR(ref0.y1(), plot.top() + plot.height() / 2.0, 1.0) << "offset 0: the middle";
  EXPECT_NEAR(ref0.x2(), plot.left(), 1.0) << "ends at the plot's left edge";
  EXPECT_LT(ref0.x1(), ref0.x2());
  EXPECT_NEAR(child<wave::LineMark>(rig.all, "VrefLine(1)")->line().y1(),
              (8000 - 112 * 8000.0 / 256) * tw.y, 1.0);
  EXPECT_EQ(child<wave::LineMark>(rig.all, "VrefLine(0)")->colour(), kYellow);

  // Delay 0, whole record: under the middle of the plot.
  const QLineF delay = child<wave::LineMark>(rig.all, "DelayMark")->line();
  EXPECT_NEAR(delay.x1(), plot.left() + plot.width() / 2.0, 1.0);
  EXPECT_NEAR(delay.y1(), plot.bottom() + 1, 1.0);
  EXPECT_GT(delay.y2(), delay.y1());

  // Expanded to 0 .. 2500 the trigger sample 5000 lies beyond the right edge.
  display::ZoomControls texts{"4", "-5"};
  rig.commands.Expand_Click(rig.settings, texts);
  EXPECT_GT(child<wave::LineMark>(rig.all, "DelayMark")->line().x1(), plot.right() + plot.width() / 2);
}

TEST_F(WaveformPlot, ObjectNamesTitlesAndSizes) {
  EXPECT_EQ(rig.all.objectName(), "WaveFormAll");
  EXPECT_EQ(rig.all.windowTitle(), "DSO Wave(All)");
  EXPECT_EQ(rig.each.objectName(), "WaveForm");
  EXPECT_EQ(rig.each.windowTitle(), "DSO Wave(Each)");
  for (const char* name : {"WaveSource", "DSOWave", "ExpRangeLine1", "ExpRangeLine2", "Label1",
                           "Label2", "Ch1Frame(0)", "ErrorPointLine", "VdivLabel(3)",
                           "VOffsetL(3)", "VrefLine(3)", "TdivLabel", "Trline", "TriggerLevel(0)",
                           "DelayMark"})
    EXPECT_NE(rig.all.findChild<QWidget*>(name), nullptr) << name;
  for (const char* name : {"Ch1Frame(3)", "DSOWave(3)", "TriggerLevel(3)", "VdivLabel(3)",
                           "TdivLabel(3)", "VrefLine(3)", "TLLine(3)", "DelayMark(3)"})
    EXPECT_NE(rig.each.findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(child<QLabel>(rig.all, "Label1")->text(), "Source Waves");
  EXPECT_EQ(child<QGroupBox>(rig.each, "Ch1Frame(2)")->title(), "Ch3");

  const double dpiX = rig.all.logicalDpiX(), dpiY = rig.all.logicalDpiY();
  EXPECT_EQ(rig.all.dsoWave().width(), std::lround(10000 * dpiX / 1440));
  EXPECT_EQ(rig.all.dsoWave().height(), std::lround(8000 * dpiY / 1440));
  EXPECT_EQ(rig.all.waveSource().width(), std::lround(10005 * dpiX / 1440));
  EXPECT_EQ(rig.each.dsoWave(1).height(), std::lround(1200 * dpiY / 1440));
  EXPECT_EQ(rig.all.width(), std::lround(13605 * dpiX / 1440));
}

TEST_F(WaveformPlot, AnUncoveredWindowShowsWhatWasDrawnLast) {
  display::ZoomControls texts;
  rig.commands.DispType_Click(2, rig.settings, texts);
  rig.load(5000, [](int ch, int32_t i) { return int16_t((i / 500 % 2 ? 12000 : -12000) + ch * 100); });
  const QImage drawn = rig.each.dsoWave(0).picture().copy();
  rig.each.hide();
  QApplication::processEvents();
  rig.each.show();
  QApplication::processEvents();
  const QImage shown = rig.each.dsoWave(0).grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, drawn);
  EXPECT_GT(countColour(drawn, kYellow), 0);
}

TEST_F(WaveformPlot, NothingIsDrawnWithoutWaves) {
  fillWaves(*rig.model, 10000, [](int, int32_t) { return int16_t{0}; });
  const QImage before = rig.all.dsoWave().picture().copy();
  rig.commands.DrawWaves(rig.settings, {0, 10000, 0.001f});
  EXPECT_FALSE(rig.state.WavesDrawn);
  EXPECT_FALSE(rig.all.isVisible());
  EXPECT_EQ(rig.all.dsoWave().picture(), before);
  EXPECT_EQ(rig.model->setup.ViewEnd, 0) << "the view is not stored either";
}

TEST_F(WaveformPlot, ChannelsOfATwoChannelSetOrSwitchedOffAreNotDrawn) {
  rig.load(4000, [](int ch, int32_t) { return int16_t(ch * 4000 - 6000); }, 2);
  const QImage& img = rig.all.dsoWave().picture();
  EXPECT_GT(countColour(img, kYellow), 0);
  EXPECT_GT(countColour(img, kMagenta), 0);
  EXPECT_EQ(countColour(img, kCyan), 0);
  EXPECT_EQ(countColour(img, kGreen), 0);

  rig.model->setup.ChDisplay[1] = "OFF";  // not displayed on the instrument
  rig.commands.DrawWaves(rig.settings, {0, 4000, 0.001f});
  EXPECT_EQ(countColour(rig.all.dsoWave().picture(), kMagenta), 0);
  EXPECT_FALSE(child<QLabel>(rig.all, "VdivLabel(1)")->isVisible());
}

TEST_F(WaveformPlot, AViewPastTheRecordDrawsWhatTheRecordHolds) {
  rig.load(1000, [](int ch, int32_t) { return int16_t(ch == 0 ? 8192 : -20000); });
  rig.model->WavePoints = 600;  // the tables hold fewer samples than the view asks for
  rig.commands.DrawWaves(rig.settings, {0, 1000, 0.001f});
  const QImage& img = rig.all.dsoWave().picture();
  const int row = static_cast<int>(rowOf(8192, -32768, 32767, img.height()));
  EXPECT_FALSE(rowsOf(img, img.width() / 2, kYellow).empty());
  const int far = img.width() * 8 / 10;
  for (int dy = -2; dy <= 2; ++dy) EXPECT_NE(img.pixel(far, row + dy), kYellow.rgb());
}

// A setup that gives no place for a mark (volts or time per division of 0) and views that hold
// no sample draw what they can and hide the rest.
TEST_F(WaveformPlot, SetupsWithoutAPlaceForAMark) {
  fillWaves(*rig.model, 10000, [](int ch, int32_t) { return int16_t(ch == 0 ? 4000 : -30000); });
  rig.model->setup.VoltPerDiv[0] = 0;
  rig.model->setup.TimePerDiv = 0;
  rig.state.WavesLoaded = true;
  rig.commands.DrawWaves(rig.settings, {0, 10000, 0});
  EXPECT_FALSE(child<wave::LineMark>(rig.all, "VrefLine(0)")->isVisible());
  EXPECT_TRUE(child<wave::LineMark>(rig.all, "VrefLine(1)")->isVisible());
  EXPECT_FALSE(child<wave::LineMark>(rig.all, "DelayMark")->isVisible());
  EXPECT_FALSE(child<wave::LineMark>(rig.all, "Trline")->isVisible());
  EXPECT_GT(countColour(rig.all.dsoWave().picture(), kYellow), 0) << "the trace is drawn";

  for (const display::ViewRange v : {display::ViewRange{5000, 4000, 1}, display::ViewRange{-5, 100, 1},
                                     display::ViewRange{20000, 30000, 1}}) {
    rig.commands.DrawWaves(rig.settings, v);
    EXPECT_EQ(countColour(rig.all.dsoWave().picture(), kYellow), 0) << v.start << " " << v.end;
    EXPECT_GT(countColour(rig.all.waveSource().picture(), kYellow), 0) << "the whole record";
  }
}

}  // namespace
}  // namespace pm::ui::testing
