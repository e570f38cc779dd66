// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_reject.h"

#include <gtest/gtest.h>

namespace pm::sources {
namespace {

// Ten divisions of 1 ms over 10000 points are 1000 points per division. The zoom window is ten
// divisions of 100 us, or 1000 points, centred on 5000.
TEST(DsoReject, ZoomWindowAndCursorsOfATenThousandPointRecord) {
  // Main record 10000 points at 1 ms/div, no delay; zoom 100 us/div, no delay.
  const SampleRange zoom = ZoomWindow(10000, 1e-3f, 0.0f, 1e-4f, 0.0f);
  ASSERT_TRUE(zoom.ok()) << zoom.error;
  EXPECT_EQ(zoom.start, 4500);
  EXPECT_EQ(zoom.end, 5500);

  // Cursor replies count divisions from the screen centre, while positions count from the left
  // edge, so 5 is added: -3 becomes 2 and 2 becomes 7.
  const Cursors cur = ParseCursors("-3.00,2.00", "DH");
  EXPECT_TRUE(cur.on);
  EXPECT_EQ(cur.pos1, 2.0f);
  EXPECT_EQ(cur.pos2, 7.0f);

  // The window of 1000 samples has 100 per division, so the cursors land at 4500 + 200 and 4500 +
  // 700.
  const SampleRange reject = RejectRange(zoom.start, zoom.end, cur.pos1, cur.pos2);
  ASSERT_TRUE(reject.ok());
  EXPECT_EQ(reject.start, 4700);
  EXPECT_EQ(reject.end, 5200);
}

// Only the upper-case DH turns the cursors on; otherwise the positions are 1 and 9. A value
// without a leading number reads as 0, the centre, which is position 5.
TEST(DsoReject, CursorModes) {
  struct Case {
    const char* hcur;
    const char* curm;
    float pos1, pos2;
    bool on;
  } cases[] = {
      {"-3,2", "DHDV", 2, 7, true},
      {"2,-3", "DH", 2, 7, true},  // larger first: swapped
      {"-3,2", "DV", 1, 9, false},
      {"-3,2", "OFF", 1, 9, false},
      {"-3,2", "", 1, 9, false},
      {"-3,2", "dh", 1, 9, false},
      {"", "DH", 5, 5, true},
      {"-5.0E+00,5.0E+00", "DH", 0, 10, true},
      {"junk,1.5div", "DH", 5, 6.5f, true},
  };
  for (const auto& c : cases) {
    const Cursors cur = ParseCursors(c.hcur, c.curm);
    EXPECT_EQ(cur.pos1, c.pos1) << c.hcur << " " << c.curm;
    EXPECT_EQ(cur.pos2, c.pos2) << c.hcur << " " << c.curm;
    EXPECT_EQ(cur.on, c.on) << c.hcur << " " << c.curm;
  }
}

// RejectRange takes positions only and knows nothing of the on flag, so the off positions still
// give a range: 4500 + 100 to 4500 + 900.
TEST(DsoReject, CursorsOffMapOneAndNineDivisions) {
  const Cursors cur = ParseCursors("-3,2", "OFF");
  const SampleRange reject = RejectRange(4500, 5500, cur.pos1, cur.pos2);
  EXPECT_EQ(reject.start, 4600);
  EXPECT_EQ(reject.end, 5400);
}

TEST(DsoReject, ZoomDelayShiftsTheWindow) {
  // The zoom window delayed by one main division: a = (0 - 1e-3) / 1e-3 x 1000 = -1000.
  const SampleRange zoom = ZoomWindow(10000, 1e-3f, 0.0f, 1e-4f, 1e-3f);
  ASSERT_TRUE(zoom.ok());
  // A positive zoom delay moves the window towards lower indices, here 4500 - 1000.
  EXPECT_EQ(zoom.start, 3500);
  EXPECT_EQ(zoom.end, 4500);
}

TEST(DsoReject, ReversedZoomWindowIsSwappedBeforeTheCursorsAreMapped) {
  // A negative zoom time base gives a start after the end.
  const SampleRange zoom = ZoomWindow(10000, 1e-3f, 0.0f, -1e-4f, 0.0f);
  ASSERT_TRUE(zoom.ok());
  EXPECT_EQ(zoom.start, 4500);
  EXPECT_EQ(zoom.end, 5500);
  // On the unswapped window, 5500 to 4500, the cursors would land on 5300 and 4800 instead.
  const SampleRange reject = RejectRange(zoom.start, zoom.end, 2.0f, 7.0f);
  EXPECT_EQ(reject.start, 4700);
  EXPECT_EQ(reject.end, 5200);
}

// Both cases are needed: truncation would fail the first, and rounding halves up would fail the
// second.
TEST(DsoReject, HalvesRoundToEven) {
  // A cursor in the middle of a two-sample window lands on a half.
  EXPECT_EQ(RejectRange(4501, 4502, 5.0f, 5.0f).start, 4502);  // 4501.5
  EXPECT_EQ(RejectRange(4500, 4501, 5.0f, 5.0f).start, 4500);  // 4500.5
}

// A main time base of 0 leaves nothing to divide by. The other two calls give sample numbers far
// beyond int32_t, which must be reported rather than converted.
TEST(DsoReject, ZoomOnAZeroTimeBaseIsAnError) {
  const SampleRange zoom = ZoomWindow(10000, 0.0f, 0.0f, 1e-4f, 0.0f);
  EXPECT_FALSE(zoom.ok());
  EXPECT_FALSE(ZoomWindow(10000, 1e-3f, 0.0f, 1e30f, 0.0f).ok());
  EXPECT_FALSE(RejectRange(0, 2000000000, 1e10f, 1e10f).ok());
}

// 1e-5 takes the exponent form with two exponent digits, while 1e-3 stays plain. The digits are
// those of the float32 value; widened to double first, 1e-3f would print as 0.00100000004749745.
TEST(DsoReject, TimeBaseCommandUsesTheGeneralNumberForm) {
  EXPECT_EQ(TimeBaseCommand(1e-5f), "TDIV 1E-05");
  EXPECT_EQ(TimeBaseCommand(1e-3f), "TDIV 0.001");
  EXPECT_EQ(TimeBaseCommand(2.5e-7f), "TDIV 2.5E-07");
}

}  // namespace
}  // namespace pm::sources
