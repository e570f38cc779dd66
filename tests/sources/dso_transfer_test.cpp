// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pm::sources {
namespace {

using Commands = std::vector<std::string>;

// Checks how a waveform transfer is set up: the sampling mode picks byte or word samples,
// transferRange turns a record or a window into inclusive sample bounds, and requestCommands and
// blockBytes derive the command texts and the block size from them. The range comes first, and its
// ok() is tested before the bounds are used.
TEST(DsoTransfer, FormatCommands) {
  EXPECT_EQ(formatCommands(formatForSamplingMode("NORMAL")), Commands{"DTFORM BYTE"});
  EXPECT_EQ(formatCommands(formatForSamplingMode("PEAK")), Commands{"DTFORM BYTE"});
  EXPECT_EQ(formatCommands(formatForSamplingMode("HIGH_RES")),
            (Commands{"DTBORD H/L", "DTFORM WORD"}));
  EXPECT_EQ(formatCommands(formatForSamplingMode("AVERAGE")),
            (Commands{"DTBORD H/L", "DTFORM WORD"}));
  // Mode names are case-sensitive: the lower-case spelling misses HIGH_RES and gets bytes.
  EXPECT_EQ(formatForSamplingMode("high_res"), WaveFormat::Byte);
}

TEST(DsoTransfer, GateFirstOverTheWholeRecordThenTheOthersOverTheGate) {
  // Channel 4 as a gate in a record of 10000; its first pulse runs from 1000 to 2000.
  const TransferRange gate = transferRange(10000, true, 1000, 2000);
  ASSERT_TRUE(gate.ok());
  EXPECT_EQ(requestCommands(gate, sourceName(3)),
            (Commands{"DTPOINTS 10000", "DTSTART 0", "WAVESRC CH4", "DTWAVE?"}));

  const TransferRange ch2 = transferRange(10000, false, 1000, 2000);
  ASSERT_TRUE(ch2.ok());
  EXPECT_EQ(ch2.start, 1000);
  EXPECT_EQ(ch2.end, 2000);
  // Both bounds count: 2000 - 1000 + 1 = 1001 points, and the zero-based channel index 1 becomes
  // CH2.
  EXPECT_EQ(requestCommands(ch2, sourceName(1)),
            (Commands{"DTPOINTS 1001", "DTSTART 1000", "WAVESRC CH2", "DTWAVE?"}));
  EXPECT_EQ(blockBytes(ch2, WaveFormat::Word), 2002u);
  EXPECT_EQ(blockBytes(ch2, WaveFormat::Byte), 1001u);
}

TEST(DsoTransfer, RangeRules) {
  struct Case {
    int32_t points;
    bool whole;
    // A negative start becomes 10 before the end is looked at, so the window -1..5 gives 10..11: 5
    // lies below 10 and is replaced by start + 1.
    int32_t winStart, winEnd, start, end;
  } cases[] = {
      {10000, false, 0, 9999, 0, 9999},
      {10000, false, -5, 200, 10, 200},
      {10000, false, 500, 400, 500, 501},
      {10000, false, -1, 5, 10, 11},
      {10, true, 3, 4, 0, 9},
      {5000010, true, 0, 0, 0, 5000009},
      {5000011, false, 0, 5000010, 0, 5000010},
  };
  for (const auto& c : cases) {
    const TransferRange r = transferRange(c.points, c.whole, c.winStart, c.winEnd);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.start, c.start) << c.winStart << ".." << c.winEnd;
    EXPECT_EQ(r.end, c.end) << c.winStart << ".." << c.winEnd;
  }
  EXPECT_EQ(transferPoints(3), 10);
  EXPECT_EQ(transferPoints(10000), 10000);
}

TEST(DsoTransfer, RangeBeyondTheTablesFails) {
  // 5000011 is one past the largest end that RangeRules accepts.
  EXPECT_FALSE(transferRange(100, false, 0, 5000011).ok());
  EXPECT_FALSE(transferRange(100, false, 5000010, 5000009).ok());  // end becomes start + 1
  EXPECT_FALSE(transferRange(6000000, true, 0, 0).ok());
}

}  // namespace
}  // namespace pm::sources
