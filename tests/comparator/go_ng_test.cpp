// SPDX-License-Identifier: GPL-3.0-or-later
#include "comparator/go_ng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

namespace pm::comparator {
namespace {

// Two tables of cases are run through the two decisions of the count check. GoNgDecision is a
// plain range test with both ends included, and JudgeCount adds a third outcome for missing limits
// and refuses a count of 0. The cases hold plain integers, so no model or grid is needed.
struct GoNgCase {
  int32_t value, lower, upper;
  bool go;
};
// Gives GoogleTest readable parameter values in its output in place of raw bytes.
void PrintTo(const GoNgCase& c, std::ostream* os) {
  *os << c.value << " in " << c.lower << ".." << c.upper;
}

class GoNg : public ::testing::TestWithParam<GoNgCase> {};

TEST_P(GoNg, BothLimitsIncluded) {
  const GoNgCase& c = GetParam();
  EXPECT_EQ(GoNgDecision(c.value, c.lower, c.upper), c.go)
      << c.value << " in " << c.lower << " .. " << c.upper;
}

// The ends of the int32 range catch a range test built on subtraction: kMax - kMin does not fit
// into an int32.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Bounds, GoNg,
    ::testing::Values(GoNgCase{100, 100, 200, true}, GoNgCase{150, 100, 200, true},
                      GoNgCase{200, 100, 200, true}, GoNgCase{201, 100, 200, false},
                      GoNgCase{99, 100, 200, false}, GoNgCase{0, 0, 0, true},
                      GoNgCase{1, 0, 0, false}, GoNgCase{-5, -10, -1, true},
                      // lower above upper: no value passes, not even the limits themselves
                      GoNgCase{200, 200, 100, false}, GoNgCase{150, 200, 100, false},
                      GoNgCase{100, 200, 100, false},
                      GoNgCase{kMin, kMin, kMax, true}, GoNgCase{kMax, kMin, kMax, true},
                      GoNgCase{kMax, kMin, kMax - 1, false}));

struct VerdictCase {
  int32_t total, lower, upper;
  CountVerdict verdict;
};
void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.total << " in " << c.lower << ".." << c.upper;
}

class Verdict : public ::testing::TestWithParam<VerdictCase> {};

// The order of the rules matters. Limits 0 and 0 mean None even for 150 cycles, and a count of 0
// is NG even within kMin .. kMax, where the range test alone would accept it.
TEST_P(Verdict, NoneWithoutLimitsNeverGoWithoutACycle) {
  const VerdictCase& c = GetParam();
  EXPECT_EQ(JudgeCount(c.total, c.lower, c.upper), c.verdict)
      << c.total << " in " << c.lower << " .. " << c.upper;
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Verdict,
    ::testing::Values(VerdictCase{0, 0, 0, CountVerdict::None},
                      VerdictCase{150, 0, 0, CountVerdict::None},
                      VerdictCase{0, 0, 10, CountVerdict::NG},
                      VerdictCase{0, -10, 10, CountVerdict::NG},
                      VerdictCase{0, kMin, kMax, CountVerdict::NG},
                      VerdictCase{1, 0, 1, CountVerdict::Go},
                      VerdictCase{150, 100, 200, CountVerdict::Go},
                      VerdictCase{201, 100, 200, CountVerdict::NG},
                      VerdictCase{150, 0, 100, CountVerdict::NG},
                      VerdictCase{150, 200, 100, CountVerdict::NG}));

}  // namespace
}  // namespace pm::comparator
