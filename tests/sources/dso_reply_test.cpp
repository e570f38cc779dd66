// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace pm::sources {
namespace {

// Either CR or LF ends the text, whichever comes first, and spaces are kept.
TEST(DsoReply, CutAtLineEndKeepsTheTextBeforeTheFirstLineEnd) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"12.5\r\n", "12.5"}, {"12.5", "12.5"},     {"\n", ""},         {"", ""},
      {"a\rb\n", "a"},      {"DH\nDHDV\n", "DH"}, {" ON \r", " ON "},
  };
  for (const auto& c : cases) EXPECT_EQ(CutAtLineEnd(c.text), c.expected) << c.text;
}

// A unit after the number is ignored, and text without a leading number reads as 0. The default is
// itself text and replaces the reply before it is read.
TEST(DsoReply, NumbersAreTheLeadingNumberWithDefaultsForEmptyReplies) {
  EXPECT_FLOAT_EQ(replyNumber("1.5E-03S"), 1.5e-3f);
  EXPECT_FLOAT_EQ(replyNumber(" -2.5V"), -2.5f);
  EXPECT_EQ(replyNumber("OFF"), 0.0f);
  EXPECT_EQ(replyNumber("", "1e-6"), 1e-6f);
  EXPECT_EQ(replyNumber(" ", "1"), 1.0f);
  // Only an empty reply or a single space takes the default.
  EXPECT_EQ(replyNumber("  ", "1"), 0.0f);
}

// The model is the second comma-separated field, and its last digit gives the channel count: 4 for
// DS-5354, 2 for DS-5352.
TEST(DsoReply, IdentityGivesModelAndChannelCount) {
  const Identity four = ParseIdentity("MAKER,DS-5354,S123456,1.02");
  ASSERT_TRUE(four.ok()) << four.error;
  EXPECT_EQ(four.model, "DS-5354");
  EXPECT_EQ(four.channelCount, 4);

  const Identity two = ParseIdentity("MAKER,DS-5352,S1,1");
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two.channelCount, 2);
}

// A reply without commas has no second field, even if it is a model name. Endings such as X, 9 and
// 0 give no usable channel count, and the count then stays 0.
TEST(DsoReply, IdentityWithoutAModelIsAnError) {
  for (const char* reply : {"", "DS-5354", "MAKER,,S1", "MAKER,DS-535X,S1", "\x07\x13garbage",
                            "MAKER,DS-5359,S1", "MAKER,DS-5350,S1"}) {
    const Identity id = ParseIdentity(reply);
    EXPECT_FALSE(id.ok()) << reply;
    EXPECT_EQ(id.channelCount, 0) << reply;
    EXPECT_NE(id.error.find("identification"), std::string::npos);
  }
}

// In DS-5454 the fifth character is 4, so the stop is needed. DS-5 has only four characters and X
// is not a digit; both answer no.
TEST(DsoReply, DisplayStopOnlyForModelsWhoseFifthCharacterIsAbove3) {
  EXPECT_FALSE(needsDisplayStop("DS-5354"));
  EXPECT_FALSE(needsDisplayStop("DS-5352"));
  EXPECT_TRUE(needsDisplayStop("DS-5454"));
  EXPECT_TRUE(needsDisplayStop("DS-5952"));
  EXPECT_FALSE(needsDisplayStop("DS-5"));
  EXPECT_FALSE(needsDisplayStop("DS-5X54"));
}

// The reply is rounded to an integer before the bit test, so 3 (binary 11) is complete and 2
// (binary 10) is not. -1 has every bit set, and 1e99, too large for an integer, counts as not
// complete.
TEST(DsoReply, AcquisitionCompleteWhenBit0OfTheStatusIsSet) {
  struct Case {
    const char* reply;
    bool complete;
  } cases[] = {
      {"1", true},    {"3", true},  {"255", true},   {"0", false},
      {"2", false},   {"", false},  {"abc", false},  {"0.5", false},  // rounds to the even 0
      {"1.5", false},                                                 // rounds to 2
      {"3.5", false},                                                 // rounds to 4
      {"1\n", true},  {"-1", true}, {"1e99", false},
  };
  for (const auto& c : cases) EXPECT_EQ(acquisitionComplete(c.reply), c.complete) << c.reply;
}

}  // namespace
}  // namespace pm::sources
