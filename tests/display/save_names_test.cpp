// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/save_names.h"

#include <gtest/gtest.h>

namespace pm::display {
namespace {

// The name and number are joined without a separator, then the counter follows; both pictures of
// one copy share that counter.
TEST(SaveNames, ScreenCopiesCountUp) {
  const ScreenCopyNames first = screenCopyNames("/data", "Sample", "1", 0);
  EXPECT_EQ(first.main, "/data/OutputData/Sample1_0_Main.jpg");
  EXPECT_EQ(first.wave, "/data/OutputData/Sample1_0_Wave.jpg");
  const ScreenCopyNames second = screenCopyNames("/data", "Sample", "1", 1);
  EXPECT_EQ(second.main, "/data/OutputData/Sample1_1_Main.jpg");
  EXPECT_EQ(second.wave, "/data/OutputData/Sample1_1_Wave.jpg");
  // The counter is written without padding, up to the largest signed 16-bit value, and a space in
  // the name is kept.
  EXPECT_EQ(screenCopyNames("/d", "Enc A", "12", 32767).main, "/d/OutputData/Enc A12_32767_Main.jpg");
}

TEST(SaveNames, WaveFileAndInstrumentScreen) {
  EXPECT_EQ(waveDataFolder("/data"), "/data/Data");
  EXPECT_EQ(dsoScreenFolder("/data"), "/data/VScreen");
  EXPECT_EQ(waveFileName("/data", "Sample", "1"), "/data/Data/Sample1.csv");
  EXPECT_EQ(dsoScreenFileName("/data", "Sample", "1"), "/data/VScreen/Sample1.png");
  // Empty parts are neither refused nor replaced, so just the extension remains as the file name.
  EXPECT_EQ(waveFileName("/data", "", ""), "/data/Data/.csv");
}

}  // namespace
}  // namespace pm::display
