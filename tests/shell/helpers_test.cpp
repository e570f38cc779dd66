// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace pm::shell {
namespace {

namespace fs = std::filesystem;

// Tests three helpers: one turns text into an integer held within a range, one splits a path into
// folder and name, and one probes whether a file opens for reading. The first two are
// table-driven, so each row of a case struct runs as its own test, and a PrintTo overload, found
// by argument-dependent lookup, labels that row in the output. The probe runs against real files
// in a temporary folder that the test creates and removes.
struct ClampCase {
  const char* text;
  int32_t min, max;
  const char* result;
};

void PrintTo(const ClampCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" in " << c.min << ".." << c.max;
}

class ClampIntTextTable : public ::testing::TestWithParam<ClampCase> {};

TEST_P(ClampIntTextTable, Result) {
  const ClampCase& c = GetParam();
  EXPECT_EQ(ClampIntText(c.text, c.min, c.max), c.result) << "'" << c.text << "'";
}

// Fractions are rounded with halves going to the even neighbour, so 12.5 gives 12 and 13.5 gives
// 14. Text that is not a number counts as 0 and the range is applied after that: "abc" gives 1 in
// 1..16000 but 0 in -5..5.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClampIntTextTable,
    ::testing::Values(
        ClampCase{"0", 1, 16000, "1"}, ClampCase{"-3", 1, 16000, "1"},
        ClampCase{"20000", 1, 16000, "16000"}, ClampCase{"12.5", 1, 16000, "12"},
        ClampCase{"13.5", 1, 16000, "14"}, ClampCase{"abc", 1, 16000, "1"},
        ClampCase{"", 1, 16000, "1"}, ClampCase{" 250 ", 1, 16000, "250"},
        ClampCase{"7abc", 1, 16000, "1"},  // not a number as a whole
        // Too large for a 32-bit integer counts as 0, whichever its sign.
        ClampCase{"1e12", 1, 500000, "1"}, ClampCase{"-1e12", 1, 500000, "1"},
        ClampCase{"600000", 1, 500000, "500000"}, ClampCase{"abc", -5, 5, "0"},
        ClampCase{"-2.5", -5, 5, "-2"}));

struct SplitCase {
  const char* full;
  const char* folder;
  const char* name;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.full; }

class SplitPathTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTable, Parts) {
  // The start values show whether SplitPath wrote its outputs at all: for a path without a forward
  // slash both must survive.
  std::string folder = "unchanged-folder", name = "unchanged-name";
  SplitPath(GetParam().full, folder, name);
  EXPECT_EQ(folder, GetParam().folder);
  EXPECT_EQ(name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SplitPathTable,
    ::testing::Values(SplitCase{"/x/run5.csv", "/x", "run5.csv"},
                      SplitCase{"run5.csv", "unchanged-folder", "unchanged-name"},
                      SplitCase{"/run5.csv", "", "run5.csv"},
                      SplitCase{"/a/b.c/run 5.csv", "/a/b.c", "run 5.csv"},
                      SplitCase{"/a/b/", "/a/b", ""},
                      SplitCase{"C:\\x\\run5.csv", "unchanged-folder", "unchanged-name"}));

TEST(FileExists, OnlyFilesThatOpenForReading) {
  char tmpl[] = "/tmp/pm_exists_XXXXXX";
  // mkdtemp replaces the X's in place, so the template has to be a writable array.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  std::ofstream(dir / "f.txt") << "x";
  EXPECT_TRUE(FileExists((dir / "f.txt").string()));
  EXPECT_FALSE(FileExists((dir / "missing.txt").string()));
  EXPECT_FALSE(FileExists(dir.string()));  // a folder is not a file
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists((dir / "f.txt" / "below").string()));
  // Root can read a file whatever its mode bits say, so this check would fail under that account.
  if (::geteuid() != 0) {
    fs::permissions(dir / "f.txt", fs::perms::owner_write);
    EXPECT_FALSE(FileExists((dir / "f.txt").string()));  // present but unreadable
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pm::shell
