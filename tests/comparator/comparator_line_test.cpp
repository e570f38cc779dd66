// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "comparator/comparator_file.h"

namespace pm::comparator {
namespace {

// The six limits of one channel slot, in file order.
struct Limits {
  int32_t countLower, countUpper;
  float ampLower, ampUpper, dutyLower, dutyUpper;
  // Compares member by member and without tolerance, so a limit that differs in the last bit of
  // its float counts as changed.
  bool operator==(const Limits&) const = default;
};

// GoogleTest finds this overload by argument type and uses it in failure messages; without it a
// Limits value would be shown as raw bytes.
void PrintTo(const Limits& l, std::ostream* os) {
  *os << "{" << l.countLower << "," << l.countUpper << "," << l.ampLower << "," << l.ampUpper
      << "," << l.dutyLower << "," << l.dutyUpper << "}";
}

Limits limitsOf(const ResultTable& t, int ch) {
  const auto& a = t[ch][core::kAmplitude];
  const auto& d = t[ch][core::kDuty];
  return {a.CountLowerLimit, a.CountUpperLimit, a.LowerLimit, a.UpperLimit, d.LowerLimit,
          d.UpperLimit};
}

// Every slot starts with its own non-zero limits, so that a limit left alone is told apart from
// one set to 0, and a line stored into the wrong slot shows.
Limits before(int ch) {
  // Slot 2 gives b = 3000 and the limits 3001, 3002, 3003.5, 3004.5, 3005.5 and 3006.5. Whole and
  // half values of this size are exact in a float, so they can be compared with ==.
  const int b = 1000 * (ch + 1);
  return {b + 1, b + 2, b + 3.5f, b + 4.5f, b + 5.5f, b + 6.5f};
}

ResultTable presetTable() {
  ResultTable t{};
  for (int ch = 0; ch < kComparatorChannels; ++ch) {
    const Limits l = before(ch);
    t[ch][core::kAmplitude].CountLowerLimit = l.countLower;
    t[ch][core::kAmplitude].CountUpperLimit = l.countUpper;
    t[ch][core::kAmplitude].LowerLimit = l.ampLower;
    t[ch][core::kAmplitude].UpperLimit = l.ampUpper;
    t[ch][core::kDuty].LowerLimit = l.dutyLower;
    t[ch][core::kDuty].UpperLimit = l.dutyUpper;
  }
  return t;
}

struct LineCase {
  const char* line;
  bool ok;
  int ch;                 // slot the line changes, -1 for none
  // double holds both ends of the int32 range exactly, which a float could not do for 2147483647.
  // The list may stay empty when ch is -1, because it is not indexed then.
  std::vector<std::optional<double>> set;  // new values of the six limits, nullopt = unchanged
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ComparatorLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ComparatorLine, ChangesExactlyTheLimitsItNames) {
  const LineCase& c = GetParam();
  ResultTable t = presetTable();
  EXPECT_EQ(ApplyComparatorLine(c.line, t), c.ok);
  // All slots are checked, for refused lines too. With ch at -1 no slot matches, so each one must
  // still equal before(ch); a line that stored its first fields before failing on a later one
  // would show here.
  for (int ch = 0; ch < kComparatorChannels; ++ch) {
    Limits want = before(ch);
    if (ch == c.ch) {
      const auto& v = c.set;
      // The condition asks whether a value is present, not whether it is non-zero, so an expected
      // limit of 0 is applied as well.
      if (v[0]) want.countLower = static_cast<int32_t>(*v[0]);
      if (v[1]) want.countUpper = static_cast<int32_t>(*v[1]);
      // The cast rounds the expected value to float precision, which a value such as 0.1 needs
      // before it can equal the stored float.
      if (v[2]) want.ampLower = static_cast<float>(*v[2]);
      if (v[3]) want.ampUpper = static_cast<float>(*v[3]);
      if (v[4]) want.dutyLower = static_cast<float>(*v[4]);
      if (v[5]) want.dutyUpper = static_cast<float>(*v[5]);
    }
    EXPECT_EQ(limitsOf(t, ch), want) << "slot " << ch;
  }
}

constexpr std::nullopt_t no = std::nullopt;

// Counts and the channel number are rounded, halves to the even neighbour: 1.5 and 2.5 become 2,
// 3.5 becomes 4, -0.5 becomes 0, and channel 1.4 is channel 1. An empty field skips a limit, but a
// field of blanks is an error, as in "1, ,200". A channel outside 1 to 6 is accepted while no
// limit follows it, so "7,,," passes and "7,,,10" fails. Text behind the seventh field is not
// looked at. The int32 ends are accepted, one more is refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, ComparatorLine,
    ::testing::Values(
        // lines that store
        LineCase{"1,100,200,500,1500,40,60", true, 0, {100, 200, 500, 1500, 40, 60}},
        LineCase{"3,,,10", true, 2, {no, no, 10, no, no, no}},
        LineCase{"2,1.5,2.5", true, 1, {2, 2, no, no, no, no}},
        LineCase{"2,3.5,-0.5", true, 1, {4, 0, no, no, no, no}},
        LineCase{"4,,,,,45.25,55.75", true, 3, {no, no, no, no, 45.25, 55.75}},
        LineCase{"6,1,2,3,4,5,6", true, 5, {1, 2, 3, 4, 5, 6}},
        LineCase{" 5 , 10 ,\t20 , 1E2 ,2.5e+2,-1,0.1", true, 4, {10, 20, 100, 250, -1, 0.1}},
        LineCase{"1,0,0,0,0,0,0", true, 0, {0, 0, 0, 0, 0, 0}},
        LineCase{"1.4,7", true, 0, {7, no, no, no, no, no}},
        LineCase{"1,1,2,3,4,5,6,not a limit,,x", true, 0, {1, 2, 3, 4, 5, 6}},
        LineCase{"2,-2147483648,2147483647", true, 1, {-2147483648.0, 2147483647, no, no, no, no}},
        // lines that change nothing and are no error
        LineCase{"", true, -1, {}},
        LineCase{"%Ch,LLc,ULc,LLa,ULa,LLd,ULd", true, -1, {}},
        LineCase{"%", true, -1, {}},
        LineCase{"0", true, -1, {}},
        LineCase{"7,,,", true, -1, {}},
        LineCase{"-3,,,,,,", true, -1, {}},
        LineCase{"2", true, -1, {}},
        LineCase{"9,,,,,,,ignored", true, -1, {}},
        // faulty lines: nothing of them is stored
        LineCase{"0,5", false, -1, {}},
        LineCase{"7,,,10", false, -1, {}},
        LineCase{"   ", false, -1, {}},
        LineCase{" %comment", false, -1, {}},
        LineCase{",100,200", false, -1, {}},
        LineCase{"x,,,", false, -1, {}},
        LineCase{"40000", false, -1, {}},
        LineCase{"1,100,abc", false, -1, {}},
        LineCase{"1,100,200,500,1500,40,6O", false, -1, {}},
        LineCase{"1, ,200", false, -1, {}},
        LineCase{"1,2147483648", false, -1, {}},
        LineCase{"1,,,1e39", false, -1, {}},
        LineCase{"1,,,,-4e38", false, -1, {}},
        LineCase{"1,1e400", false, -1, {}},
        LineCase{"1;100;200", false, -1, {}},
        LineCase{"1,100 200", false, -1, {}},
        LineCase{"1,\xEF\xBC\x91\xEF\xBC\x90", false, -1, {}}));  // full-width digits

}  // namespace
}  // namespace pm::comparator
