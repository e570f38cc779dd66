// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pm::core {
namespace {

// Checks that a log message is built only when the installed hook wants its topic, and that logged
// texts are quoted and escaped. The fixture's hook accepts the Files topic alone and appends what
// it gets to this shared vector, which the cases then read. SetUp empties the vector and TearDown
// installs an empty hook, so no case sees another's lines.
std::vector<std::pair<LogTopic, std::string>> g_written;

struct HookTest : ::testing::Test {
  void SetUp() override { g_written.clear(); }
  void TearDown() override { setLogHook({}); }
  static void onlyFiles() {
    setLogHook({[](LogTopic t) { return t == LogTopic::Files; },
                [](LogTopic t, std::string_view text) { g_written.emplace_back(t, text); }});
  }
};

TEST_F(HookTest, NothingIsMadeOrWrittenWithoutAHookOrForATopicThatIsOff) {
  // Counts the runs of the callable, so a text built and then thrown away would show even though
  // nothing was written.
  int made = 0;
  const auto make = [&] {
    ++made;
    return std::string("text");
  };
  log(LogTopic::Files, make);
  EXPECT_FALSE(logEnabled(LogTopic::Files));
  onlyFiles();
  log(LogTopic::Link, make);
  log(LogTopic::Acquisition, make);
  EXPECT_EQ(made, 0);
  log(LogTopic::Files, make);
  EXPECT_EQ(made, 1);
  ASSERT_EQ(g_written.size(), 1u);
  EXPECT_EQ(g_written[0].first, LogTopic::Files);
  EXPECT_EQ(g_written[0].second, "text");
  setLogHook({});
  log(LogTopic::Files, make);
  EXPECT_EQ(made, 1);
}

TEST_F(HookTest, FileWritesSayWhatWhereAndWhy) {
  onlyFiles();
  logFileWrite("the detail data", "/data/a \"b\".csv", true);
  logFileWrite("the resume file", "/data/r.txt", false, "No space left on device");
  // With no reason given, the message ends after the path, without a colon.
  logFileWrite("a picture", "/x\ny", false);
  ASSERT_EQ(g_written.size(), 3u);
  EXPECT_EQ(g_written[0].second, "wrote the detail data \"/data/a \\\"b\\\".csv\"");
  EXPECT_EQ(g_written[1].second,
            "failed to write the resume file \"/data/r.txt\": No space left on device");
  EXPECT_EQ(g_written[2].second, "failed to write a picture \"/x\\x0Ay\"");
}

TEST(PrintableText, ControlAndNonAsciiBytesAreEscapedAndLongTextsCut) {
  const std::pair<std::string, std::string> cases[] = {
      {"12.5", "\"12.5\""},
      {"12.5\r\n", "\"12.5\\x0D\\x0A\""},
      {std::string("a\0b", 3), "\"a\\x00b\""},
      {"\x83\xd0\xff", "\"\\x83\\xD0\\xFF\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"", "\"\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(printableText(in), want) << want;
  // The limit counts input characters; the dots come after the closing quote, and a text of
  // exactly four characters gets none.
  EXPECT_EQ(printableText(std::string(200, 'x'), 4), "\"xxxx\"...");
  EXPECT_EQ(printableText("xxxx", 4), "\"xxxx\"");
}

}  // namespace
}  // namespace pm::core
