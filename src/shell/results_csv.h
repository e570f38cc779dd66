// SPDX-License-Identifier: GPL-3.0-or-later
// The test-results file as a plain table for notebooks and scripts: UTF-8 CSV with one header
// line and one row per data line and channel, in the form pandas.read_csv reads with no
// options (comma separated, LF line ends, fields quoted only where they need it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pm::shell {

inline constexpr const char* kResultsCsvHeader =
    "sample,index,channel,type,min,max,mean,sigma,count";

struct ResultsCsv {
  bool headerOk = false;  // the file begins with the two header lines of a test-results file
  std::string csv;        // the header line and the rows; empty when the header is not
  size_t lines = 0;       // data lines converted
  std::vector<std::string> problems;  // "line N: why" for every line not converted
};

// Converts the bytes of a test-results file (Shift_JIS, CR LF, two header lines). The first
// field of a data line is the sample name followed directly by the sample index: the digits at
// its end are taken as the index, the rest as the name (so a name that ends in digits cannot be
// told from its index). type is the channel's signal type from the first header line (the
// type when the file was made); the values are the file's texts, a whole number with ".0"
// added so that the value columns read as floats. A sample name holding commas is
// taken whole (the value fields are counted from the end of the line). A line that is not a
// data line (cut short, a value that is not a number) is left out and named in problems.
ResultsCsv ResultsToCsv(std::string_view fileBytes);

// A field as CSV writes it: in double quotes, with quotes doubled, when it holds a comma, a
// quote or a line end; as it is otherwise.
std::string csvField(std::string_view text);

}  // namespace pm::shell
