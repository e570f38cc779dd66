// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/wave_trans_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/drivers.h"
#include "core/number_text.h"
#include "core/settings.h"
#include "sources/wave_file.h"
#include "wave_test_support.h"

namespace pm::sources {
namespace {

using testing::TempDir;
using testing::writeBytes;

// Loads small wave files, written as text into a scratch folder, into a core::Model and checks
// what the load changes and what it leaves alone. The fixture gives each test a model that already
// holds a wave set with recognisable values, so untouched samples and codes show. Most tests pass
// a text through file() to WaveTransFromFile, then compare the status, the volts in ChWave and the
// screen codes in ChRaw. Codes are made when first asked for, so the later tests count those still
// pending with codesOwed, and there the order of loading, counting and reading ChRaw matters.
class WaveTransFileTest : public ::testing::Test {
 protected:
  // Builds a whole new model instead of resetting fields, because one test also calls it by hand
  // to start each of its cases afresh.
  void SetUp() override {
    // A wave set already loaded: 4 channels of 50 samples, codes 7, search fields picked.
    model = std::make_unique<core::Model>();
    core::WaveSetup& s = model->setup;
    s.ModelName = "DS-5354";
    s.ChannelCount = 4;
    s.Points = 50;
    s.Delta = 1e-6f;
    s.VoltPerDiv = {1, 1, 1, 1, 1, 1};
    // A good load is expected to clear this flag and a failed one to leave it, so it starts as
    // true.
    s.RejectRangeSet = true;
    s.Coupling[0] = "DC";
    model->WavePoints = 50;
    // Fills 60 samples although Points is 50, so writes past the end of the set show too. The
    // volts tell channel and sample apart: index 5 of channel index 2 holds 205.
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 60; ++i) {
        model->ChWave(c)[i] = 100.0f * c + i;
        model->ChRaw(c)[i] = 7;
      }
    model->ChResult[2][1].SearchMark = 123;
  }

  // Each call overwrites the same w.csv, so a returned path stands for the newest text. Load it
  // before calling this again.
  std::string file(const std::string& text) {
    const std::string path = dir.file("w.csv");
    writeBytes(path, text);
    return path;
  }

  // The volts are small whole numbers that a float holds exactly, so plain equality is enough. An
  // ASSERT that fails here leaves this helper but not the calling test.
  void expectPreviousWaveSet() {
    EXPECT_EQ(model->WavePoints, 50);
    EXPECT_EQ(model->setup.Points, 50);
    EXPECT_EQ(model->setup.ModelName, "DS-5354");
    EXPECT_TRUE(model->setup.RejectRangeSet);
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(model->ChWave(c)[i], 100.0f * c + i) << c << " " << i;
        ASSERT_EQ(model->ChRaw(c)[i], 7) << c << " " << i;
      }
  }

  TempDir dir;
  std::unique_ptr<core::Model> model;
};

TEST_F(WaveTransFileTest, FillsTheWaveSetWithScreenCodes) {
  // Codes: (offset + volts) / V/div * 32 + 128, halves to even; far off-screen values saturate.
  const std::string text =
      "ModelName,DS-5354\r\nCH1 Volt/div, 2 \r\nCH2 Volt/div, 2 \r\nCH2 Offset, 1 \r\n"
      "CH3 Volt/div, .5 \r\nCH4 Volt/div, 1E-03 \r\nPoints , 4 \r\nCh1 V,Ch2 V,Ch3 V,Ch4 V\r\n"
      " 2.5 , 0 , 0 , 1000 \r\n"
      " .03125 ,-1 , .0078125 ,-1000 \r\n"
      " .09375 ,-1.03125 ,-.0078125 , 0 \r\n"
      "-8 , 6 , 1 , 1E-03 \r\n";
  // The text has no Delta line. The load still passes because the model already has a sample
  // interval of 1e-6 from SetUp.
  const FileTransResult r = WaveTransFromFile(*model, file(text));
  ASSERT_EQ(r.status, 0) << r.statusText;
  EXPECT_EQ(r.statusText, "Completed all translations.");
  EXPECT_EQ(model->WavePoints, 4);
  EXPECT_EQ(model->setup.Points, 4);
  EXPECT_FALSE(model->setup.RejectRangeSet);
  EXPECT_EQ(model->setup.Coupling[0], "DC");  // not in the file: kept
  // One row per channel here, while the file has one line per sample. Channel 1 starts with 2.5 /
  // 2 * 32 + 128 = 168, and channel 2, with offset 1, ends with (1 + 6) / 2 * 32 + 128 = 240.
  const int16_t want[4][4] = {
      {168, 128, 130, 0},        // 128.5 -> 128, 129.5 -> 130
      {144, 128, 128, 240},      // (1 - 1.03125) / 2 * 32 = -0.5: 127.5 -> 128
      {128, 128, 128, 192},      // 0.0078125 / .5 * 32 = 0.5 -> 128.5 -> 128
      {32767, -32768, 128, 160}};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(model->ChRaw(c)[i], want[c][i]) << c << " " << i;
  EXPECT_EQ(model->ChWave(3)[3], 1e-3f);
  EXPECT_EQ(model->ChRaw(0)[4], 7) << "codes past Points untouched";
  // The search fields belong to the earlier wave set, so a load must unset them for both results
  // of each channel, including the 123 placed by SetUp.
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(model->ChResult[c][k].SearchMark, core::kSearchUnset);
      EXPECT_EQ(model->ChResult[c][k].SearchPos, core::kSearchUnset);
      EXPECT_EQ(model->ChResult[c][k].SearchValue, static_cast<float>(core::kSearchUnset));
    }
}

TEST_F(WaveTransFileTest, TwoChannelFileKeepsChannelsThreeAndFour) {
  const std::string text =
      "ModelName,DS-5352\r\nCH1 Volt/div, 1 \r\nCH2 Volt/div, 1 \r\n"
      "CH3 Volt/div, 0 \r\nCh1 V,Ch2 V\r\n 1 , 2 \r\n 3 , 4 \r\n";
  const FileTransResult r = WaveTransFromFile(*model, file(text));
  ASSERT_EQ(r.status, 0) << r.statusText;  // channel 3's V/div is not used for codes
  EXPECT_EQ(model->setup.ChannelCount, 2);
  // Without a Points line the number of data rows, 2, gives the length.
  EXPECT_EQ(model->WavePoints, 2);
  EXPECT_EQ(model->ChWave(1)[1], 4);
  for (int c = 2; c < 4; ++c)
    for (int i = 0; i < 2; ++i) {
      // These are still the SetUp values, such as 201 for index 1 of channel 3.
      EXPECT_EQ(model->ChWave(c)[i], 100.0f * c + i) << "samples of channel " << c + 1;
      EXPECT_EQ(model->ChRaw(c)[i], 7) << "codes of channel " << c + 1;
    }
}

TEST_F(WaveTransFileTest, FailedReadKeepsThePreviousWaveSet) {
  struct Case {
    const char* name;
    std::string text;
    const char* statusText;
  };
  // The second case fails after its two data rows were read, so it shows that rows must not reach
  // the model until the whole file is accepted. In the third, 4E+40 is above the largest float32,
  // about 3.4E+38. The last has four channels, so the zero V/div of channel 3 now matters, unlike
  // in the two-channel test.
  const Case cases[] = {
      {"no data section", "ModelName,DS-5352\r\nPoints , 10 \r\n",
       "Failed to read the wave file: no Ch1 V data section."},
      {"bad header number after rows",
       "ModelName,DS-5352\r\nCh1 V,Ch2 V\r\n 1 , 2 \r\n 3 , 4 \r\nDelta (second),x\r\n",
       "Failed to read the wave file: bad Delta value on line 5."},
      {"value beyond float32",
       "ModelName,DS-5354\r\nPoints , 3 \r\nCh1 V,Ch2 V,Ch3 V,Ch4 V\r\n 1 , 2 , 3 , 4E+40 \r\n",
       "Failed to read the wave file: data value beyond the float32 range on line 4."},
      {"Volt/div zero where codes are computed",
       "ModelName,DS-5354\r\nCH1 Volt/div, 1 \r\nCH2 Volt/div, 1 \r\nCH3 Volt/div, 0 \r\n"
       "Ch1 V,Ch2 V,Ch3 V,Ch4 V\r\n 1 , 2 , 3 , 4 \r\n",
       "Failed to read the wave file: Ch3 Volt/div is not above 0."},
  };
  // The cases share one model, so each also relies on the one before having left it unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileTransResult r = WaveTransFromFile(*model, file(c.text));
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.statusText, c.statusText);
    expectPreviousWaveSet();
  }
  const FileTransResult r = WaveTransFromFile(*model, dir.file("missing.csv"));
  EXPECT_EQ(r.statusText, "Failed to read the wave file: cannot open the file.");
  expectPreviousWaveSet();
}

TEST_F(WaveTransFileTest, AFileWithoutASampleIntervalIsRefusedWhenNoneIsKnown) {
  // Read into a program that has no earlier wave set: every time would be 0 and every
  // frequency infinite.
  core::Model fresh;
  // The same kind of text loads in the two-channel test, where the model brings its own interval.
  const FileTransResult r = WaveTransFromFile(
      fresh, file("ModelName,DS-5352\r\nCh1 V,Ch2 V\r\n 1 , 2 \r\n 3 , 4 \r\n"));
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.statusText,
            "Failed to read the wave file: no Delta (second) line with a sample interval above 0.");
  EXPECT_EQ(fresh.WavePoints, 0);
}

TEST_F(WaveTransFileTest, ShortFileIsTakenWithItsWarnings) {
  const std::string text =
      "ModelName,DS-5354\r\nCH1 Volt/div, 1 \r\nCH2 Volt/div, 1 \r\nCH3 Volt/div, 1 \r\n"
      "CH4 Volt/div, 1 \r\nPoints , 3 \r\nCh1 V,Ch2 V,Ch3 V,Ch4 V\r\n 1 , 2V , 3 , 4 \r\n";
  const FileTransResult r = WaveTransFromFile(*model, file(text));
  ASSERT_EQ(r.status, 0) << r.statusText;
  EXPECT_EQ(r.statusText, "Completed all translations.");
  EXPECT_EQ(r.warnings, (std::vector<std::string>{
                            "1 value on line 8 has text after its number (the number is read)",
                            "the file ends after 1 of 3 data rows"}));
  // The row count comes from the rows found, not from the 3 that Points promises.
  EXPECT_EQ(model->WavePoints, 1);
  EXPECT_EQ(model->ChWave(1)[0], 2);
  // 2 / 1 * 32 + 128 = 192.
  EXPECT_EQ(model->ChRaw(1)[0], 192);
}

TEST_F(WaveTransFileTest, ScreenCodesAreTheSameInEveryPlaceOfALongRecord) {
  // The rows of FillsTheWaveSetWithScreenCodes and one more, 7 times over: every value lands in
  // every place of a group of 8 samples, and the last ones after the last whole group.
  const char* rows[5] = {" 2.5 , 0 , 0 , 1000 \r\n", " .03125 ,-1 , .0078125 ,-1000 \r\n",
                         " .09375 ,-1.03125 ,-.0078125 , 0 \r\n", "-8 , 6 , 1 , 1E-03 \r\n",
                         " .046875 , 1E+30 ,-.5 ,-1E-03 \r\n"};
  // The fifth row adds a value between two codes: .046875 / 2 * 32 + 128 = 128.75, which becomes
  // 129. Its 1E+30 saturates at 32767.
  const int16_t want[5][4] = {{168, 144, 128, 32767},  // a row per sample here
                              {128, 128, 128, -32768},
                              {130, 128, 128, 128},
                              {0, 240, 192, 160},
                              {129, 32767, 96, 96}};
  std::string text =
      "ModelName,DS-5354\r\nCH1 Volt/div, 2 \r\nCH2 Volt/div, 2 \r\nCH2 Offset, 1 \r\n"
      "CH3 Volt/div, .5 \r\nCH4 Volt/div, 1E-03 \r\nPoints , 35 \r\nCh1 V,Ch2 V,Ch3 V,Ch4 V\r\n";
  // 35 samples are four groups of 8 and three left over, samples 32 to 34.
  for (int i = 0; i < 35; ++i) text += rows[i % 5];
  const FileTransResult r = WaveTransFromFile(*model, file(text));
  ASSERT_EQ(r.status, 0) << r.statusText;
  ASSERT_EQ(model->WavePoints, 35);
  for (int i = 0; i < 35; ++i)
    for (int c = 0; c < 4; ++c)
      ASSERT_EQ(model->ChRaw(c)[i], want[i % 5][c]) << "sample " << i << " channel " << c;
}

TEST_F(WaveTransFileTest, WrittenWaveSetReadsBack) {
  // Save and load through the model, as the save command and the file input do.
  const std::string path = dir.file("saved.csv");
  const float* ch[4] = {model->ChWave(0), model->ChWave(1), model->ChWave(2), model->ChWave(3)};
  ASSERT_EQ(WriteWaveFile(path, model->setup, ch), 0);
  // This model has no interval of its own, so the load passes only if the saved file carries one.
  core::Model other;
  const FileTransResult r = WaveTransFromFile(other, path);
  ASSERT_EQ(r.status, 0) << r.statusText;
  EXPECT_EQ(other.WavePoints, 50);
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(other.ChWave(c)[i], model->ChWave(c)[i]);
      // V/div is 1 and the volts are whole, so the cast needs no rounding. The largest code, 349 *
      // 32 + 128 = 11296, fits in int16_t.
      ASSERT_EQ(other.ChRaw(c)[i], static_cast<int16_t>(model->ChWave(c)[i] * 32 + 128));
    }
}

// A wave file of the given channels (2 or 4) and rows; the values differ per load and per row.
std::string waveText(int channels, int rows, float seed, float voltPerDiv) {
  std::string t = channels == 4 ? "ModelName,DS-5354\r\n" : "ModelName,DS-5352\r\n";
  // Header lines for all four channels are written even when the data section has two.
  for (int c = 1; c <= 4; ++c)
    t += "CH" + std::to_string(c) + " Display,ON\r\nCH" + std::to_string(c) + " Volt/div, " +
         std::to_string(voltPerDiv) + " \r\n";
  t += "CH2 Offset, .25 \r\nDelta (second), 1E-06 \r\n";
  t += channels == 4 ? "Ch1 V,Ch2 V,Ch3 V,Ch4 V\r\n" : "Ch1 V,Ch2 V\r\n";
  // With seed 1, row 2 of channel 4 is 1 + 0.125 * 8 = 2. Steps of 0.125 survive the six decimals
  // of std::to_string. Zero rows gives just the header, which the analysis test uses.
  for (int i = 0; i < rows; ++i) {
    for (int c = 0; c < channels; ++c)
      t += (c ? "," : "") + std::to_string(seed + 0.125f * static_cast<float>(i * (c + 1)));
    t += "\r\n";
  }
  return t;
}

TEST_F(WaveTransFileTest, CodesMadeLateAreTheCodesMadeAtOnce) {
  // The codes are made when first asked for. Loads in a row without a look at the codes in
  // between must leave every code as a model that looks after each load: codes past a shorter
  // file's rows, and channels 3 and 4 under a 2-channel file, keep the earlier file's codes.
  struct Load {
    int channels, rows;
    float seed, voltPerDiv;
  };
  struct Case {
    const char* name;
    std::vector<Load> loads;
  };
  // In the last case channel 1 ends with codes 0 to 9 from the third file, 10 to 44 from the
  // second and 7 beyond. Channel 3 has 10 to 39 from the first file instead, as the second does
  // not touch it.
  const Case cases[] = {
      {"one file", {{4, 40, 1, 2}}},
      {"shorter file after a longer one", {{4, 40, 1, 2}, {4, 25, -3, 1}}},
      {"longer file after a shorter one", {{4, 25, 1, 2}, {4, 40, -3, 1}}},
      {"2-channel file after a 4-channel one", {{4, 40, 1, 2}, {2, 30, 5, .5f}}},
      {"4-channel file after a 2-channel one", {{2, 30, 5, .5f}, {4, 20, 1, 2}}},
      {"three files", {{4, 40, 1, 2}, {2, 45, 5, .5f}, {4, 10, -2, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    core::Model eager;
    // Both models need the same starting volts and codes, because the comparison below also covers
    // places that no file reaches.
    for (int ch = 0; ch < 4; ++ch)
      for (int i = 0; i < 60; ++i) {
        eager.ChWave(ch)[i] = model->ChWave(ch)[i];
        eager.ChRaw(ch)[i] = 7;
      }
    for (const Load& l : c.loads) {
      const std::string path = file(waveText(l.channels, l.rows, l.seed, l.voltPerDiv));
      ASSERT_EQ(WaveTransFromFile(eager, path).status, 0);
      for (int ch = 0; ch < 4; ++ch) (void)eager.ChRaw(ch);  // looked at after each load
      ASSERT_EQ(WaveTransFromFile(*model, path).status, 0);
    }
    // Must come before the loop below, since reading ChRaw makes the codes and brings the count to
    // 0.
    EXPECT_GT(model->codesOwed(0), 0) << "the last load's codes are not made before asked for";
    for (int ch = 0; ch < 4; ++ch)
      for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(std::as_const(*model).ChWave(ch)[i], std::as_const(eager).ChWave(ch)[i]);
        ASSERT_EQ(model->ChRaw(ch)[i], eager.ChRaw(ch)[i]) << "channel " << ch + 1 << " code " << i;
      }
    EXPECT_EQ(model->codesOwed(0), 0);
  }
}

TEST_F(WaveTransFileTest, CodesAreOfTheVoltsAsLoaded) {
  const std::string path = file(waveText(4, 20, 1, 2));
  core::Model other;
  ASSERT_EQ(WaveTransFromFile(other, path).status, 0);
  ASSERT_EQ(WaveTransFromFile(*model, path).status, 0);
  // Writing the volts first: the codes stay those of the file's volts.
  model->ChWave(0)[3] = 9.5f;
  // Sample 3 was 1.375 V in the file, which gives code 150 at 2 V/div. A code made from the new
  // 9.5 V would be 280.
  EXPECT_EQ(model->ChWave(0)[3], 9.5f);
  for (int ch = 0; ch < 4; ++ch)
    for (int i = 0; i < 20; ++i) ASSERT_EQ(model->ChRaw(ch)[i], other.ChRaw(ch)[i]);

  // Several threads asking at once all see the whole codes.
  ASSERT_EQ(WaveTransFromFile(*model, file(waveText(4, 30, -1, 1))).status, 0);
  // Both models are loaded anew, so their codes are still pending when the threads start.
  ASSERT_EQ(WaveTransFromFile(other, file(waveText(4, 30, -1, 1))).status, 0);
  // One counter per thread, so no two threads write the same element.
  std::vector<int> bad(4, 0);
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      const core::Model& m = *model;
      for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 30; ++i) bad[t] += m.ChRaw(ch)[i] != std::as_const(other).ChRaw(ch)[i];
    });
  // The counters may be read only after all threads have been joined.
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
}

TEST_F(WaveTransFileTest, AnalysisOfAFileMakesNoCodes) {
  // The file analysis measures volts: it must not pay for the codes.
  std::string text = waveText(4, 0, 0, 2);
  // Channels 1 to 3 get a square wave, 10 samples at 0 V and 10 at 5 V. Channel 4 is high for
  // samples 51 to 349, as the gate set below.
  for (int i = 0; i < 400; ++i) {
    const char* v = i % 20 < 10 ? "0" : "5";
    text += std::string(v) + "," + v + "," + v + "," + (i > 50 && i < 350 ? "5" : "0") + "\r\n";
  }
  ASSERT_EQ(WaveTransFromFile(*model, file(text)).status, 0);
  core::Settings s;
  s.ch[3].InputSignal = "Gate";
  struct Quiet : core::AnalysisOutput {
    void status(const std::string&) override {}
  } out;
  core::DriverContext ctx{"FILE", true};
  ASSERT_EQ(core::RunAnalysis(core::Driver::FileAnalysis, *model, s, ctx, out),
            core::DriverResult::Ran);
  // Shows that the analysis really measured something, so the count below does not pass merely
  // because nothing ran.
  EXPECT_GT(model->ChResult[0][0].TotalCount, 0);
  // All 400 codes of each channel are still pending after the analysis.
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(model->codesOwed(ch), 400) << "channel " << ch + 1;
}

}  // namespace
}  // namespace pm::sources
