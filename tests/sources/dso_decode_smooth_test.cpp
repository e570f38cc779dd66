// SPDX-License-Identifier: GPL-3.0-or-later
// DecodeAndSmooth against its definition: DecodeWave into the scratch tables, FillOutsideRange
// and SmoothCopy of both, bit for bit, over formats, inversion, transfer ranges, smoothing
// counts (including the wide windows that take the scratch path) and thread counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sources/dso_decode.h"
#include "sources/dso_decode_smooth.h"

namespace pm::sources {
namespace {

// DecodeWave's eight-at-a-time path against the sample-by-sample definition, on every code of
// both formats and lengths that leave a remainder.
TEST(DecodeWaveOracle, EveryCodeOfBothFormatsPlainAndInverted) {
  for (const WaveFormat format : {WaveFormat::Byte, WaveFormat::Word}) {
    const size_t ws = wordSize(format);
    // Both counts leave a tail after groups of eight: 261 = 32 x 8 + 5 and 65539 = 8192 x 8 + 3.
    // The mask below wraps the extra samples back to the lowest codes, so k = 256 stores byte 0
    // again.
    const int32_t count = format == WaveFormat::Byte ? 256 + 5 : 65536 + 3;
    std::vector<uint8_t> block(static_cast<size_t>(count) * ws);
    for (int32_t k = 0; k < count; ++k) {
      const uint32_t code = static_cast<uint32_t>(k) & (format == WaveFormat::Byte ? 0xFFu : 0xFFFFu);
      if (format == WaveFormat::Byte) {
        block[static_cast<size_t>(k)] = static_cast<uint8_t>(code);
      } else {
        // Words travel high byte first: code 0x0102 is stored as 0x01, 0x02.
        block[2 * static_cast<size_t>(k)] = static_cast<uint8_t>(code >> 8);
        block[2 * static_cast<size_t>(k) + 1] = static_cast<uint8_t>(code);
      }
    }
    for (const bool invert : {false, true}) {
      const ChannelScale s{2.5f, 0.75f, invert};
      // Decoding starts at sample 3, so the tables need three elements ahead of the data and block
      // sample k lands at index k + 3. The range is inclusive: 3 to count + 2 is exactly count
      // samples.
      std::vector<int16_t> raw(static_cast<size_t>(count) + 3);
      std::vector<float> volt(static_cast<size_t>(count) + 3);
      ASSERT_EQ(DecodeWave(block, format, 3, count + 2, s, "CH4", raw.data(), volt.data()), "");
      for (int32_t k = 0; k < count; ++k) {
        const size_t i = static_cast<size_t>(k);
        const int32_t value = format == WaveFormat::Byte
                                  ? static_cast<int8_t>(block[i])
                                  : static_cast<int16_t>((block[2 * i] << 8) | block[2 * i + 1]);
        // Byte samples are put on the 16-bit code scale, so 0x80 reads as -128 and becomes -32768,
        // the same lowest code a word can hold.
        const int32_t code = format == WaveFormat::Byte ? value * 256 : value;
        // Negating -32768 gives 32768, which an int16_t cannot hold, so the inverted code stops at
        // 32767.
        const int32_t expectCode = invert ? (code == -32768 ? 32767 : -code) : code;
        const float scale = s.voltPerDiv / (format == WaveFormat::Byte ? 32.0f : 8192.0f);
        // Volts come from the sample itself and not from the limited code. Inverted -32768 at 2.5
        // V/div gives 32768 x 2.5 / 8192 - 0.75 = 9.25 V. The comparison below is exact, so the
        // float32 steps must keep this order.
        const float expectVolts = static_cast<float>(invert ? -value : value) * scale - s.offset;
        ASSERT_EQ(raw[i + 3], expectCode) << k << (invert ? " inverted" : "");
        ASSERT_EQ(volt[i + 3], expectVolts) << k << (invert ? " inverted" : "");
      }
    }
  }
}

// One record and the way it is processed. The transfer range start..end is inclusive and must lie
// inside 0..points - 1, since it sizes the block and indexes tables of points elements. The name
// becomes part of the gtest name, so it has to be unique and made of letters and digits.
struct Case {
  const char* name;
  WaveFormat format;
  bool invert;
  int32_t points, start, end, smooth, threads;
};
// What the case is, for the test's name in ctest and in failure reports.
void PrintTo(const Case& c, std::ostream* os) {
  *os << (c.format == WaveFormat::Word ? "words" : "bytes") << (c.invert ? " inverted" : "")
      << ", " << c.points << " points, samples " << c.start << ".." << c.end << ", smoothing "
      << c.smooth << ", " << c.threads << " threads";
}

class DecodeAndSmoothTest : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeAndSmoothTest, EqualsDecodeFillAndSmoothCopy) {
  const Case& c = GetParam();
  const size_t n = static_cast<size_t>(c.points);
  // A fixed seed gives every run the same block, so a failure can be repeated.
  std::mt19937 rng(11);
  std::vector<uint8_t> block(static_cast<size_t>(c.end - c.start + 1) * wordSize(c.format));
  for (auto& b : block) b = static_cast<uint8_t>(rng());
  // The extremes, which inversion and rounding treat specially.
  block[0] = 0x80;
  // With the zeros behind it, the leading 0x80 makes the first word 0x8000, which is -32768, and
  // the second word 0. In byte format the same bytes are -128 and three zeros.
  if (block.size() > 3) block[1] = block[2] = block[3] = 0;
  const ChannelScale scale{0.37f, -1.25f, c.invert};

  // The scratch tables start with other values than the outputs, and both outputs start like their
  // expected tables. A sample that should be written but is skipped keeps 5 or 3.0 and shows up as
  // a difference.
  std::vector<int16_t> rawScratch(n, 77), raw(n, 5), expectRaw(n, 5);
  std::vector<float> voltScratch(n, 7.0f), volts(n, 3.0f), expectVolts(n, 3.0f);
  ASSERT_EQ(DecodeWave(block, c.format, c.start, c.end, scale, "CH1", rawScratch.data(),
                       voltScratch.data()),
            "");
  // The fill has to come before the smoothing, because windows at the edge of the transfer range
  // read samples outside it. With a range from 40000 and a count of 3, sample 40000 averages 39999
  // to 40001.
  FillOutsideRange(c.points, c.start, c.end, scale, rawScratch.data(), voltScratch.data());
  SmoothCopy(rawScratch.data(), 0, c.points - 1, c.smooth, expectRaw.data());
  SmoothCopy(voltScratch.data(), 0, c.points - 1, c.smooth, expectVolts.data());

  std::vector<int16_t> scratchRaw(n);
  std::vector<float> scratchVolts(n);
  DecodeAndSmooth(block, c.format, c.start, c.end, scale, c.points, c.smooth, c.threads,
                  scratchRaw.data(), scratchVolts.data(), raw.data(), volts.data());
  EXPECT_EQ(raw, expectRaw);
  // Comparing bytes also tells -0.0 from 0.0, which == on floats would not. The loop after it only
  // finds the first differing sample for the message and then stops.
  EXPECT_EQ(std::memcmp(volts.data(), expectVolts.data(), n * sizeof(float)), 0);
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(&volts[i], &expectVolts[i], sizeof(float)) != 0) {
      ADD_FAILURE() << "volts differ first at " << i << ": " << volts[i] << " vs "
                    << expectVolts[i];
      break;
    }
}

// 129 and 131 sit on either side of the switch to the scratch path, with half widths of 64 and 65.
// A count of 2 is a plain copy, just like 1. Some lengths do not divide evenly by the thread
// count, such as 200003 by 4, and the result must not depend on how the work is shared out.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeAndSmoothTest,
    ::testing::Values(
        Case{"WordsWholeRecordThree", WaveFormat::Word, false, 200003, 0, 200002, 3, 4},
        Case{"WordsInvertedGateRange", WaveFormat::Word, true, 150000, 40000, 91234, 3, 3},
        Case{"BytesWholeRecordFive", WaveFormat::Byte, false, 120001, 0, 120000, 5, 2},
        Case{"BytesInvertedNoSmoothing", WaveFormat::Byte, true, 70000, 10, 60000, 1, 4},
        Case{"EvenCountTwo", WaveFormat::Word, false, 65536, 0, 65535, 2, 4},
        Case{"WidestPieceWindow", WaveFormat::Word, false, 300000, 5, 299990, 129, 4},
        Case{"WiderWindowTakesTheScratchPath", WaveFormat::Word, true, 100000, 0, 99999, 131, 4},
        Case{"ShortRecordOneThread", WaveFormat::Byte, false, 500, 0, 499, 3, 4},
        Case{"RangeAtTheRecordEnd", WaveFormat::Word, false, 50000, 49990, 49999, 7, 1}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pm::sources
