#include "shell/main_state.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pm::shell
