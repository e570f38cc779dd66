// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting of comma-separated text lines, shared by every text parser: wave files, instrument
// replies, the resume parameter file and the comparator file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pm::sources {

// Splits a line at every ",". CR and LF characters anywhere in the line are dropped; every other
// character, spaces included, stays in its field. A line with k commas gives k + 1 fields, so an
// empty line gives one empty field.
std::vector<std::string> SplitCsvLine(std::string_view line);

// Field i of a split line; empty text for a field beyond the last.
std::string_view CsvField(const std::vector<std::string>& fields, size_t i);

// Non-allocating split for a line that holds no CR or LF (a line as a line reader returns it):
// fields are views into line, the vector's capacity is reused between calls. A line that may
// still hold CR or LF goes through SplitCsvLine instead.
void SplitCsvViews(std::string_view line, std::vector<std::string_view>& fields);

// Field i of a line that holds no CR or LF, without splitting the rest; empty beyond the last.
std::string_view CsvFieldView(std::string_view line, size_t i);

}  // namespace pm::sources
