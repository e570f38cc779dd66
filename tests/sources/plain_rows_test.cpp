// SPDX-License-Identifier: GPL-3.0-or-later
// The ways of reading plain rows (parseRowAt alone, 32-byte vectors, one 64-byte vector) against
// parseRowAt row by row: the same rows taken, the same values to the bit, the same place where
// they stop. Each way is run that the processor here has.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "sources/wave_row.h"

namespace pm::sources {
namespace {

constexpr RowReader kReaders[] = {RowReader::Portable, RowReader::Avx2, RowReader::Avx512};

const char* readerName(RowReader r) {
  switch (r) {
    case RowReader::Portable: return "portable";
    case RowReader::Avx2: return "32-byte";
    case RowReader::Avx512: return "64-byte";
  }
  return "?";
}

// What parseRowAt gives row by row: the reference.
struct Reference {
  std::vector<float> v[4];
  std::vector<int> count;
  size_t stop = 0;
  int64_t lineEnds = 0;
};

Reference referenceRows(const std::string& text, size_t maxRows) {
  Reference r;
  const char* p = text.data();
  const char* const e = text.data() + text.size();
  while (p < e && r.count.size() < maxRows) {
    float v[4] = {0, 0, 0, 0};
    int count = 0;
    const char* next = parseRowAt(p, e, v, count);
    if (!next) break;
    for (int c = 0; c < 4; ++c) r.v[c].push_back(v[c]);
    r.count.push_back(count);
    r.lineEnds += next[-1] == '\n';
    p = next;
  }
  r.stop = static_cast<size_t>(p - text.data());
  return r;
}

// Reads text with one way into tables filled with `fill` and checks it against parseRowAt; with
// previous tables for channels 3 and 4 (two-value rows copy them) or marking two-value rows.
void expectSameAsReference(RowReader reader, const std::string& text, bool mark,
                           size_t maxRows = 1'000'000) {
  SCOPED_TRACE(readerName(reader));
  const Reference ref = referenceRows(text, maxRows);
  const size_t slots = ref.count.size() + 8;
  std::vector<float> table[4], previous[4];
  float* out[4];
  const float* prev[4];
  for (int c = 0; c < 4; ++c) {
    table[c].assign(slots, 77.0f);
    previous[c].assign(slots, 0.0f);
    for (size_t i = 0; i < slots; ++i) previous[c][i] = static_cast<float>(i) + 0.25f * c;
    out[c] = table[c].data();
    prev[c] = previous[c].data();
  }
  const PlainRows got =
      parsePlainRowsWith(reader, text.data(), text.data() + text.size(),
                         static_cast<int32_t>(maxRows), out, mark ? nullptr : prev, mark);
  ASSERT_EQ(got.rows, static_cast<int32_t>(ref.count.size()));
  EXPECT_EQ(static_cast<size_t>(got.next - text.data()), ref.stop);
  EXPECT_EQ(got.lineEnds, ref.lineEnds);
  int twos = 0;
  for (size_t i = 0; i < ref.count.size(); ++i) {
    const bool four = ref.count[i] == 4;
    twos += !four;
    for (int c = 0; c < 4; ++c) {
      float want = ref.v[c][i];
      if (!four && c >= 2) want = mark ? (c == 2 ? NAN : 77.0f) : previous[c][i];
      const float have = table[c][i];
      if (std::isnan(want)) {
        ASSERT_TRUE(std::isnan(have)) << "row " << i << " channel " << c;
      } else {
        ASSERT_EQ(std::bit_cast<uint32_t>(have), std::bit_cast<uint32_t>(want))
            << "row " << i << " channel " << c << ": " << have << " vs " << want;
      }
    }
  }
  EXPECT_EQ(got.twoValueRows, twos);
  for (size_t i = ref.count.size(); i < slots; ++i)
    for (int c = 0; c < 4; ++c) ASSERT_EQ(table[c][i], 77.0f) << "slot past the rows " << i;
}

// Plain four-value rows in the print form before and after a case, so that every way reads the
// case with room behind it.
std::string padded(const std::string& row, int before = 3, int after = 4) {
  std::string s;
  for (int i = 0; i < before; ++i) s += " .0115422 , .0007368925 ,-.00408716 , 4.998117 \r\n";
  s += row;
  for (int i = 0; i < after; ++i) s += "-.02686332 ,-5.242482 , 12.5 ,-.03335059 \r\n";
  return s;
}

struct RowCase {
  const char* what;
  const char* row;
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.what; }

class PlainRowCases : public ::testing::TestWithParam<RowCase> {};

TEST_P(PlainRowCases, EveryWayReadsTheRowAsParseRowAt) {
  for (RowReader reader : kReaders) {
    if (!rowReaderWorks(reader)) continue;
    for (bool mark : {false, true}) {
      expectSameAsReference(reader, padded(GetParam().row), mark);
      expectSameAsReference(reader, padded(GetParam().row, 0, 0), mark);  // the row alone
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlainRowCases,
    ::testing::Values(
        RowCase{"print form", " .0115422 , .0007368925 ,-.00408716 , .02306817 \r\n"},
        RowCase{"general form, LF", "0.5,-0.25,1,2\n"},
        RowCase{"negative zeros", "-0,-0.0,-.0,-0.\r\n"},
        RowCase{"points at the ends", "5.,.5,0.,.0\r\n"},
        RowCase{"fifteen digits", "123456789012345,.123456789012345,1234567.89012345,-1\r\n"},
        RowCase{"sixteen digits", "1234567890123456,.1234567890123456,1,2\r\n"},
        RowCase{"nineteen digits", "1234567890123456789,2,3,4\r\n"},
        RowCase{"exponents", " 1.5E-05 ,-2.25e+03 , 7D-2 , 1d22 \r\n"},
        RowCase{"exponent out of the exact range", "1e23,1e-23,1E-300,1e400\r\n"},
        RowCase{"exponent without digits", "1.5e,2,3,4\r\n"},
        RowCase{"exponent of four digits", "1e0001,2,3,4\r\n"},
        RowCase{"two values", " .5 ,-.25 \r\n"},
        RowCase{"blank third field", "1,2, ,4\r\n"},
        RowCase{"empty third field", "1,2,,4\r\n"},
        RowCase{"fifth field", "1,2,3,4,5\r\n"},
        RowCase{"three values", "1,2,3\r\n"},
        RowCase{"one value", "1\r\n"},
        RowCase{"empty first field", ",2,3,4\r\n"},
        RowCase{"empty last field", "1,2,3,\r\n"},
        RowCase{"two points", "1.2.3,4,5,6\r\n"},
        RowCase{"a point alone", ".,1,2,3\r\n"},
        RowCase{"a sign alone", "-,1,2,3\r\n"},
        RowCase{"two spaces before", "  1,2,3,4\r\n"},
        RowCase{"space after the sign", "- 1,2,3,4\r\n"},
        RowCase{"space then sign", " -1,2,3,4\r\n"},
        RowCase{"plus sign", "+1,2,3,4\r\n"},
        RowCase{"tab before", "\t1,2,3,4\r\n"},
        RowCase{"tab after", "1\t,2,3,4\r\n"},
        RowCase{"many spaces after", "1      ,2 ,3       ,4          \r\n"},
        RowCase{"space inside", "1 2,3,4,5\r\n"},
        RowCase{"text after a number", "1V,2,3,4\r\n"},
        RowCase{"a key line", "Points , 5000000 \r\n"},
        RowCase{"a blank line", "\r\n"},
        RowCase{"spaces only", "   \r\n"},
        RowCase{"CR inside", "1\r.25,2,3,4\r\n"},
        RowCase{"two CRs at the end", "1,2,3,4\r\r\n"},
        RowCase{"longer than 64 bytes",
                " .0007368925 , .0007368925 , .0007368925 , .0007368925      \r\n"},
        RowCase{"minus in the middle", "1-2,3,4,5\r\n"},
        RowCase{"semicolon", "1;2,3,4,5\r\n"}));

// Random rows: mostly the print and general forms, some damaged in ways the reader must notice.
std::string randomRows(uint32_t seed, int rows) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> volts(-6, 6);
  std::uniform_int_distribution<int> exponent(-30, 30);
  auto value = [&] {
    float f = volts(rng);
    if (rng() % 8 == 0) f = std::ldexp(f, exponent(rng));
    if (rng() % 50 == 0) f = 0;
    return rng() % 3 ? core::printText(f) : core::generalText(f);
  };
  const char* odd[] = {"1.5e", " ", "", "+2", "--1", "1..2", "\t3", "4 x", "1e-99", ".", "7,8"};
  std::string s;
  for (int i = 0; i < rows; ++i) {
    const int fields = rng() % 20 == 0 ? 2 : 4;
    for (int f = 0; f < fields; ++f) {
      if (f) s += ',';
      s += rng() % 400 == 0 ? std::string(odd[rng() % std::size(odd)]) : value();
    }
    s += rng() % 10 == 0 ? "\n" : "\r\n";
  }
  return s;
}

TEST(PlainRows, EveryWayReadsRandomRowsAsParseRowAt) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::string text = randomRows(seed, 4000);
    for (RowReader reader : kReaders) {
      if (!rowReaderWorks(reader)) continue;
      // From the start to the first row parseRowAt refuses, and from every refused row on.
      for (size_t at = 0; at < text.size();) {
        const std::string rest = text.substr(at);
        expectSameAsReference(reader, rest, seed % 2 == 0);
        const size_t stop = referenceRows(rest, 1'000'000).stop;
        const size_t lf = text.find('\n', at + stop);
        if (lf == std::string::npos) break;
        at = lf + 1;
      }
    }
  }
}

TEST(PlainRows, EveryWayStopsAtTheRowLimitAndTheTextEnd) {
  const std::string text = randomRows(9, 300);
  for (RowReader reader : kReaders) {
    if (!rowReaderWorks(reader)) continue;
    for (size_t limit : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{250}})
      expectSameAsReference(reader, text, false, limit);
    // The last row without its line end, and cut inside its last number.
    const std::string plain = padded("", 20, 0);
    expectSameAsReference(reader, plain.substr(0, plain.size() - 2), false);
    expectSameAsReference(reader, plain.substr(0, plain.size() - 5), true);
  }
}

TEST(PlainRows, TheProcessorHereHasTheWaysItReports) {
  EXPECT_TRUE(rowReaderWorks(RowReader::Portable));
  // A way that is not there falls back to the portable one and still reads every row.
  const std::string text = padded(" 1 , 2 \r\n");
  float a[16], b[16], c[16], d[16];
  float* out[4] = {a, b, c, d};
  for (RowReader reader : kReaders) {
    const PlainRows r = parsePlainRowsWith(reader, text.data(), text.data() + text.size(), 16,
                                           out, nullptr, true);
    EXPECT_EQ(r.rows, 8) << readerName(reader);
  }
}

}  // namespace
}  // namespace pm::sources
