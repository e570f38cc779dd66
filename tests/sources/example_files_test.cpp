// SPDX-License-Identifier: GPL-3.0-or-later
// The example wave files of examples/ (made by tools/make_example_wave.py) read as the encoder
// signals they claim to be, and the writer gives back the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "sources/wave_file.h"
#include "wave_test_support.h"

namespace pm::sources {
namespace {

using testing::readBytes;
using testing::Tables;
using testing::TempDir;

const std::string kExamples = PM_TEST_DATA_DIR "/../../examples/";

// Rising crossings of 2.5 V.
int risingEdges(const std::vector<float>& w, int32_t n) {
  int edges = 0;
  for (int32_t i = 1; i < n; ++i) edges += w[i - 1] < 2.5f && w[i] >= 2.5f;
  return edges;
}

TEST(ExampleFiles, ReadAsEncoderSignalsAndWriteBackUnchanged) {
  struct Case {
    const char* file;
    const char* model;
    int16_t channels;
  };
  const Case cases[] = {{"encoder_4ch.csv", "DS-5354", 4}, {"encoder_2ch.csv", "DS-5352", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = kExamples + c.file;
    core::WaveSetup s;
    Tables t(20000);
    std::string reason;
    ASSERT_EQ(ReadWaveFile(path, s, t.out(), nullptr, reason), 0) << reason;
    EXPECT_EQ(s.ModelName, c.model);
    EXPECT_EQ(s.ChannelCount, c.channels);
    EXPECT_EQ(s.Points, 10000);
    EXPECT_EQ(s.VoltPerDiv[0], 2);
    EXPECT_EQ(s.ChDisplay[c.channels - 1], "ON");
    const int a = risingEdges(t.ch[0], s.Points);
    EXPECT_GE(a, 240);
    EXPECT_LE(a, 260);
    EXPECT_NEAR(risingEdges(t.ch[1], s.Points), a, 1);  // B a quarter cycle behind A
    if (c.channels == 4) {
      EXPECT_GE(risingEdges(t.ch[2], s.Points), 2);  // index pulses
      int gateOn = 0;
      for (int32_t i = 0; i < s.Points; ++i) gateOn += t.ch[3][i] > 2.5f;
      EXPECT_NEAR(gateOn, 8000, 20);
    }

    // The writer gives the same bytes (the acquisition time is read with the space after its
    // comma; coupling and bandwidth are not read).
    s.AcqTime.erase(0, 1);
    for (int k = 0; k < 5; ++k) {
      s.Coupling[k] = "DC";
      s.Bandwidth[k] = "FULL";
    }
    TempDir dir;
    ASSERT_EQ(WriteWaveFile(dir.file("again.csv"), s, t.in()), 0);
    EXPECT_TRUE(readBytes(dir.file("again.csv")) == readBytes(path));
  }
}

}  // namespace
}  // namespace pm::sources
