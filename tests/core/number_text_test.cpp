// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/run_parts.h"

namespace pm::core {
namespace {

// Checks the conversion between numbers and text in both directions: writers with a general and a
// print form, integer rounding, and readers that either take a leading number or want the whole
// text to be one. Fixed tables pin the expected results first. Generated inputs then compare
// functions that must agree: buffer writers with string writers, the quick parser with the general
// one, and both parsers with a standard library oracle. The generators start from fixed seeds, so
// a failing input comes up again on the next run.
TEST(NumberText, GeneralFormOfFloat) {
  struct Case { float v; const char* text; };
  // A float32 keeps seven significant digits without trailing zeros. 1234567 still prints plainly,
  // while 12345678 needs an eighth digit and becomes 1.234568E+07. On the small side 0.0001 is
  // plain and 0.00001 becomes 1E-05. Negative zero loses its sign.
  const Case cases[] = {
      {0.0f, "0"},          {-0.0f, "0"},           {1.0f, "1"},
      {100000.0f, "100000"}, {0.0123f, "0.0123"},   {-0.5f, "-0.5"},
      {0.00001f, "1E-05"},  {12345678.0f, "1.234568E+07"}, {1234567.0f, "1234567"},
      {0.0001f, "0.0001"},  {123.4567f, "123.4567"}, {2.5e7f, "2.5E+07"},
      {1e-21f, "1E-21"},    {-1.5e-30f, "-1.5E-30"}, {3.1415927f, "3.141593"},
  };
  for (const auto& c : cases) EXPECT_EQ(generalText(c.v), c.text) << c.v;
}

TEST(NumberText, GeneralFormOfDouble) {
  struct Case { double v; const char* text; };
  // A double keeps fifteen digits, which hides the binary error of 0.1 + 0.2, and the exponent
  // form starts at 1E+15 instead of at eight digits.
  const Case cases[] = {
      {0.0, "0"},         {2.5e-5, "2.5E-05"},  {101e-6, "0.000101"},
      {1e14, "100000000000000"}, {1e15, "1E+15"}, {0.1 + 0.2, "0.3"},
      {-1234.5, "-1234.5"}, {1.0 / 3.0, "0.333333333333333"},
      {std::sqrt(2.0 / 3.0) * 1e-6, "8.16496580927726E-07"},
  };
  for (const auto& c : cases) EXPECT_EQ(generalText(c.v), c.text) << c.v;
}

TEST(NumberText, PrintForm) {
  struct Case { float v; const char* text; };
  // The print form puts a space where a minus would stand, ends with a space and drops the zero
  // before the point, so 0.0123 gives " .0123 " and -0.5 gives "-.5 ".
  const Case cases[] = {
      {100000.0f, " 100000 "}, {0.0123f, " .0123 "},  {-0.5f, "-.5 "},
      {0.00001f, " 1E-05 "},   {12345678.0f, " 1.234568E+07 "}, {0.0f, " 0 "},
  };
  for (const auto& c : cases) EXPECT_EQ(printText(c.v), c.text) << c.v;
  EXPECT_EQ(printText(int64_t{1000}), " 1000 ");
  EXPECT_EQ(printText(int64_t{-7}), "-7 ");
}

TEST(NumberText, RoundsHalvesToEven) {
  // Exact halves go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. 2.4999 is no tie and
  // simply rounds down.
  const double in[] = {2.5, 3.5, -2.5, 0.5, 1.5, 2.4999, 101.5};
  const double out[] = {2, 4, -2, 0, 2, 2, 102};
  for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(roundHalfEven(in[i]), out[i]) << in[i];
  // The range is judged after rounding: 2147483647.4 still fits as 2147483647, while one more than
  // the maximum, or a NaN, gives no value.
  EXPECT_EQ(toInt32(2147483647.4), 2147483647);
  EXPECT_FALSE(toInt32(2147483648.0));
  EXPECT_FALSE(toInt32(std::nan("")));
  EXPECT_EQ(toInt16(32767.0), 32767);
  EXPECT_FALSE(toInt16(32768.0));
}

TEST(NumberText, LenientReading) {
  struct Case { const char* text; double v; };
  // Reading stops at the first character that cannot continue the number, and a text without
  // digits gives 0. An exponent without digits is left out, so "1e+" reads as 1; a D works like an
  // E, so "2D3" is 2000.
  const Case cases[] = {
      {"", 0},        {"abc", 0},      {"  12.5xyz", 12.5}, {"-3", -3},   {"+4", 4},
      {".5", 0.5},    {"5.", 5},       {"1E-05", 1e-5},     {"2D3", 2000}, {"1e", 1},
      {"1e+", 1},     {" -.25 ", -0.25}, {"-", 0},          {".", 0},     {"1,5", 1},
      {"0.1", 0.1},   {"123456789012345678901234", 123456789012345678901234.0},
      {"1.2345678901234567890123e-300", 1.2345678901234567890123e-300},
      {"1e400", INFINITY}, {"1e-400", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(readLenient(c.text), c.v) << c.text;
}

TEST(NumberText, StrictReading) {
  EXPECT_EQ(readStrict(" 1.5 "), 1.5);
  EXPECT_EQ(readStrict("-2E-3"), -2e-3);
  // Blanks around a number are accepted, but not a blank text, anything left over after the
  // number, or an overflow that the lenient reader turns into infinity.
  const char* bad[] = {"", " ", "abc", "1.5x", "1 2", "1e400", "--1"};
  for (const char* b : bad) EXPECT_FALSE(readStrict(b)) << b;
}

// Found by fuzzing: out of the double range, the digits decide, not the written exponent alone.
TEST(NumberText, OverflowAndUnderflowByTheValueItsDigitsGive) {
  const std::string nines(400, '9');
  const std::string zeros(400, '0');
  struct Case { std::string text; double v; };
  // The written exponent shifts the digits before the range is judged. A one with 400 zeros and
  // e-100 is 1e300, and a one in decimal place 401 with e+300 is 1e-101.
  const Case cases[] = {
      {nines, INFINITY},
      {"-" + nines, -INFINITY},
      {nines + "e-10", INFINITY},
      {nines + ".5", INFINITY},
      {"1" + zeros + "e-100", 1e300},  // in range after all
      {"0." + zeros + "1e-100", 0},
      {"0." + zeros + "1e+300", 1e-101},
      {"." + zeros + "1", 0},
      {"1e-400", 0},
      {"1e400", INFINITY},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readLenient(c.text), c.v) << c.text.substr(0, 12) << "... (" << c.text.size() << ")";
    // Only overflow makes the strict reader refuse; a value too small for a double is accepted as
    // 0.
    EXPECT_EQ(readStrict(c.text).has_value(), std::isfinite(c.v)) << c.text.substr(0, 12);
  }
}

TEST(NumberText, FastPathMatchesCorrectRounding) {
  // Every value the print form writes reads back to the same float32.
  uint32_t bits = 0x3f800001u;
  for (int i = 0; i < 200000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float f;
    // Keeps the sign and mantissa bits and sets the exponent field to 27 through 226, so each
    // value is a normal float32, with no zero, infinity or NaN among them.
    uint32_t b = (bits & 0x807fffffu) | (((bits >> 23) % 200 + 27) << 23);
    std::memcpy(&f, &b, 4);
    // Seven digits do not identify every float32, so the reading is compared with stof of the
    // equally rounded general text, not with f itself.
    ASSERT_EQ(static_cast<float>(readLenient(printText(f))), static_cast<float>(std::stof(generalText(f))))
        << printText(f);
  }
}

TEST(NumberText, BufferFormsMatchTheStringForms) {
  // Ties at the seventh digit round to even; 9000000512 is a value whose shortest text
  // (9E+09) is not its seven-digit rounding.
  struct Case { float v; const char* print; const char* general; };
  // 12345665 lies midway between 1.234566E+07 and 1.234567E+07 and takes the even 6. The float
  // next below 1 is about 0.99999994, which must stay .9999999 and not become 1.
  const Case cases[] = {
      {1234567.5f, " 1234568 ", "1234568"},
      {1234566.5f, " 1234566 ", "1234566"},
      {12345675.0f, " 1.234568E+07 ", "1.234568E+07"},
      {12345665.0f, " 1.234566E+07 ", "1.234566E+07"},
      {9000000512.0f, " 9.000001E+09 ", "9.000001E+09"},
      {0.1f, " .1 ", "0.1"},
      {-0.0f, " 0 ", "0"},
      {1e-45f, " 1.401298E-45 ", "1.401298E-45"},
      {3.4028235e38f, " 3.402823E+38 ", "3.402823E+38"},
      {std::nextafter(1.0f, 0.0f), " .9999999 ", "0.9999999"},
      {9999999.0f, " 9999999 ", "9999999"},
      {-0.00012345f, "-.00012345 ", "-0.00012345"},
      {INFINITY, " inf ", "inf"},
      {-INFINITY, "-inf ", "-inf"},
  };
  char buf[kMaxNumberTextLength];
  for (const auto& c : cases) {
    // The writers return the length, and the string takes exactly that many characters, so no
    // terminator is needed.
    EXPECT_EQ(std::string(buf, writePrintText(buf, c.v)), c.print) << c.general;
    EXPECT_EQ(std::string(buf, writeGeneralText(buf, c.v)), c.general) << c.general;
    EXPECT_EQ(printText(c.v), c.print) << c.general;
  }
  uint32_t bits = 12345u;
  std::string appended;
  for (int i = 0; i < 300000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float f;
    // Takes the bit pattern as it is, so subnormals, infinities and NaNs can occur too; comparing
    // texts works even for NaN, which is unequal to itself.
    std::memcpy(&f, &bits, 4);
    ASSERT_EQ(std::string(buf, writePrintText(buf, f)), printText(f)) << bits;
    ASSERT_EQ(std::string(buf, writeGeneralText(buf, f)), generalText(f)) << bits;
  }
  // The magnitudes of sample tables, every layout without an exponent (1 to 7 digits before the
  // point, 0 to 3 zeros after it) and the borders of the exponent form, with trailing zeros.
  std::mt19937 rng(2061435);
  for (const float scale : {1e-5f, 1e-4f, 1e-3f, 0.01f, 0.1f, 1.0f, 10.0f, 1e3f, 1e6f, 1e7f}) {
    std::uniform_real_distribution<float> u(-10 * scale, 10 * scale);
    for (int i = 0; i < 20000; ++i) {
      float f = u(rng);
      // Rounds to a hundredth of the scale: at scale 1000, 4321.7 becomes 432 hundredths and a
      // half-open 4320, whose last zero must survive.
      if (i % 4 == 0) f = std::round(f / scale * 100) * scale / 100;  // trailing zeros
      ASSERT_EQ(std::string(buf, writePrintText(buf, f)), printText(f)) << f;
      ASSERT_EQ(std::string(buf, writeGeneralText(buf, f)), generalText(f)) << f;
    }
  }
  appendPrintText(appended, 2.5f);
  appendGeneralText(appended, -0.5f);
  EXPECT_EQ(appended, " 2.5 -0.5");
  EXPECT_EQ(std::string(buf, writePrintText(buf, int64_t{-42})), "-42 ");
  EXPECT_EQ(std::string(buf, writeGeneralText(buf, int64_t{5000010})), "5000010");
}

std::string hexBits(uint32_t bits) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08x", bits);
  return text;
}

// The buffer forms against the string forms (the exact path: to_chars of the exact value):
// each value alone, and the values as rows of a few columns by every row writer the processor
// has. The first difference is kept for the message.
struct FloatTextCheck {
  uint64_t checked = 0;
  uint64_t wrong = 0;
  std::string first;

  void fail(const std::string& what) {
    if (wrong++ == 0) first = what;
  }
  void operator()(uint32_t bits) {
    const float f = std::bit_cast<float>(bits);
    char buf[kMaxNumberTextLength];
    ++checked;
    const std::string_view print(buf, writePrintText(buf, f));
    if (print != printText(f)) fail(hexBits(bits) + ": \"" + std::string(print) + "\"");
    const std::string_view general(buf, writeGeneralText(buf, f));
    if (general != generalText(f)) fail(hexBits(bits) + ": \"" + std::string(general) + "\"");
  }
  void rows(const std::vector<float>& values, int columns) {
    const int32_t rows = static_cast<int32_t>(values.size() / static_cast<size_t>(columns));
    const float* column[4];
    for (int c = 0; c < columns; ++c) column[c] = values.data() + static_cast<size_t>(c) * rows;
    std::string want;
    std::vector<size_t> ends;
    for (int32_t r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) want += (c > 0 ? "," : "") + printText(column[c][r]);
      want += "\r\n";
      ends.push_back(want.size());
    }
    std::vector<char> out(static_cast<size_t>(rows) * (columns * (kMaxNumberTextLength + 1) + 2));
    for (const PrintRowWriter writer :
         {PrintRowWriter::Scalar, PrintRowWriter::Avx512, PrintRowWriter::Avx2}) {
      if (!printRowWriterWorks(writer)) continue;
      const char* end = writePrintRowsWith(writer, out.data(), column, columns, 0, rows);
      const std::string_view got(out.data(), static_cast<size_t>(end - out.data()));
      checked += static_cast<uint64_t>(rows) * columns;
      if (got == want) continue;
      size_t row = 0;
      while (row + 1 < ends.size() && got.substr(0, ends[row]) == want.substr(0, ends[row])) ++row;
      const size_t from = row == 0 ? 0 : ends[row - 1];
      const size_t length = ends[row] - from;
      fail("row " + std::to_string(row) + " of " + std::to_string(columns) + " columns by writer " +
           std::to_string(static_cast<int>(writer)) + ": \"" +
           std::string(got.substr(from, length)) + "\" for \"" + want.substr(from, length) + "\"");
    }
  }
};

::testing::AssertionResult noneWrong(const FloatTextCheck& c) {
  if (c.wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << c.wrong << " of " << c.checked << " differ, first " << c.first;
}

// Where a fast float32 text could go wrong: the last seven-digit value before a carry into the
// next exponent (9999999.5 x 10^k and its neighbours), the powers of ten where the decimal
// exponent changes, every binary exponent's first and last mantissas, subnormals, and values
// whose exact value is a tie at the seventh digit (odd multiples of 2^(p-7) in [10^p, 10^(p+1))
// for p = -4 .. 7, the only decades that hold any), then a fixed sample of all bit patterns;
// each alone and all of them as rows of 1 to 4 columns (in every position of a block of rows).
TEST(NumberText, BufferFormOfFloatMatchesTheExactPathAtEveryBorder) {
  std::vector<uint32_t> patterns;
  const auto around = [&](float centre, int ulps) {
    const uint32_t b = std::bit_cast<uint32_t>(centre);
    for (int d = -ulps; d <= ulps; ++d)
      for (const uint32_t sign : {0u, 0x80000000u})
        patterns.push_back((b + static_cast<uint32_t>(d)) ^ sign);
  };
  for (int p = -45; p <= 38; ++p)
    for (const char* mantissa : {"1", "9.9999995", "9.999999", "1.0000005", "5"}) {
      const std::string text = mantissa + ("e" + std::to_string(p));
      double near = 0;
      std::from_chars(text.data(), text.data() + text.size(), near);
      const float f = static_cast<float>(near);
      if (f != 0 && std::isfinite(f)) around(f, 24);
    }
  for (uint32_t exponent = 0; exponent < 256; ++exponent)
    for (uint32_t m = 0; m < 32; ++m)
      for (const uint32_t bits : {exponent << 23 | m, exponent << 23 | (0x7FFFFFu - m)}) {
        patterns.push_back(bits);
        patterns.push_back(bits | 0x80000000u);
      }
  for (uint32_t m = 1; m < 0x800000u; m += m < 4096 ? 1 : 127) patterns.push_back(m);  // subnormals
  for (int p = -4; p <= 7; ++p) {
    // x 10^(6 - p) = r + 1/2: x = odd / 2^(7 - p) below 10^7, x = 5 odd above
    const double unit = p < 7 ? std::ldexp(1.0, p - 7) : 5.0;
    const double low = std::pow(10.0, p), high = low * 10;
    const double first = std::ceil(low / unit), last = std::floor(high / unit);
    const double step = 2 * std::max(1.0, std::floor((last - first) / 80000));
    for (double j = std::fmod(first, 2) == 0 ? first + 1 : first; j < last; j += step) {
      const float f = static_cast<float>(j * unit);
      if (static_cast<double>(f) == j * unit) around(f, 1);
    }
  }
  std::mt19937 rng(4294967);
  for (int i = 0; i < 1'000'000; ++i) {
    const uint32_t bits = static_cast<uint32_t>(rng());
    patterns.push_back(bits);
    // and one in the range written without an exponent (2^-17 .. 2^24), where the rows are fast
    patterns.push_back((bits & 0x807FFFFFu) | (110 + (bits >> 23) % 41) << 23);
  }
  FloatTextCheck check;
  for (const uint32_t bits : patterns) check(bits);
  EXPECT_TRUE(noneWrong(check));
  std::vector<float> values;
  for (const uint32_t bits : patterns) values.push_back(std::bit_cast<float>(bits));
  for (int columns = 1; columns <= 4; ++columns) {
    check.rows(values, columns);
    std::rotate(values.begin(), values.begin() + 3, values.end());  // other neighbours
  }
  EXPECT_TRUE(noneWrong(check));
  EXPECT_GT(check.checked, 15'000'000u);
}

// The 8-at-a-time writers at their edges, in every lane of a block of 8 and next to values
// left to the one-value way: the decade borders p = -4 and 6 (the floors float(10^q) and the
// float32 just below), ties that round up into the next decade (9999999.5 10^(q - 7) where a
// float32 holds it), and values that round to 10^-4 from below.
TEST(NumberText, RowWritersAtTheDecadeBorders) {
  std::vector<float> values;
  for (int q = -5; q <= 8; ++q) {
    const float floor = static_cast<float>(std::pow(10.0, q));
    for (int d = -3; d <= 3; ++d) {
      const float f = std::bit_cast<float>(std::bit_cast<uint32_t>(floor) + d);
      values.push_back(f);
      values.push_back(-f);
    }
  }
  for (const float f : {9999999.5e-7f, 99999.995f, 999999.95f, 9.9999995e-5f, 9.99999e-5f,
                        1234567.5f, 0.0f, -0.0f, 1e-45f, INFINITY, NAN, 16777216.0f})
    for (const float s : {f, -f}) values.push_back(s);
  FloatTextCheck check;
  for (int shift = 0; shift < 8; ++shift) {
    for (int columns = 1; columns <= 4; ++columns) check.rows(values, columns);
    values.insert(values.begin(), 0.5f);
  }
  EXPECT_TRUE(noneWrong(check));
}

// The writer in force follows PM_PRINT_ROWS where the processor has the one named, else it is
// the fastest one there.
TEST(NumberText, PrintRowWriterNamedInTheEnvironment) {
  PrintRowWriter fastest = PrintRowWriter::Scalar;
  for (const PrintRowWriter writer : {PrintRowWriter::Avx2, PrintRowWriter::Avx512})
    if (printRowWriterWorks(writer)) fastest = writer;
  struct Case { const char* name; PrintRowWriter writer; };
  const Case cases[] = {{"scalar", PrintRowWriter::Scalar}, {"avx2", PrintRowWriter::Avx2},
                        {"avx512", PrintRowWriter::Avx512}};
  for (const Case& c : cases)
    EXPECT_EQ(choosePrintRowWriter(c.name), printRowWriterWorks(c.writer) ? c.writer : fastest)
        << c.name;
  for (const char* name : {static_cast<const char*>(nullptr), "", "AVX2", "sse", "avx2 "})
    EXPECT_EQ(choosePrintRowWriter(name), fastest) << (name ? name : "(unset)");
  EXPECT_EQ(printRowWriterInForce(), choosePrintRowWriter(std::getenv("PM_PRINT_ROWS")));
}

// Every float32 bit pattern, on every core: minutes of work, so run by hand
// (--gtest_also_run_disabled_tests --gtest_filter='*EveryFloat32*').
TEST(NumberText, DISABLED_BufferFormOfEveryFloat32MatchesTheExactPath) {
  constexpr int kParts = 4096;
  constexpr uint32_t kPerPart = static_cast<uint32_t>((uint64_t{1} << 32) / kParts);
  std::vector<FloatTextCheck> checks(kParts);
  runParts(kParts, [&](int part) {
    FloatTextCheck& check = checks[static_cast<size_t>(part)];
    std::vector<float> values(kPerPart);
    for (uint32_t i = 0; i < kPerPart; ++i) {
      const uint32_t bits = static_cast<uint32_t>(part) * kPerPart + i;
      check(bits);
      values[i] = std::bit_cast<float>(bits);
    }
    check.rows(values, part % 4 + 1);
  });
  FloatTextCheck all;
  for (const FloatTextCheck& c : checks) {
    all.checked += c.checked;
    if (c.wrong > 0 && all.wrong == 0) all.first = c.first;
    all.wrong += c.wrong;
  }
  EXPECT_GE(all.checked, uint64_t{1} << 33);
  EXPECT_TRUE(noneWrong(all));
}

TEST(NumberText, QuickParserMatchesParseNumberPrefix) {
  auto same = [](const std::string& text) {
    // The starting values differ, so the comparison fails unless both parsers store a result, even
    // for a text without a number.
    double a = -1, b = -2;
    const size_t na = parseNumberPrefix(text, a);
    const size_t nb = parseNumberAt(text.data(), text.data() + text.size(), b);
    ASSERT_EQ(na, nb) << '"' << text << '"';
    ASSERT_EQ(a, b) << '"' << text << '"';
    // Negative zero equals zero in the check above, so the sign is compared separately.
    ASSERT_EQ(std::signbit(a), std::signbit(b)) << '"' << text << '"';
  };
  const char* fixed[] = {"", " ", "-", "+", ".", "-.", "5.", ".5", " 1.234567 ", "-.1234567 ",
                         "12345678901234567", "1234567890123456789", "0.000000000000000000001",
                         "1e", "1e+", "1E-05", "2D3", "1e99999", "1e-400", "-0", "00012.50",
                         " \t+7.25E+02x", "9007199254740993", "1.5e22", "1.5e23", "12345678.9"};
  for (const char* t : fixed) same(t);
  uint32_t bits = 99u;
  const std::string alphabet = "0123456789.+-eEdD \t,x";
  for (int i = 0; i < 200000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float f;
    std::memcpy(&f, &bits, 4);
    std::string t = (bits >> 7) % 2 ? printText(f) : generalText(f);
    if ((bits >> 9) % 4 == 0) {  // a random text from number characters
      t.clear();
      for (uint32_t k = 0, n = (bits >> 12) % 30; k < n; ++k) {
        bits = bits * 1664525u + 1013904223u;
        // The low bits of this kind of generator repeat after short periods, so the character is
        // picked from the higher ones.
        t.push_back(alphabet[(bits >> 16) % alphabet.size()]);
      }
    }
    same(t);
    same(t.substr(0, t.size() / 2));  // cut short: the end bounds the digits
  }
}

// The correctly rounded double of a decimal text of the form [sign] digits [. digits]
// [(E|e|D|d) [sign] digits], read by the standard library: the oracle of both parsers.
double oracle(const std::string& text) {
  std::string t;
  for (char c : text) {
    // from_chars takes no plus in front of the number. A plus in the exponent is kept, because t
    // is no longer empty there.
    if (c == '+' && t.empty()) continue;
    t.push_back(c == 'D' || c == 'd' ? 'e' : c);
  }
  // The minus is taken off here and put back on return, so it also reaches results that are
  // replaced below, and "-0" gives negative zero.
  bool neg = !t.empty() && t[0] == '-';
  if (neg) t.erase(0, 1);
  double v = 0;
  const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  EXPECT_EQ(res.ptr, t.data() + t.size()) << text;
  // from_chars leaves v unchanged when the result is out of range, so the sign of the exponent
  // tells underflow from overflow: "1e-400" becomes 0 and "1e400" infinity.
  if (res.ec == std::errc::result_out_of_range) v = t.find("e-") != std::string::npos ? 0 : INFINITY;
  return neg ? -v : v;
}

TEST(NumberText, FastPathOfEveryShortDecimalTextIsCorrectlyRounded) {
  auto check = [](const std::string& text) {
    double fast = -1, general = -2;
    const size_t nf = parseNumberAt(text.data(), text.data() + text.size(), fast);
    const size_t ng = parseNumberPrefix(text, general);
    ASSERT_EQ(nf, text.size()) << '"' << text << '"';
    ASSERT_EQ(ng, text.size()) << '"' << text << '"';
    const double want = oracle(text);
    // Comparing bits instead of values also tells -0 from 0 and allows no difference in the last
    // place.
    ASSERT_EQ(std::bit_cast<uint64_t>(fast), std::bit_cast<uint64_t>(want)) << '"' << text << '"';
    ASSERT_EQ(std::bit_cast<uint64_t>(general), std::bit_cast<uint64_t>(want)) << '"' << text << '"';
    ASSERT_EQ(std::bit_cast<uint32_t>(static_cast<float>(fast)),
              std::bit_cast<uint32_t>(static_cast<float>(want))) << '"' << text << '"';
  };
  const char* hard[] = {
      // the print form of the wave files: values below 1 without their zero
      ".002061435", "-.002061435", ".9999999", "-.0000001234567", ".12345678", ".123456789012",
      // 19-digit mantissas, and those just past 2^53
      "1234567890123456789", ".1234567890123456789", "9999999999999999999", "9007199254740992",
      "9007199254740993", "9007199254740993.0", "900719925474099.3", "9.007199254740993",
      "4503599627370497.5", "1.0000000000000000001",
      // halfway between two float32 (1 + 2^-24) or two doubles, and just beside them
      "1.000000059604644775390625", "1.0000000596046447", "1.0000000596046448",
      "0.500000000000000027755575615628913510590791702270507812", "16777217", "16777217.0000001",
      "3.4028235677973366e38", "1.17549435e-38", "1.4012984643e-45",
      // leading zeros, before and after the point
      "000000000000000000001.5", "0.000000000000000000000000001", ".0000000000000001234567",
      "00.00", "0000000000000000000000",
      // exponents in every letter, at the edges of the exact powers of ten
      "1e22", "1e23", "1.5e-22", "123456789e-22", "123456789e-23", "1E-05", "2D3", "7d-2",
      "1e+022", "1e-0005", "9007199254740991e22", "9007199254740993e-22", "4.9e-324", "1e-400",
      "1e400", "-1.7976931348623157e308", "+5", "+.5e1", "-0", "-0.0e-0"};
  for (const char* t : hard) check(t);

  std::mt19937_64 rng(20240517);
  for (int i = 0; i < 300000; ++i) {
    std::string t;
    const unsigned kind = rng() % 8;
    if (kind == 0) t += '-';
    if (kind == 1) t += '+';
    const int zeros = rng() % 4 == 0 ? static_cast<int>(rng() % 6) : 0;
    const int whole = static_cast<int>(rng() % 8);
    const int frac = static_cast<int>(rng() % 16);
    t.append(static_cast<size_t>(zeros), '0');
    for (int k = 0; k < whole; ++k) t += static_cast<char>('0' + rng() % 10);
    // Without fraction digits half of the texts still get a point, which gives forms such as "12."
    // as well as "12".
    if (frac > 0 || rng() % 2) {
      t += '.';
      if (rng() % 3 == 0) t.append(rng() % 5, '0');
      for (int k = 0; k < frac; ++k) t += static_cast<char>('0' + rng() % 10);
    }
    // A text such as "-." holds no number and would fail the check that all of it is read, so it
    // gets a digit and becomes "-.7".
    if (t.find_first_of("0123456789") == std::string::npos) t += '7';
    if (rng() % 3 == 0) {
      t += "EeDd"[rng() % 4];
      if (rng() % 2) t += rng() % 2 ? '-' : '+';
      // Exponents run from 0 to 29 and so pass 22, the largest power of ten that a double holds
      // exactly.
      t += std::to_string(rng() % 30);
    }
    check(t);
  }
}

}  // namespace
}  // namespace pm::core
