// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_codec.h"

#include <gtest/gtest.h>

namespace pm::core {
namespace {

TEST(TextCodec, ShiftJisBothWays) {
  struct Case { const char* utf8; const char* sjis; };
  const Case cases[] = {
      {"Sample1,0.5", "Sample1,0.5"},              // ASCII passes unchanged
      {"σ(s)", "\x83\xd0(s)"},                    // the results header's sigma
      {"結果コピー", "\x8c\x8b\x89\xca\x83\x52\x83\x73\x81\x5b"},
      {"｡", "\xa1"},                              // half-width full stop of the messages
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toShiftJis(c.utf8), c.sjis) << c.utf8;
    EXPECT_EQ(fromShiftJis(c.sjis), c.utf8) << c.utf8;
  }
  // A character Shift_JIS cannot hold becomes "?", the rest stays.
  EXPECT_EQ(toShiftJis("a😀b"), "a?b");
}

TEST(TextCodec, TextThatIsNotShiftJisIsReadAsUtf8) {
  // UTF-8 "σ" is 0xCF 0x83: a half-width kana, then a lead byte whose trail "(" is not one, so
  // the bytes are no CP932 text and are read as UTF-8.
  EXPECT_EQ(fromShiftJis("\xcf\x83(s)"), "σ(s)");
  // Valid in neither: the bad byte becomes U+FFFD, the rest is kept.
  EXPECT_EQ(fromShiftJis("abc\x81"), "abc\xef\xbf\xbd");
}

}  // namespace
}  // namespace pm::core
