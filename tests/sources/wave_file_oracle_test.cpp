// SPDX-License-Identifier: GPL-3.0-or-later
// The threaded reader against the one-thread line-by-line reader on seeded random files that mix
// plain rows with every kind of line the exact path has to handle.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "sources/wave_file.h"
#include "wave_test_support.h"

namespace pm::sources {
namespace {

using testing::Tables;
using testing::TempDir;
using testing::writeBytes;

// Reads seeded random wave files on one thread as the reference, then with several thread counts
// and block sizes, and demands the same outcome. randomFile builds the text for a FileShape,
// readWith runs the reader and gathers status, warnings and setup in an Outcome, and the test
// compares these and the tables slot by slot. The capacity of 200000 lies above the largest
// shape's 150000 rows, so no file fails for being too long.
constexpr int32_t kCapacity = 200'000;

struct FileShape {
  int rows;
  bool pointsLine;
  double oddLines;  // share of lines that are not plain four-value rows
  bool damaged;     // one row somewhere with a value that is cut ("1.5e"), read leniently
};

// About one value in ten is scaled by a power of two from -13 to 12 (the division by 3 truncates
// toward zero), so smaller and larger magnitudes occur too. The two text forms are mixed within a
// row.
std::string randomValue(std::mt19937& rng) {
  std::uniform_real_distribution<float> v(-10, 10);
  std::uniform_int_distribution<int> e(-40, 38);
  const float f = rng() % 10 == 0 ? std::ldexp(v(rng), e(rng) / 3) : v(rng);
  return rng() % 2 ? core::printText(f) : core::generalText(f);
}

std::string randomFile(uint32_t seed, const FileShape& shape) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::string s = "ModelName,DS-5354\r\nFileVersion,1\r\nDelta (second), 1E-06 \r\n";
  // Points names nine tenths of the generated lines, 135000 for 150000, so the reader normally has
  // to stop before the end of the text.
  if (shape.pointsLine) s += "Points , " + std::to_string(shape.rows * 9 / 10) + " \r\n";
  // The junk and the numeric row stand before the data heading and must not become samples.
  s += "junk before the data\r\n 1 , 2 , 3 , 4 \r\nCh1 V,Ch2 V,Ch3 V,Ch4 V\r\n";
  const int damagedAt = shape.damaged ? static_cast<int>(rng() % shape.rows) : -1;
  for (int i = 0; i < shape.rows; ++i) {
    std::string line;
    if (i == damagedAt) {
      line = randomValue(rng) + ", 1.5e ,1,2";
    } else if (u(rng) >= shape.oddLines) {
      line = randomValue(rng) + "," + randomValue(rng) + "," + randomValue(rng) + "," +
             randomValue(rng);
    } else {
      switch (rng() % 12) {
        case 0: line = randomValue(rng) + "," + randomValue(rng); break;
        case 1: line = randomValue(rng) + "," + randomValue(rng) + ", ,7"; break;
        case 2: line = "+1.5\t,2., .5 ,2D3,extra,fields"; break;
        case 3: line = rng() % 2 ? "" : "   \t"; break;
        case 4: line = " 1\r.25 , 2 , 3 , 4 "; break;  // a CR inside the line is dropped
        case 5: line = "CH2 Volt/div, " + randomValue(rng); break;
        case 6: line = "ModelName,DS-5352"; break;
        case 7: line = rng() % 20 == 0 ? "Ch1 V,Ch2 V" : "\r"; break;  // starts the rows over
        case 8: line = rng() % 2 ? "Acquisition Time, " + std::to_string(i) : "1,2,3,4\r"; break;
        case 9: line = randomValue(rng) + "V,, x ," + randomValue(rng) + "mV"; break;
        case 10: line = rng() % 2 ? "END" : randomValue(rng); break;  // read as 0 V
        default: line = "-0,-0,-0,-0"; break;
      }
    }
    const unsigned end = rng() % 100;
    s += line + (end < 80 ? "\r\n" : "\n");
  }
  if (rng() % 2) s.resize(s.size() - 1);  // last line without its LF
  // A CRLF end loses just its LF, so the text can also end in a lone CR.
  return s;
}

struct Outcome {
  int status;
  std::string reason;
  core::WaveSetup setup;
  int64_t fastRows = 0;
  std::vector<std::string> warnings;
};

Outcome readWith(const std::string& path, Tables& t, const Tables& previous,
                 const WaveReadOptions& o) {
  Outcome r;
  r.setup.Points = 123;
  WaveReadOptions opt = o;
  opt.capacity = kCapacity;
  opt.fastRows = &r.fastRows;
  opt.warnings = &r.warnings;
  r.status = ReadWaveFile(path, r.setup, t.out(), previous.in(), r.reason, opt);
  return r;
}

TEST(WaveFileOracle, ThreadedReadEqualsLineByLineRead) {
  TempDir dir;
  const FileShape shapes[] = {
      {150'000, false, 0.0002, false},
      {150'000, true, 0.0002, false},
      {40'000, false, 0.02, false},
      {150'000, false, 0.0002, true},
      {150'000, true, 0.0, false},
  };
  struct Config {
    int threads;
    size_t block;
    size_t readPiece = size_t{512} << 10;  // smallest piece of a block one part reads
  };
  // threads 0: as many parts as the process may use cores, one on a machine of one core.
  // Pieces of a few bytes put piece borders inside rows, line ends and CR LF pairs, and the
  // file's end inside any piece of the last block.
  const Config configs[] = {{4, 4096},          {3, 1 << 15},  {4, 1 << 20},
                            {2, 8 << 20},       {0, 1 << 16},  {4, 4096, 7},
                            {3, 1 << 15, 1000}, {8, 1 << 20, 4096}};
  const Tables previous(kCapacity, 3.0f);
  uint32_t seed = 2024;
  for (const FileShape& shape : shapes) {
    ++seed;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string path = dir.file("random.csv");
    writeBytes(path, randomFile(seed, shape));

    Tables want(kCapacity);
    WaveReadOptions one;
    one.threads = 1;
    const Outcome ref = readWith(path, want, previous, one);
    EXPECT_EQ(ref.fastRows, 0);
    ASSERT_EQ(ref.status, 0) << ref.reason;
    if (shape.damaged) {
      ASSERT_FALSE(ref.warnings.empty());
      EXPECT_NE(ref.warnings.back().find("text after"), std::string::npos) << ref.warnings.back();
    }

    for (const Config& c : configs) {
      SCOPED_TRACE("threads " + std::to_string(c.threads) + ", block " + std::to_string(c.block) +
                   ", read piece " + std::to_string(c.readPiece));
      Tables got(kCapacity);
      WaveReadOptions o;
      o.threads = c.threads;
      o.blockBytes = c.block;
      o.minChunkBytes = 256;
      o.minReadBytes = c.readPiece;
      const Outcome r = readWith(path, got, previous, o);
      ASSERT_EQ(r.status, ref.status) << r.reason;
      EXPECT_EQ(r.reason, ref.reason);
      EXPECT_EQ(r.warnings, ref.warnings);
      EXPECT_EQ(r.setup.Points, ref.setup.Points);
      EXPECT_EQ(r.setup.ModelName, ref.setup.ModelName);
      EXPECT_EQ(r.setup.AcqTime, ref.setup.AcqTime);
      EXPECT_EQ(r.setup.VoltPerDiv, ref.setup.VoltPerDiv);
      if (ref.status != 0) continue;
      for (int ch = 0; ch < 4; ++ch)
        for (int32_t i = 0; i < kCapacity; ++i)
          ASSERT_EQ(got.ch[ch][i], want.ch[ch][i]) << "channel " << ch << " slot " << i;
      if (shape.oddLines < 0.001) {
        EXPECT_GT(r.fastRows, ref.setup.Points * 9 / 10) << "the threaded path carries most rows";
      }
    }
  }
}

}  // namespace
}  // namespace pm::sources
