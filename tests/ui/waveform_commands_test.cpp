// SPDX-License-Identifier: GPL-3.0-or-later
// The zoom, display-type and colour commands of the waveform windows.
#include <QLabel>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "ui/waveform_canvas.h"
#include "ui/waveform_support.h"
#include "waveform_test_support.h"

namespace pm::ui::testing {
namespace {

// Drives the zoom, display-type and colour commands on a rig holding a model and two waveform
// windows, one for all channels together and one with a frame per channel. A command's effect is
// checked in up to three places: the view stored in the model's setup, child widgets looked up by
// name, and the picture drawn on a canvas. Comparing stored view with picture separates a view
// that was merely saved from one that was drawn. Hooks stand in for the main window where a
// command needs it, and Expand needs waves that are loaded and drawn once before it acts.
const QColor kYellow(255, 255, 0);

// GoogleTest builds a new fixture for each test, so zoom, colours and hooks set in one test do not
// reach the next.
class WaveformCommandsTest : public WaveformTest {
 protected:
  WaveformCommandsTest() {
    // Square waves that change level every 250 samples; the 2000 per channel offset keeps the
    // traces apart, and the highest value, 8000 + 2000 * 3 = 14000, still fits int16_t.
    rig.load(10000, [](int ch, int32_t i) { return int16_t((i / 250 % 2 ? 8000 : -8000) + 2000 * ch); });
  }
  QString tdiv() const { return rig.all.findChild<QLabel*>("TdivLabel")->text(); }
  bool errorPointShown() const {
    return rig.all.findChild<wave::LineMark*>("ErrorPointLine")->isVisible();
  }
  // Reads the view from the model, so it can be checked even while no window is visible.
  display::ViewRange view() const { return display::storedView(rig.model->setup); }

  WaveRig rig;
  display::ZoomControls texts{"10", "0"};
};

TEST_F(WaveformCommandsTest, ExpandDrawsTheExpandedViewAndSourceTheWholeRecord) {
  rig.model->setup.SearchPoint = 5000;
  rig.commands.Expand_Click(rig.settings, texts);
  // Zoom rate 10 leaves 10000 / 10 = 1000 samples, 500 on either side of sample 5000, and divides
  // the 1 ms per division to 100 us.
  EXPECT_EQ(view(), (display::ViewRange{4500, 5500, 0.001f / 10}));
  EXPECT_TRUE(rig.model->setup.ExpandedView);
  EXPECT_EQ(tdiv(), "100us/div");
  ASSERT_TRUE(errorPointShown());
  // The search mark stands at sample 5000 of the view 4500 .. 5500: the middle of the plot.
  const QLineF e = rig.all.findChild<wave::LineMark*>("ErrorPointLine")->line();
  EXPECT_NEAR(e.x1(), rig.all.dsoWave().width() / 2.0, 1.0);
  // Widget y grows downwards, so y2 below y1 in value means the mark rises from its start.
  EXPECT_LT(e.y2(), e.y1());
  EXPECT_LT(e.y1(), rig.all.dsoWave().height() / 2.0) << "just above the centre line";

  // The strip brackets the expanded part of the whole record.
  const WaveCanvas& strip = rig.all.waveSource();
  // 10000 samples span 9999 steps, which puts sample 0 on the left edge and sample 9999 on the
  // right.
  const double stripX = strip.width() / 9999.0;
  EXPECT_NEAR(rig.all.findChild<wave::LineMark*>("ExpRangeLine1")->line().x1(), 4500 * stripX, 1.0);
  EXPECT_NEAR(rig.all.findChild<wave::LineMark*>("ExpRangeLine2")->line().x1(), 5500 * stripX, 1.0);

  rig.commands.XReset_Click(rig.settings);
  EXPECT_EQ(view(), (display::ViewRange{0, 10000, 0.001f}));
  EXPECT_FALSE(rig.model->setup.ExpandedView);
  EXPECT_EQ(tdiv(), "1ms/div");
  EXPECT_FALSE(errorPointShown());
}

// The marks a user looks for: the strip's view brackets at least 6 pixels tall, the search mark
// in the NG colour at least 2 device pixels wide.
TEST_F(WaveformCommandsTest, ZoomMarkersAndSearchMarkAreLargeEnoughToSee) {
  rig.model->setup.SearchPoint = 5000;
  rig.commands.Expand_Click(rig.settings, texts);
  for (const char* name : {"ExpRangeLine1", "ExpRangeLine2"}) {
    const auto* m = rig.all.findChild<wave::LineMark*>(name);
    ASSERT_TRUE(m->isVisible()) << name;
    EXPECT_GE(m->line().y1() - m->line().y2(), 6.0) << name;
    EXPECT_GE(m->height(), 6) << name;
    // Rising from the strip's centre line.
    EXPECT_NEAR(m->line().y1(), rig.all.waveSource().height() / 2.0, 1.0) << name;
  }
  const auto* e = rig.all.findChild<wave::LineMark*>("ErrorPointLine");
  EXPECT_EQ(e->colour(), QColor(255, 0, 0));
  // Widget width is in logical pixels; the ratio turns it into device pixels, so the check also
  // holds on scaled displays.
  EXPECT_GE(e->width() * e->devicePixelRatioF(), 2.0);
}

TEST_F(WaveformCommandsTest, OffThenOnKeepsTheExpandedView) {
  texts = {"4", "-5"};
  rig.commands.Expand_Click(rig.settings, texts);
  // Rate 4 gives 10000 / 4 = 2500 samples; centre -5 puts them at the start of the record, and the
  // view keeps its full width there.
  ASSERT_EQ(view(), (display::ViewRange{0, 2500, 0.001f / 4}));
  // The deep copy stays as it is when the canvas draws again, so it can serve as the reference
  // below.
  const QImage expanded = rig.all.dsoWave().picture().copy();

  rig.commands.DispType_Click(0, rig.settings, texts);
  EXPECT_FALSE(rig.all.isVisible());
  EXPECT_FALSE(rig.each.isVisible());
  EXPECT_EQ(view(), (display::ViewRange{0, 2500, 0.001f / 4})) << "Off only stores the view";

  rig.commands.DispType_Click(1, rig.settings, texts);
  EXPECT_TRUE(rig.all.isVisible());
  EXPECT_EQ(view(), (display::ViewRange{0, 2500, 0.001f / 4}));
  EXPECT_TRUE(rig.model->setup.ExpandedView);
  EXPECT_EQ(rig.all.dsoWave().picture(), expanded);
  EXPECT_EQ(tdiv(), "250us/div");
}

TEST_F(WaveformCommandsTest, WhileOffTheViewIsStoredAndNothingDrawn) {
  rig.commands.Expand_Click(rig.settings, texts);
  const QImage expanded = rig.all.dsoWave().picture().copy();
  rig.commands.DispType_Click(0, rig.settings, texts);
  rig.commands.XReset_Click(rig.settings);
  EXPECT_EQ(view(), (display::ViewRange{0, 10000, 0.001f}));
  // The stored view is already the whole record, yet the canvas still holds the expanded picture:
  // drawing waits until a window is selected again.
  EXPECT_EQ(rig.all.dsoWave().picture(), expanded);
  EXPECT_FALSE(rig.all.isVisible());
  rig.commands.DispType_Click(1, rig.settings, texts);
  EXPECT_EQ(tdiv(), "1ms/div") << "the whole record, as Source left it";
}

TEST_F(WaveformCommandsTest, DisplayTypesShowTheirWindow) {
  struct Case {
    int index;
    bool all, each;
    display::DisplayType type;
  };
  // On is entered once from Each and once from Off, so both ways back to the common window are
  // covered.
  const Case cases[] = {{2, false, true, display::DisplayType::Each},
                        {1, true, false, display::DisplayType::On},
                        {0, false, false, display::DisplayType::Off},
                        {1, true, false, display::DisplayType::On}};
  for (const Case& c : cases) {
    rig.commands.DispType_Click(c.index, rig.settings, texts);
    EXPECT_EQ(rig.all.isVisible(), c.all) << c.index;
    EXPECT_EQ(rig.each.isVisible(), c.each) << c.index;
    EXPECT_EQ(rig.commands.displayType(), c.type) << c.index;
  }
  // An index outside 0-2 must leave both the type and the visible window as they were.
  rig.commands.DispType_Click(3, rig.settings, texts);  // no such option
  EXPECT_EQ(rig.commands.displayType(), display::DisplayType::On);
  EXPECT_TRUE(rig.all.isVisible());
}

TEST_F(WaveformCommandsTest, EachDrawsTheExpandedViewInEveryFrame) {
  rig.commands.Expand_Click(rig.settings, texts);
  rig.commands.DispType_Click(2, rig.settings, texts);
  EXPECT_EQ(view(), (display::ViewRange{4500, 5500, 0.001f / 10}));
  EXPECT_EQ(rig.each.findChild<QLabel*>("TdivLabel(3)")->text(), "100us/div");
  EXPECT_EQ(rig.each.dsoWave(3).coords().left, 4500);
  EXPECT_EQ(rig.each.dsoWave(3).coords().right, 5500);
}

TEST_F(WaveformCommandsTest, ZoomWaitsForWavesAndAFirstDrawing) {
  WaveRig fresh;
  // This fills the model but leaves the state's WavesLoaded unset, so both commands must do
  // nothing.
  fillWaves(*fresh.model, 10000, [](int, int32_t) { return int16_t{0}; });
  fresh.commands.Expand_Click(fresh.settings, texts);
  fresh.commands.XReset_Click(fresh.settings);
  EXPECT_FALSE(fresh.model->setup.ExpandedView);
  EXPECT_FALSE(fresh.all.isVisible());

  fresh.state.WavesLoaded = true;  // loaded, never drawn: Expand still does nothing
  fresh.commands.Expand_Click(fresh.settings, texts);
  EXPECT_FALSE(fresh.model->setup.ExpandedView);
  EXPECT_FALSE(fresh.state.WavesDrawn);
  // XReset makes the first drawing once waves are loaded, and showing the window comes with it.
  fresh.commands.XReset_Click(fresh.settings);
  EXPECT_TRUE(fresh.state.WavesDrawn);
  EXPECT_TRUE(fresh.all.isVisible());
}

TEST_F(WaveformCommandsTest, ZoomTextsComeBackLimited) {
  // Both texts are beyond their limits and are rewritten in place: 5000 becomes 2000 and 9 becomes
  // 5. At rate 2000 a record of 10000 samples leaves about 5, and the view must never shrink below
  // 2.
  texts = {"5000", "9"};
  rig.commands.Expand_Click(rig.settings, texts);
  EXPECT_EQ(texts.ZoomRate, "2000");
  EXPECT_EQ(texts.ExpCenter, "5");
  EXPECT_GE(view().end - view().start, 2);
}

TEST_F(WaveformCommandsTest, ClosingAWaveformWindowSelectsOff) {
  int offSelected = 0;
  // Closing a window calls this hook, which answers with the Off command as a click would. The
  // count of 1 after the close shows that hiding the window through Off does not call the hook a
  // second time.
  rig.commands.hooks().selectDisplayOff = [&] {
    ++offSelected;  // the main window's "Off" option runs its click handling
    rig.commands.DispType_Click(0, rig.settings, texts);
  };
  rig.all.close();
  EXPECT_EQ(offSelected, 1);
  EXPECT_EQ(rig.commands.displayType(), display::DisplayType::Off);
  EXPECT_FALSE(rig.all.isVisible());
  rig.commands.DispType_Click(1, rig.settings, texts);
  EXPECT_TRUE(rig.all.isVisible());

  rig.commands.DispType_Click(2, rig.settings, texts);
  rig.each.close();
  EXPECT_EQ(offSelected, 2);
  EXPECT_FALSE(rig.each.isVisible());
}

TEST_F(WaveformCommandsTest, ClosingWithoutAMainWindowStopsDrawing) {
  // With no hook set, the close itself must switch the type to Off; otherwise the next drawing
  // would show the window again.
  rig.all.close();
  EXPECT_EQ(rig.commands.displayType(), display::DisplayType::Off);
  rig.commands.XReset_Click(rig.settings);
  EXPECT_FALSE(rig.all.isVisible()) << "new drawings do not bring the window back";
}

// The colour commands set the frames and show the results again; the windows take a new
// colour at their next drawing only.
TEST_F(WaveformCommandsTest, ColourCommands) {
  std::vector<std::pair<int, int32_t>> set;
  int shown = 0;
  std::optional<int32_t> answer;
  rig.commands.hooks().setChannelBack = [&](int ch, int32_t c) { set.emplace_back(ch, c); };
  rig.commands.hooks().showResults = [&] { ++shown; };
  // The answer is captured by reference, so assigning it later changes what the next pick returns;
  // while it is empty, the pick counts as a cancel.
  rig.commands.hooks().pickColour = [&](QWidget*) { return answer; };

  EXPECT_EQ(rig.commands.ColorSet_Click(1, 16711935), 16711935) << "Cancel keeps the colour";
  // A cancel still passes the old colour to the frame and shows the results once.
  EXPECT_EQ(set.back(), (std::pair<int, int32_t>{1, 16711935}));
  EXPECT_EQ(shown, 1);

  answer = 0x000080FF;  // orange: red 255, green 128
  EXPECT_EQ(rig.commands.ColorSet_Click(0, 65535), 0x000080FF);
  EXPECT_EQ(set.back(), (std::pair<int, int32_t>{0, 0x000080FF}));
  EXPECT_EQ(shown, 2);
  // Channel indexes run from 0 to 3; for index 4 the given colour comes back and the results are
  // not shown again.
  EXPECT_EQ(rig.commands.ColorSet_Click(4, 123), 123) << "no channel 5";
  EXPECT_EQ(shown, 2);

  const QImage before = rig.all.dsoWave().picture().copy();
  // The hook above merely records colours, so the test itself puts the new one into the settings
  // that drawing reads.
  rig.settings.ch[0].BackColor = 0x000080FF;  // the frame's colour as the main window reads it
  EXPECT_EQ(rig.all.dsoWave().picture(), before) << "not redrawn by the colour command";
  rig.commands.XReset_Click(rig.settings);
  EXPECT_GT(countColour(rig.all.dsoWave().picture(), QColor(255, 128, 0)), 0);
  // Yellow, 65535, was channel 1's colour before; no pixel of it may remain after the redraw.
  EXPECT_EQ(countColour(rig.all.dsoWave().picture(), kYellow), 0);

  set.clear();
  EXPECT_EQ(rig.commands.ColorInit_Click(), core::kDefaultChannelBack);
  const std::vector<std::pair<int, int32_t>> defaults = {
      {0, 65535}, {1, 16711935}, {2, 16776960}, {3, 65280}};
  // The hook must be called once per channel in channel order with the default colours, and the
  // results shown once for the whole reset, not four times.
  EXPECT_EQ(set, defaults);
  EXPECT_EQ(shown, 3);
}

TEST_F(WaveformCommandsTest, SystemColourOfAChannelFollowsThePalette) {
  // The set high bit marks a system colour, with its index in the low byte. The expected colour is
  // read from the palette at run time because it depends on the desktop theme.
  rig.settings.ch[0].BackColor = static_cast<int32_t>(0x8000000Fu);  // button face
  rig.commands.XReset_Click(rig.settings);
  const QColor face = QApplication::palette().color(QPalette::Button);
  EXPECT_GT(countColour(rig.all.dsoWave().picture(), face), 0);
}

}  // namespace
}  // namespace pm::ui::testing
