// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/value_format.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <ostream>
#include <string>

namespace pm::results {
namespace {

struct PrefixCase {
  float value;
  const char* text;
};

// Every digit of the float, so that two cases never read alike.
void PrintTo(const PrefixCase& c, std::ostream* os) {
  *os << std::setprecision(std::numeric_limits<float>::max_digits10) << c.value;
}

class FormatPrefixedTable : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(FormatPrefixedTable, Text) {
  EXPECT_EQ(FormatPrefixed(GetParam().value), GetParam().text) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FormatPrefixedTable,
    ::testing::Values(
        PrefixCase{0.0f, "0.0"}, PrefixCase{-0.0f, "0.0"}, PrefixCase{1e-31f, "0.0"},
        PrefixCase{0.5f, "500m"},
        // float 5e-8 lies just above 5e-8; the double product shows its tail, cut to six.
        PrefixCase{5e-8f, "50.000n"},
        PrefixCase{-0.0012345f, "-1.234m"},  // the minus sign is one of the six characters
        PrefixCase{123.4567f, "123.46"},     // rounded at the last decimal that fits
        PrefixCase{12345.67f, "12.346k"},    // the float's 7-digit text, divided in double
        PrefixCase{-12345.67f, "-12.35k"}, PrefixCase{2.5e7f, "25M"},
        // The float32 of 40e-6 lies just below it; its 15-digit product text is rounded.
        PrefixCase{40e-6f, "40.000u"}, PrefixCase{-40e-6f, "-40.00u"},
        // A carry that adds a digit keeps one decimal fewer.
        PrefixCase{999.9999f, "1000.0"}, PrefixCase{-999.9999f, "-1000"},
        PrefixCase{99.99999f, "100.00"}, PrefixCase{0.99999f, "999.99m"},
        PrefixCase{9.999999e-4f, "1000.0u"},
        // Halves of the number text go to the even digit.
        PrefixCase{12.3445f, "12.344"}, PrefixCase{12.3435f, "12.344"},
        PrefixCase{-1.23445f, "-1.234"}, PrefixCase{1.23455f, "1.2346"},
        // A text in exponent form is cut, not rounded ("1.23456779...E-16").
        PrefixCase{1.2345678e-25f, "1.2345n"},
        // Texts of six characters or fewer stay as they are.
        PrefixCase{12.345f, "12.345"}, PrefixCase{-2.5f, "-2.5"},
        // Boundaries take the smaller prefix.
        PrefixCase{1.0f, "1000m"}, PrefixCase{0.001f, "1000.0u"}, PrefixCase{1000.0f, "1000"},
        PrefixCase{1e6f, "1000k"},
        // Just past a boundary.
        PrefixCase{1000.5f, "1.0005k"}, PrefixCase{0.25e-3f, "250.00u"},
        PrefixCase{1e-6f, "1000.0n"},  // float 1e-6 lies just below 1e-6
        PrefixCase{7.8125e-3f, "7.8125m"}));

TEST(FormatPrefixed, NonFiniteValuesNeverLookLikeNumbers) {
  EXPECT_EQ(FormatPrefixed(std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(FormatPrefixed(std::numeric_limits<float>::infinity()), "inf");
  EXPECT_EQ(FormatPrefixed(-std::numeric_limits<float>::infinity()), "-inf");
}

struct ValUnitCase {
  const char* cell;
  const char* value;
  const char* unit;
};

void PrintTo(const ValUnitCase& c, std::ostream* os) { *os << '"' << c.cell << '"'; }

class GetValUnitTable : public ::testing::TestWithParam<ValUnitCase> {};

TEST_P(GetValUnitTable, Split) {
  Grid g(4, 8, 0, 0);
  g.setText(2, 3, GetParam().cell);
  const auto [value, unit] = GetValUnit(g, 2, 3);
  EXPECT_EQ(value, GetParam().value) << GetParam().cell;
  EXPECT_EQ(unit, GetParam().unit) << GetParam().cell;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, GetValUnitTable,
    ::testing::Values(
        ValUnitCase{"", "", ""}, ValUnitCase{"0.0 V", "0.0", "V"},
        ValUnitCase{"1234", "1234", ""},  // a count: no unit
        ValUnitCase{"1.2345m s", "1.2345e-3", "s"}, ValUnitCase{"12.5 %", "12.5", "%"},
        ValUnitCase{"50.000n s", "50.000e-9", "s"}, ValUnitCase{"250u s", "250e-6", "s"},
        ValUnitCase{"12.345k V", "12.345e3", "V"}, ValUnitCase{"1.5K A", "1.5e3", "A"},
        ValUnitCase{"25M V", "25e6", "V"},
        // A two-letter unit is not split off; frequency values reach the log as shown.
        ValUnitCase{"12.34k Hz", "12.34k Hz", ""},
        ValUnitCase{"7", "7", ""},         // shorter than three characters
        ValUnitCase{"1000m", "1000e-3", ""},  // prefix without a unit
        ValUnitCase{"nan s", "nan", "s"},  // not a prefix after a letter
        ValUnitCase{"σ V", "σ", "V"}));    // characters, not bytes

TEST(GetValUnit, MakesTheCellCurrent) {
  Grid g(4, 8, 0, 0);
  g.setCurrent(0, 0);
  GetValUnit(g, 3, 7);
  EXPECT_EQ(g.row(), 3);
  EXPECT_EQ(g.col(), 7);
}

TEST(AxisLabels, OnePrefixPerAxisInTheGridsForm) {
  using V = std::vector<std::string>;
  EXPECT_EQ(axisLabels({0, 20e-6, 40e-6}, 20e-6, "s"), (V{"0 s", "20u s", "40u s"}));
  EXPECT_EQ(axisLabels({39.5e-6, 40e-6, 40.5e-6}, 0.5e-6, "s"), (V{"39.5u s", "40u s", "40.5u s"}));
  EXPECT_EQ(axisLabels({-2.5e-3, 0, 2.5e-3}, 2.5e-3, "V"), (V{"-2.5m V", "0 V", "2.5m V"}));
  // The largest tick decides, with the grid's boundaries: 1 is "1000m", as the grid shows it.
  EXPECT_EQ(axisLabels({0, 0.5, 1}, 0.5, "V"), (V{"0 V", "500m V", "1000m V"}));
  EXPECT_EQ(axisLabels({0, 0.5, 1.5}, 0.5, "V"), (V{"0 V", "0.5 V", "1.5 V"}));
  EXPECT_EQ(axisLabels({24000, 25000}, 1000, "Hz"), (V{"24k Hz", "25k Hz"}));
  EXPECT_EQ(axisLabels({2e6, 4e6}, 2e6, "Hz"), (V{"2M Hz", "4M Hz"}));
  EXPECT_EQ(axisLabels({0, 100, 200}, 100, ""), (V{"0", "100", "200"}));
  EXPECT_EQ(axisLabels({49.8, 50, 50.2}, 0.2, "%"), (V{"49.8 %", "50 %", "50.2 %"}));
  // Sums of float steps keep no tails.
  EXPECT_EQ(axisLabels({0.1 + 0.2, 0.1 + 0.2 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1 + 0.1}, 0.1, ""),
            (V{"0.3", "1.1"}));
  EXPECT_TRUE(axisLabels({}, 1, "s").empty());
}

}  // namespace
}  // namespace pm::results
