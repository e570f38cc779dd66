// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_state.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace pm::shell {
namespace {

TEST(SetDetailDataDefaults, FromSampleNameAndIndex) {
  MainState st;
  st.DataFolder = "/home/op/.local/share/Ostrevan";
  core::Settings s;  // SampleNo "Sample", SampleIndex "1"
  SetDetailDataDefaults(st, s);
  EXPECT_EQ(st.DetailDataFolder, "/home/op/.local/share/Ostrevan/OutputData");
  EXPECT_EQ(st.DetailDataName, "Sample1_Detail");
  EXPECT_EQ(st.DetailDataFile, "Sample1_Detail.csv");
  EXPECT_EQ(st.WaveDataName, "Sample1_Wave");
}

TEST(SetDetailDataDefaults, RestoredFolderKeepsAllFourValues) {
  MainState st;
  st.DataFolder = "/d";
  st.DetailDataFolder = "/runs";
  st.DetailDataName = "";  // restored as empty: stays empty
  st.DetailDataFile = "old.csv";
  st.WaveDataName = "W";
  core::Settings s;
  s.SampleNo = "Lot";
  SetDetailDataDefaults(st, s);
  EXPECT_EQ(st.DetailDataFolder, "/runs");
  EXPECT_EQ(st.DetailDataName, "");
  EXPECT_EQ(st.DetailDataFile, "old.csv");
  EXPECT_EQ(st.WaveDataName, "W");
}

struct AdvanceCase {
  const char* shown;
  const char* next;
};
void PrintTo(const AdvanceCase& c, std::ostream* os) { *os << '"' << c.shown << "\" -> \"" << c.next << '"'; }

class AdvancedIndex : public ::testing::TestWithParam<AdvanceCase> {};

TEST_P(AdvancedIndex, IsTheShownIndexPlusOne) {
  EXPECT_EQ(advancedIndex(GetParam().shown), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AdvancedIndex,
    ::testing::Values(AdvanceCase{"1", "2"}, AdvanceCase{"-1", "0"}, AdvanceCase{"abc", "1"},
                      AdvanceCase{"1.5", "3"}, AdvanceCase{"32766", "32767"},
                      // past the range of the design's 16-bit box: a repeated index would file
                      // two results lines under one name
                      AdvanceCase{"32767", "32768"}, AdvanceCase{"99999", "100000"}));

// A series that runs past 32767 gives every results line an index of its own.
TEST(NextSampleIndex, ASeriesPast32767RepeatsNoIndex) {
  MainState st;
  core::Settings s;
  s.SampleIndex = "32765";
  std::vector<std::string> used;
  for (int k = 0; k < 5; ++k) {
    const std::string index = NextSampleIndex(st, s.SampleIndex);
    SampleIndexUsed(st, s, index);
    used.push_back(index);
  }
  EXPECT_EQ(used, (std::vector<std::string>{"32765", "32766", "32767", "32768", "32769"}));
}

}  // namespace
}  // namespace pm::shell
