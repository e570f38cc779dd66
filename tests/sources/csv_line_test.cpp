// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/csv_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pm::sources {
namespace {

using Fields = std::vector<std::string>;

// A line always yields one field more than it has commas, so the empty line gives one empty field
// and "," gives two. Blanks around values are kept, and a zero byte is ordinary content, which is
// why that case passes its length of 5 explicitly.
TEST(SplitCsvLine, SplitsAtEveryComma) {
  struct Case { std::string line; Fields fields; };
  const Case cases[] = {
      {"a,,b", {"a", "", "b"}},
      {"a,b,", {"a", "b", ""}},
      {"", {""}},
      {",", {"", ""}},
      {" 1.5 , -2 ", {" 1.5 ", " -2 "}},
      {"Ch1 V,Ch2 V\r\n", {"Ch1 V", "Ch2 V"}},
      {"a\rb,c\nd", {"ab", "cd"}},
      {"\r\n", {""}},
      {"Acquisition Time, 2024/01/02 03:04:05", {"Acquisition Time", " 2024/01/02 03:04:05"}},
      {std::string("x\0y,z", 5), {std::string("x\0y", 3), "z"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCsvLine(c.line), c.fields) << c.line;
    // SplitCsvLine drops CR and LF even inside a field ("a\rb" becomes "ab"). A view is one
    // unbroken stretch of the line and cannot leave out a character, so these cases are not
    // compared.
    if (c.line.find_first_of("\r\n") != std::string::npos) continue;
    // The view split agrees on lines without line-end characters.
    std::vector<std::string_view> views{"stale"};
    // The vector goes in holding "stale", so the size check also proves that old entries are
    // replaced, not appended to.
    SplitCsvViews(c.line, views);
    ASSERT_EQ(views.size(), c.fields.size()) << c.line;
    for (size_t i = 0; i < views.size(); ++i) {
      EXPECT_EQ(views[i], c.fields[i]) << c.line << " field " << i;
      EXPECT_EQ(CsvFieldView(c.line, i), c.fields[i]) << c.line << " field " << i;
    }
    EXPECT_EQ(CsvFieldView(c.line, c.fields.size()), "") << c.line;
  }
}

TEST(SplitCsvLine, FieldBeyondTheLastIsEmpty) {
  const Fields f = SplitCsvLine("key,value");
  EXPECT_EQ(CsvField(f, 0), "key");
  EXPECT_EQ(CsvField(f, 1), "value");
  EXPECT_EQ(CsvField(f, 2), "");
  EXPECT_EQ(CsvField(f, 1000), "");
  EXPECT_EQ(CsvFieldView("a,b", 5), "");
}

}  // namespace
}  // namespace pm::sources
