// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/zoom.h"

#include <gtest/gtest.h>

#include <string>

#include "display/wave_view.h"

namespace pm::display {
namespace {

struct ExpandCase {
  const char* rate;
  const char* centre;
  int32_t points;
  int32_t start, end;
  float timeDiv;                     // for a time per division of 1
  const char* rateText;              // the texts afterwards
  const char* centreText;
};

TEST(Zoom, ExpandRange) {
  const ExpandCase cases[] = {
      {"10", "0", 10000, 4500, 5500, 0.1f, "10", "0"},
      {"4", "-5", 10000, 0, 2500, 0.25f, "4", "-5"},
      // Centre 10000 limited to 9999: 9999 - 2499.75 -> 7499, 0.25 + 9999 -> 9999.
      {"4", "5", 10000, 7499, 9999, 0.25f, "4", "5"},
      // A centre at three quarters of the record stays at three quarters of the view.
      {"4", "2.5", 10000, 5625, 8125, 0.25f, "4", "2.5"},
      // A factor below 1, empty or not a number becomes 1: the whole record.
      {"0.5", "0", 10000, 0, 10000, 1.0f, "1", "0"},
      {"", "0", 10000, 0, 10000, 1.0f, "1", "0"},
      {"abc", "0", 10000, 0, 10000, 1.0f, "1", "0"},
      {"-3", "1", 10000, 0, 10000, 1.0f, "1", "1"},
      // Above 2000 the factor is 2000: 5000 -+ 2.5, rounded to even.
      {"2500", "0", 10000, 4998, 5002, 1.0f / 2000, "2000", "0"},
      {"1e9", "0", 10000, 4998, 5002, 1.0f / 2000, "2000", "0"},
      // The centre is limited to -5 .. 5; a centre that is not a number is the middle.
      {"4", "7", 10000, 7499, 9999, 0.25f, "4", "5"},
      {"4", "-12", 10000, 0, 2500, 0.25f, "4", "-5"},
      {"10", "x", 10000, 4500, 5500, 0.1f, "10", "x"},
      {"10", "1e400", 10000, 8999, 9999, 0.1f, "10", "5"},
      // Leading numbers are read leniently.
      {"10x", " 0div", 10000, 4500, 5500, 0.1f, "10x", " 0div"},
  };
  for (const auto& c : cases) {
    ZoomControls t{c.rate, c.centre};
    const auto v = ExpandRange(t, c.points, 1.0f);
    ASSERT_TRUE(v) << c.rate << " " << c.centre;
    EXPECT_EQ(v->start, c.start) << c.rate << " " << c.centre;
    EXPECT_EQ(v->end, c.end) << c.rate << " " << c.centre;
    EXPECT_FLOAT_EQ(v->timeDiv, c.timeDiv) << c.rate << " " << c.centre;
    EXPECT_EQ(t.ZoomRate, c.rateText);
    EXPECT_EQ(t.ExpCenter, c.centreText);
  }
}

TEST(Zoom, CentredRangePutsTheSampleInTheMiddle) {
  struct Case {
    const char* rate;
    int32_t points, centre;
    int32_t start, end;
  } cases[] = {
      {"10", 10000, 5000, 4500, 5500},
      {"10", 10000, 1234, 734, 1734},
      // Near either end the view is shifted inside the record, keeping its width.
      {"10", 10000, 100, 0, 1000},
      {"10", 10000, 9990, 9000, 10000},
      {"4", 10000, -50, 0, 2500},
      {"4", 10000, 20000, 7500, 10000},
      // The factor as the expansion reads it: below 1 the whole record, above 2000 2000.
      {"0.5", 10000, 3000, 0, 10000},
      {"abc", 10000, 3000, 0, 10000},
      {"1e9", 10000, 3000, 2998, 3003},
      // Never narrower than two samples.
      {"2000", 10, 5, 4, 6},
      {"2000", 1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    const ZoomControls t{c.rate, "0"};
    const auto v = CentredRange(t, c.points, 1.0f, c.centre);
    ASSERT_TRUE(v) << c.rate << " " << c.centre;
    EXPECT_EQ(v->start, c.start) << c.rate << " " << c.centre;
    EXPECT_EQ(v->end, c.end) << c.rate << " " << c.centre;
    EXPECT_FLOAT_EQ(v->timeDiv, static_cast<float>(c.end - c.start) / c.points) << c.rate;
    EXPECT_EQ(t.ZoomRate, c.rate);  // the texts stay as typed
  }
  EXPECT_FALSE(CentredRange(ZoomControls{}, 0, 1.0f, 0));
}

TEST(Zoom, NarrowViewIsWidenedToTwoSamples) {
  // A record of 10 samples expanded 2000 times leaves less than one sample.
  struct Case {
    const char* centre;
    int32_t points, start, end;
  } cases[] = {{"0", 10, 4, 6}, {"5", 10, 8, 10}, {"-5", 10, 0, 2}, {"0", 2, 0, 2},
               {"0", 1, 0, 1}, {"5", 3, 1, 3}};
  for (const auto& c : cases) {
    ZoomControls t{"2000", c.centre};
    const auto v = ExpandRange(t, c.points, 0.001f);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->start, c.start) << c.centre << " of " << c.points;
    EXPECT_EQ(v->end, c.end) << c.centre << " of " << c.points;
    // The label tells the time per division of the view actually shown.
    EXPECT_FLOAT_EQ(v->timeDiv, 0.001f * static_cast<float>(c.end - c.start) / c.points);
  }
  ZoomControls t{"10", "0"};
  EXPECT_FALSE(ExpandRange(t, 0, 0.001f));
  EXPECT_EQ(t.ZoomRate, "10");
}

TEST(Zoom, ExpandNeedsDrawnWavesAndDoesNotCompound) {
  core::WaveSetup s;
  s.Points = 10000;
  s.TimePerDiv = 0.001f;
  ZoomControls t;
  EXPECT_FALSE(Expand_Click(s, t, false, true));
  EXPECT_FALSE(Expand_Click(s, t, true, false));
  EXPECT_FALSE(s.ExpandedView);

  const auto first = Expand_Click(s, t, true, true);
  ASSERT_TRUE(first);
  EXPECT_TRUE(s.ExpandedView);
  EXPECT_EQ(*first, (ViewRange{4500, 5500, 0.001f / 10}));
  EXPECT_EQ(Expand_Click(s, t, true, true), first);  // from the whole record again

  // A factor that becomes 1 still counts as expanded.
  ZoomControls one{"0.5", "0"};
  EXPECT_EQ(Expand_Click(s, one, true, true), (ViewRange{0, 10000, 0.001f}));
  EXPECT_TRUE(s.ExpandedView);
}

TEST(Zoom, SourceShowsTheWholeRecord) {
  core::WaveSetup s;
  s.Points = 10000;
  s.TimePerDiv = 0.002f;
  s.ExpandedView = true;
  EXPECT_FALSE(XReset_Click(s, false));
  EXPECT_TRUE(s.ExpandedView);
  EXPECT_EQ(XReset_Click(s, true), (ViewRange{0, 10000, 0.002f}));
  EXPECT_FALSE(s.ExpandedView);
}

TEST(DisplayType, WindowsAndCaptions) {
  EXPECT_EQ(windowsFor(DisplayType::Off), (WindowVisibility{false, false}));
  EXPECT_EQ(windowsFor(DisplayType::On), (WindowVisibility{true, false}));
  EXPECT_EQ(windowsFor(DisplayType::Each), (WindowVisibility{false, true}));
  EXPECT_EQ(displayTypeFromIndex(0), DisplayType::Off);
  EXPECT_EQ(displayTypeFromIndex(2), DisplayType::Each);
  EXPECT_FALSE(displayTypeFromIndex(3));
  EXPECT_FALSE(displayTypeFromIndex(-1));
  EXPECT_EQ(displayTypeCaption(DisplayType::Off), "Off");
  EXPECT_EQ(displayTypeCaption(DisplayType::On), "On");
  EXPECT_EQ(displayTypeCaption(DisplayType::Each), "Each");
}

TEST(DisplayType, OffThenOnKeepsTheExpandedView) {
  core::WaveSetup s;
  s.Points = 10000;
  s.TimePerDiv = 0.001f;
  ZoomControls t{"10", "0"};
  const auto expanded = Expand_Click(s, t, true, true);
  ASSERT_TRUE(expanded);
  storeView(s, *expanded);

  const DisplayChange off = DispType_Click(DisplayType::Off, s, t, true, true);
  EXPECT_EQ(off.windows, (WindowVisibility{false, false}));
  ASSERT_TRUE(off.view);  // stored, not drawn
  storeView(s, *off.view);
  EXPECT_EQ(storedView(s), *expanded);

  const DisplayChange on = DispType_Click(DisplayType::On, s, t, true, true);
  EXPECT_EQ(on.windows, (WindowVisibility{true, false}));
  EXPECT_EQ(on.view, expanded);
  EXPECT_TRUE(s.ExpandedView);

  // Unexpanded, a display type change shows the whole record.
  XReset_Click(s, true);
  EXPECT_EQ(DispType_Click(DisplayType::Each, s, t, true, true).view,
            (ViewRange{0, 10000, 0.001f}));
  // Without waves nothing is drawn.
  EXPECT_FALSE(DispType_Click(DisplayType::On, s, t, false, false).view);
}

}  // namespace
}  // namespace pm::display
