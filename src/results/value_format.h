// SPDX-License-Identifier: GPL-3.0-or-later
// Short value texts with an SI prefix letter, and the way back from such a cell text to a
// number text a spreadsheet reads.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "results/grid.h"

namespace pm::results {

// At most six characters of the value's number text followed by "n", "u", "m", "", "k" or "M".
// The number text (7 significant digits for the float, 15 for the scaled double) is rounded,
// halves to even, at the last decimal that fits in six characters (a minus sign counts):
// 123.4567 → "123.46", a float 40e-6 → "40.000u", 999.9999 → "1000.0" (one decimal fewer when
// the carry adds a digit). A text in exponent form is cut to six characters. Below 1e-30 in
// magnitude: "0.0". A value exactly at a boundary takes the smaller prefix (1 → "1000m",
// 1e6 → "1000k"). NaN and infinities show as "nan", "inf" and "-inf", never as a number.
std::string FormatPrefixed(float value);

// The labels of an axis's ticks (multiples of step) in the grid's form: the number with one
// prefix letter for the whole axis — the one FormatPrefixed gives the tick of largest magnitude
// — then " " and the unit, e.g. "40u s", "-2.5m V", "120 Hz"; without a unit no space. The
// number is the tick in that prefix, rounded to the digits the step needs ("0" for zero, never
// float tails such as 39.999u).
std::vector<std::string> axisLabels(const std::vector<double>& ticks, double step,
                                    const std::string& unit);

// Reads cell (row, col) (it becomes the current cell) as written by the result display: a
// number text, an optional prefix letter, an optional " " and a unit letter. Returns the number
// with the prefix turned into an exponent ("1.2345m s" → "1.2345e-3", "s") and the unit letter
// ("%", "s", "V" or "A"); a cell without such a unit comes back whole with an empty unit.
std::pair<std::string, std::string> GetValUnit(Grid& g, int32_t row, int32_t col);

}  // namespace pm::results
