// SPDX-License-Identifier: GPL-3.0-or-later
#include "comparator/sample_name.h"

#include <gtest/gtest.h>

namespace pm::comparator {
namespace {

// Sample names are derived from file names by cutting at the first dot, and from paths by taking
// the last component first.
TEST(SampleNo, NameUpToItsFirstDotUnlessTheDotLeads) {
  struct Case {
    const char* name;
    const char* sample;
  } cases[] = {{"LotA.txt", "LotA"}, {"a.b.c", "a"},       {".txt", ".txt"},
               {"noext", "noext"},   {"x.", "x"},          {"..csv", "..csv"},
               {"Lot 7.csv", "Lot 7"}, {"ロットＢ.txt", "ロットＢ"}};
  for (const Case& c : cases) EXPECT_EQ(SampleNoFromFileName(c.name), c.sample) << c.name;
}

// Dots in folder names must not cut anything: "/data/lots.2024/noext" gives "noext", so the folder
// has to be removed before the dot is searched.
TEST(SampleNo, FromComparatorPathUsesOnlyTheFileName) {
  EXPECT_EQ(SampleNoFromComparatorPath("/data/Comparator/LotA.txt"), "LotA");
  EXPECT_EQ(SampleNoFromComparatorPath("/data/lots.2024/noext"), "noext");
  EXPECT_EQ(SampleNoFromComparatorPath("/data/lots.2024/.txt"), ".txt");
  EXPECT_EQ(SampleNoFromComparatorPath("/a.b.c"), "a");
}

// nullopt differs from an empty name: it tells the caller to keep the sample number it has.
TEST(SampleNo, PathWithoutFileNameLeavesSampleNoAlone) {
  EXPECT_EQ(SampleNoFromComparatorPath(""), std::nullopt);
  EXPECT_EQ(SampleNoFromComparatorPath("LotA.txt"), std::nullopt);  // no folder part
  EXPECT_EQ(SampleNoFromComparatorPath("/data/Comparator/"), std::nullopt);
}

}  // namespace
}  // namespace pm::comparator
