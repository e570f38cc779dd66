// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/number_text.h"

namespace pm::sources {
namespace {

struct DecodeCase {
  WaveFormat format;
  std::vector<uint8_t> bytes;
  bool invert;
  int16_t code;
  double units;  // volts before offset, in V/div
};

TEST(DsoDecode, CodesAndVoltsOfOneSample) {
  const DecodeCase cases[] = {
      {WaveFormat::Byte, {0xFF}, false, -256, -1.0 / 32},
      {WaveFormat::Byte, {0x10}, true, -4096, -16.0 / 32},
      {WaveFormat::Byte, {0x10}, false, 4096, 16.0 / 32},
      {WaveFormat::Byte, {0x7F}, false, 32512, 127.0 / 32},
      {WaveFormat::Byte, {0x80}, false, -32768, -128.0 / 32},
      {WaveFormat::Byte, {0x80}, true, 32767, 128.0 / 32},  // code held to 16 bits, volts not
      {WaveFormat::Byte, {0x00}, true, 0, 0},
      {WaveFormat::Word, {0x80, 0x00}, false, -32768, -32768.0 / 8192},
      {WaveFormat::Word, {0x80, 0x00}, true, 32767, 32768.0 / 8192},
      {WaveFormat::Word, {0x7F, 0xFF}, false, 32767, 32767.0 / 8192},
      {WaveFormat::Word, {0xFF, 0xFF}, false, -1, -1.0 / 8192},
      {WaveFormat::Word, {0x01, 0x02}, false, 258, 258.0 / 8192},  // high byte first
      {WaveFormat::Word, {0x20, 0x00}, true, -8192, -1.0},
  };
  const ChannelScale scale{2.0f, 0.25f, false};
  for (const auto& c : cases) {
    ChannelScale s = scale;
    s.invert = c.invert;
    int16_t raw[3] = {111, 111, 111};
    float volt[3] = {7, 7, 7};
    ASSERT_EQ(DecodeWave(c.bytes, c.format, 1, 1, s, "CH1", raw, volt), "");
    EXPECT_EQ(raw[1], c.code) << int(c.bytes[0]);
    EXPECT_FLOAT_EQ(volt[1], static_cast<float>(c.units * 2.0 - 0.25)) << int(c.bytes[0]);
    // Only the requested sample is written.
    EXPECT_EQ(raw[0], 111);
    EXPECT_EQ(raw[2], 111);
    EXPECT_EQ(volt[0], 7.0f);
    EXPECT_EQ(volt[2], 7.0f);
  }
}

TEST(DsoDecode, VoltsAreFloat32ProductMinusOffset) {
  // b x (V/div / 32) - offset, each step in float32.
  const ChannelScale s{0.3f, 0.1f, false};
  const std::vector<uint8_t> bytes = {0x05, 0xFB};
  int16_t raw[2];
  float volt[2];
  ASSERT_EQ(DecodeWave(bytes, WaveFormat::Byte, 0, 1, s, "CH3", raw, volt), "");
  const float scale = 0.3f / 32.0f;
  EXPECT_EQ(volt[0], 5.0f * scale - 0.1f);
  EXPECT_EQ(volt[1], -5.0f * scale - 0.1f);
}

TEST(DsoDecode, ShortBlockFailsWithoutTouchingTheTables) {
  const std::vector<uint8_t> bytes(2001, 0x11);  // 1001 words need 2002 bytes
  std::vector<int16_t> raw(3000, 5);
  std::vector<float> volt(3000, 5.0f);
  const std::string message = DecodeWave(bytes, WaveFormat::Word, 1000, 2000, ChannelScale{}, "CH2",
                                         raw.data(), volt.data());
  EXPECT_NE(message.find("2001"), std::string::npos) << message;
  EXPECT_NE(message.find("2002"), std::string::npos) << message;
  EXPECT_NE(message.find("CH2"), std::string::npos) << message;
  for (size_t i = 0; i < raw.size(); ++i) {
    ASSERT_EQ(raw[i], 5) << i;
    ASSERT_EQ(volt[i], 5.0f) << i;
  }
}

TEST(DsoDecode, OutsideTheGateReadsZeroVolts) {
  const int32_t n = 10000;
  std::vector<int16_t> raw(n, 1);
  std::vector<float> volt(n, 1.0f);
  const ChannelScale s{1.0f, 0.5f, false};
  FillOutsideRange(n, 1000, 2000, s, raw.data(), volt.data());
  for (int32_t i = 0; i < n; ++i) {
    const bool inside = i >= 1000 && i <= 2000;
    ASSERT_EQ(raw[i], inside ? 1 : 4096) << i;  // 0.5 V x 8192 / 1 V/div
    ASSERT_EQ(volt[i], inside ? 1.0f : 0.0f) << i;
  }
}

// Found by fuzzing: a record of no samples wrote before the tables.
TEST(DsoDecode, OutsideRangeOfAnEmptyRecordWritesNothing) {
  std::vector<int16_t> raw(4, 1);
  std::vector<float> volt(4, 1.0f);
  const ChannelScale s{1.0f, 0.5f, false};
  for (int32_t points : {0, -1, -6}) {
    FillOutsideRange(points, 0, 3, s, raw.data() + 2, volt.data() + 2);
    FillOutsideRange(points, 5, 2, s, raw.data() + 2, volt.data() + 2);
    EXPECT_EQ(raw, std::vector<int16_t>(4, 1)) << points;
    EXPECT_EQ(volt, std::vector<float>(4, 1.0f)) << points;
  }
}

TEST(DsoDecode, ZeroVoltCode) {
  EXPECT_EQ(zeroVoltCode({1.0f, 2.5f / 8192, false}), 2);  // 2.5 -> 2
  EXPECT_EQ(zeroVoltCode({1.0f, 3.5f / 8192, false}), 4);  // 3.5 -> 4
  EXPECT_EQ(zeroVoltCode({2.0f, -1.0f, false}), -4096);
  EXPECT_EQ(zeroVoltCode({1.0f, 100.0f, false}), 32767);
  EXPECT_EQ(zeroVoltCode({1.0f, -100.0f, false}), -32768);
  EXPECT_EQ(zeroVoltCode({0.0f, 0.0f, false}), 0);
}

// The moving average written the plain way, as the oracle.
template <class T>
std::vector<T> smoothReference(const std::vector<T>& from, int32_t first, int32_t last, int32_t n) {
  std::vector<T> to(from.size(), T{});
  const int32_t h = n <= 2 ? 0 : static_cast<int32_t>(core::roundHalfEven((n - 1) / 2.0));
  for (int32_t i = first; i <= last; ++i) {
    if (n <= 2) {
      to[i] = from[i];
      continue;
    }
    if constexpr (std::is_same_v<T, float>) {
      float sum = 0;
      for (int32_t j = i - h; j <= i + h; ++j) sum += from[j < 0 ? 0 : (j > last ? last : j)];
      to[i] = sum / static_cast<float>(2 * h + 1);
    } else {
      int64_t sum = 0;
      for (int32_t j = i - h; j <= i + h; ++j) sum += from[j < 0 ? 0 : (j > last ? last : j)];
      to[i] = static_cast<int16_t>(core::roundHalfEven(static_cast<double>(sum) / (2 * h + 1)));
    }
  }
  return to;
}

TEST(DsoSmoothCopy, ThreeSamplesReadTheEdgeSampleTwice) {
  const std::vector<float> volts = {3, 6, 9, 12};
  std::vector<float> out(4);
  SmoothCopy(volts.data(), 0, 3, 3, out.data());
  EXPECT_EQ(out, (std::vector<float>{4, 6, 9, 11}));

  const std::vector<int16_t> codes = {1, 1, 2, -1, -2, -2, 0};
  std::vector<int16_t> c(codes.size());
  SmoothCopy(codes.data(), 0, 6, 3, c.data());
  // 3/3, 4/3, 2/3, -1/3, -5/3, -4/3, -2/3 to the nearest code
  EXPECT_EQ(c, (std::vector<int16_t>{1, 1, 1, 0, -2, -1, -1}));
}

TEST(DsoSmoothCopy, EveryThreeSampleSumRoundsToTheNearestCode) {
  // A sequence of period 3 (a, b, c, a, b, c, ...) has the sum a + b + c in every window, so
  // each possible sum of three codes is checked on the vector path and the scalar tail.
  std::vector<int16_t> codes(20), out(20);
  for (int32_t s = -3 * 32768; s <= 3 * 32767; ++s) {
    const int32_t a = std::clamp(s, -32768, 32767);
    const int32_t b = std::clamp(s - a, -32768, 32767);
    const int32_t c = s - a - b;
    for (int i = 0; i < 20; ++i) {
      const int32_t v = i % 3 == 0 ? a : (i % 3 == 1 ? b : c);
      codes[i] = static_cast<int16_t>(v);
    }
    SmoothCopy(codes.data(), 0, 19, 3, out.data());
    const auto expected = static_cast<int16_t>(core::roundHalfEven(s / 3.0));
    for (int i = 1; i < 19; ++i) ASSERT_EQ(out[i], expected) << "sum " << s << " at " << i;
  }
}

TEST(DsoSmoothCopy, WideWindowSumsRoundToTheNearestCode) {
  // A sequence of period d has the same sum in every window of d samples away from the ends:
  // sums of every remainder modulo d, at the extremes of the code range and around 0, each
  // checked against the sum divided and rounded in plain arithmetic.
  for (const int32_t d : {5, 129, 1001}) {
    const int32_t size = 3 * d + 7;
    std::vector<int16_t> codes(static_cast<size_t>(size)), out(static_cast<size_t>(size));
    for (const int64_t centre : {int64_t{-32768} * d, int64_t{0}, int64_t{32767} * d}) {
      for (int64_t s = centre - 2 * d; s <= centre + 2 * d; ++s) {
        if (s < int64_t{-32768} * d || s > int64_t{32767} * d) continue;
        // d codes summing to s: as equal as possible.
        std::vector<int16_t> period(static_cast<size_t>(d));
        int64_t left = s;
        for (int32_t k = 0; k < d; ++k) {
          const int64_t share = left / (d - k);
          period[static_cast<size_t>(k)] = static_cast<int16_t>(share);
          left -= share;
        }
        for (int32_t i = 0; i < size; ++i)
          codes[static_cast<size_t>(i)] = period[static_cast<size_t>(i % d)];
        SmoothCopy(codes.data(), 0, size - 1, d, out.data());
        const auto expected =
            static_cast<int16_t>(core::roundHalfEven(static_cast<double>(s) / d));
        for (int32_t i = d; i < size - d; ++i)
          ASSERT_EQ(out[static_cast<size_t>(i)], expected)
              << "d " << d << " sum " << s << " at " << i;
      }
    }
  }
}

TEST(DsoSmoothCopy, CountsOfTwoOrLessCopy) {
  const std::vector<int16_t> codes = {5, -7, 32767, -32768};
  for (int32_t n : {-3, 0, 1, 2}) {
    std::vector<int16_t> c(4, 0);
    SmoothCopy(codes.data(), 0, 3, n, c.data());
    EXPECT_EQ(c, codes) << n;
  }
}

TEST(DsoSmoothCopy, EvenCountRoundsItsHalfWidthToEven) {
  // n = 4: h = 1.5 -> 2, a window of five samples; n = 6: h = 2.5 -> 2, also five.
  const std::vector<float> v = {0, 0, 10, 0, 0, 0, 0};
  for (int32_t n : {4, 5, 6}) {
    std::vector<float> out(v.size());
    SmoothCopy(v.data(), 0, 6, n, out.data());
    EXPECT_EQ(out, (std::vector<float>{2, 2, 2, 2, 2, 0, 0})) << n;
  }
}

TEST(DsoSmoothCopy, MatchesThePlainAverageBitForBit) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> code(-32768, 32767);
  std::normal_distribution<float> volt(0.0f, 3.0f);
  for (int32_t size : {1, 2, 3, 5, 17, 1000}) {
    std::vector<int16_t> codes(size);
    std::vector<float> volts(size);
    for (int32_t i = 0; i < size; ++i) {
      codes[i] = static_cast<int16_t>(code(rng));
      volts[i] = volt(rng);
    }
    for (int32_t n : {1, 3, 4, 5, 7, 9, 11, 101}) {
      std::vector<int16_t> c(size);
      std::vector<float> v(size);
      SmoothCopy(codes.data(), 0, size - 1, n, c.data());
      SmoothCopy(volts.data(), 0, size - 1, n, v.data());
      EXPECT_EQ(c, smoothReference(codes, 0, size - 1, n)) << size << " n=" << n;
      EXPECT_EQ(v, smoothReference(volts, 0, size - 1, n)) << size << " n=" << n;
    }
  }
}

TEST(DsoSmoothCopy, LongWindowsUseRunningSums) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> code(-32768, 32767);
  const int32_t size = 700;
  std::vector<int16_t> codes(size);
  std::vector<float> volts(size);
  for (int32_t i = 0; i < size; ++i) {
    codes[i] = static_cast<int16_t>(code(rng));
    volts[i] = static_cast<float>(codes[i]) / 1000.0f;
  }
  for (int32_t n : {131, 301, 1401}) {
    std::vector<int16_t> c(size);
    std::vector<float> v(size);
    SmoothCopy(codes.data(), 0, size - 1, n, c.data());
    SmoothCopy(volts.data(), 0, size - 1, n, v.data());
    EXPECT_EQ(c, smoothReference(codes, 0, size - 1, n)) << n;
    // Against the window mean in double precision (more exact than float32 summation).
    const int32_t h = static_cast<int32_t>(core::roundHalfEven((n - 1) / 2.0));
    for (int32_t i = 0; i < size; ++i) {
      double sum = 0;
      for (int32_t j = i - h; j <= i + h; ++j) sum += volts[std::clamp(j, 0, size - 1)];
      ASSERT_NEAR(v[i], sum / n, 1e-5) << n << " at " << i;
    }
  }
}

TEST(DsoSmoothCopy, HugeCountIsTheClampedMean) {
  // A window of a billion samples over ten: every window is mostly copies of the end samples.
  const std::vector<int16_t> codes = {100, 0, 0, 0, 0, 0, 0, 0, 0, -50};
  std::vector<int16_t> c(codes.size());
  const int32_t n = 1'000'000'001;  // h = 500000000
  SmoothCopy(codes.data(), 0, 9, n, c.data());
  for (int32_t i = 0; i < 10; ++i) {
    const int64_t below = 500'000'000 - i;      // indices below 0 read codes[0]
    const int64_t above = 500'000'000 + i - 9;  // indices above 9 read codes[9]
    const double sum = 100.0 * (below + 1) - 50.0 * (above + 1);
    EXPECT_EQ(c[i], static_cast<int16_t>(core::roundHalfEven(sum / n))) << i;
  }
  std::vector<float> volts(codes.begin(), codes.end()), v(codes.size());
  SmoothCopy(volts.data(), 0, 9, n, v.data());
  for (int32_t i = 0; i < 10; ++i) EXPECT_NEAR(v[i], 25.0f, 1e-5) << i;
}

TEST(DsoSmoothCopy, SubRangeReadsBelowItsFirstSample) {
  // Only indices below 0 and above last are clamped; a range starting at 3 reads from[2].
  std::vector<float> v(20);
  for (int i = 0; i < 20; ++i) v[i] = static_cast<float>(i * i);
  std::vector<float> out(20, -1.0f);
  SmoothCopy(v.data(), 3, 12, 5, out.data());
  const auto expected = smoothReference(v, 3, 12, 5);
  for (int i = 3; i <= 12; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(out[2], -1.0f);
  EXPECT_EQ(out[13], -1.0f);
}

}  // namespace
}  // namespace pm::sources
