// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/marks.h"

#include <gtest/gtest.h>

#include "display/plot_scale.h"

namespace pm::display {
namespace {

// The large plot of the all-channel window inside its frame, in twips.
constexpr AreaRect kPlot{2760, 0, 10000, 8000};

// Level 0 is the plot's bottom edge and 256 its top, so y = 8000 - level x 8000 / 256: 144 gives
// 3500. Levels beyond the range are not clamped: 300 gives -1375, above the plot, and -32 gives
// 9000, below it.
TEST(Marks, LevelMarkBesideThePlot) {
  struct Case {
    int32_t level;
    double y;
  } cases[] = {{128, 4000}, {0, 8000}, {256, 0}, {144, 3500}, {300, -1375}, {-32, 9000}};
  for (const auto& c : cases) {
    // The third argument is the x of the plot edge the mark touches; a left mark runs from 100
    // twips outside up to that edge.
    const MarkLine left = PlaceLevelMark(kPlot, false, kPlot.left, c.level);
    EXPECT_EQ(left.y1, c.y) << c.level;
    EXPECT_EQ(left.y2, c.y) << c.level;
    EXPECT_EQ(left.x1, 2660);
    EXPECT_EQ(left.x2, 2760);
  }
  // On the right the mark starts at the edge, 2760 + 10000, and runs 100 twips outward.
  const MarkLine right = PlaceLevelMark(kPlot, true, kPlot.left + kPlot.width, 128);
  EXPECT_EQ(right.x1, 12760);
  EXPECT_EQ(right.x2, 12860);
  EXPECT_EQ(right.y1, 4000);
}

TEST(Marks, DelayMarkUnderThePlot) {
  // Position 5000 of a view 10000 long lies half way: 2760 + 0.5 x 10000 = 7760. The mark hangs
  // 100 twips below the bottom edge.
  const auto mid = PlaceDelayMark(kPlot, 5000, 10000);
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->x1, 7760);
  EXPECT_EQ(mid->x2, 7760);
  EXPECT_EQ(mid->y1, 8000);
  EXPECT_EQ(mid->y2, 8100);
  EXPECT_EQ(PlaceDelayMark(kPlot, -2500, 10000)->x1, 260);  // left of the plot, not clipped
  EXPECT_EQ(PlaceDelayMark(kPlot, 15000, 10000)->x1, 17760);
  // The view's length is the divisor, so a length of zero or less gives no mark.
  EXPECT_FALSE(PlaceDelayMark(kPlot, 0, 0));
  EXPECT_FALSE(PlaceDelayMark(kPlot, 0, -5));
}

TEST(Marks, TriggerDelayZeroStandsUnderTheMiddleOfTheUnexpandedView) {
  for (int32_t n : {10000, 5'000'000, 10001}) {
    const auto p = triggerPosition(n, 0.0f, 0.001f);
    ASSERT_TRUE(p);
    const auto m = PlaceDelayMark(kPlot, *p - 0, n - 0);
    ASSERT_TRUE(m);
    // One sample's width is allowed: for 10001 samples the middle, 5000.5, is rounded to 5000,
    // which puts the mark half a sample to the left.
    EXPECT_NEAR(m->x1, kPlot.left + kPlot.width / 2, kPlot.width / n);
  }
}

// The record is ten divisions wide with zero delay at its middle: 10000 / 2 + (0.002 / 0.001) x
// 1000 = 7000.
TEST(Marks, TriggerPosition) {
  EXPECT_EQ(triggerPosition(10000, 0.0f, 0.001f), 5000);
  EXPECT_EQ(triggerPosition(10000, 0.002f, 0.001f), 7000);   // two divisions right
  EXPECT_EQ(triggerPosition(10000, -0.0005f, 0.001f), 4500);
  EXPECT_EQ(triggerPosition(10001, 0.0f, 0.001f), 5000);     // 5000.5, halves to even
  EXPECT_EQ(triggerPosition(10003, 0.0f, 0.001f), 5002);     // 5001.5
  EXPECT_FALSE(triggerPosition(10000, 0.0f, 0.0f));          // no time base
  EXPECT_FALSE(triggerPosition(10000, 1.0f, 1e-30f));        // beyond 32 bits
}

// A division is 32 levels and the middle is 128: 0.25 / 0.5 x 32 = 16 above it gives 144, and -1 /
// 0.5 x 32 = -64 gives 64.
TEST(Marks, ReferenceAndTriggerLevels) {
  EXPECT_EQ(referenceLevel(0.0f, 0.5f), 128);  // offset 0: the vertical middle
  EXPECT_EQ(referenceLevel(0.25f, 0.5f), 144);
  EXPECT_EQ(referenceLevel(-1.0f, 0.5f), 64);
  EXPECT_EQ(referenceLevel(1.0f / 64, 1.0f), 128);  // 128.5, halves to even
  EXPECT_EQ(referenceLevel(3.0f / 64, 1.0f), 130);  // 129.5
  EXPECT_FALSE(referenceLevel(0.0f, 0.0f));
  EXPECT_FALSE(referenceLevel(1.0f, 0.0f));
  EXPECT_FALSE(referenceLevel(1e6f, 1e-3f));  // beyond 16 bits
  // The first two arguments are added before scaling: (0.5 + 1.0) / 0.5 = 3 divisions, so 128 + 96
  // = 224.
  EXPECT_EQ(triggerLevelMark(0.0f, 0.25f, 0.5f), 144);
  EXPECT_EQ(triggerLevelMark(-0.25f, 0.25f, 0.5f), 128);
  EXPECT_EQ(triggerLevelMark(0.5f, 1.0f, 0.5f), 224);
}

TEST(Marks, OnlyTheTriggerChannelGetsATriggerMark) {
  // The source may be written with or without the "CH" prefix.
  for (const char* src : {"CH2", "2"})
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(isTriggerChannel(src, n), n == 2) << src << n;
  for (const char* src : {"", "EXT", "LINE", "CH5"})
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(isTriggerChannel(src, n)) << src << n;
}

TEST(Marks, LinesInsideThePlotFollowTheSourceScale) {
  const CodeScale dso = codeScaleFor(WaveSource::Instrument);
  const CodeScale file = codeScaleFor(WaveSource::WaveFile);
  EXPECT_FALSE(errorPointLine(false, 1234, dso));
  const auto e = errorPointLine(true, 1234, dso);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->x1, 1234);
  EXPECT_EQ(e->x2, 1234);
  EXPECT_EQ(e->y1, 360);
  EXPECT_EQ(e->y2, 4440);
  // The file scale has 256 codes where the instrument has 65536, and its centre is 128 instead of
  // 0, so the same height becomes 128 + y / 256.
  const auto f = errorPointLine(true, 1234, file);
  EXPECT_EQ(f->y1, 128 + 360.0 / 256);
  EXPECT_EQ(f->y2, 128 + 4440.0 / 256);

  // The first line stands at the start of the range and the second at its end; both rise from the
  // centre code to 1800.
  const auto r = expRangeLines(4500, 5500, dso);
  EXPECT_EQ(r[0].x1, 4500);
  EXPECT_EQ(r[1].x2, 5500);
  EXPECT_EQ(r[0].y1, 0);
  EXPECT_EQ(r[0].y2, 1800);
  const auto rf = expRangeLines(4500, 5500, file);
  EXPECT_EQ(rf[1].y1, 128);
  EXPECT_EQ(rf[1].y2, 128 + 1800.0 / 256);
}

}  // namespace
}  // namespace pm::display
