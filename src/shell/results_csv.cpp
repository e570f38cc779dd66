// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/results_csv.h"

#include <array>
#include <cmath>

#include "core/number_text.h"
#include "core/text_codec.h"
#include "sources/csv_line.h"

namespace pm::shell {
namespace {

constexpr size_t kValueFields = 24;  // four channels of five values and a closing empty field

std::string lineNo(size_t n) { return "line " + std::to_string(n) + ": "; }

// The channels' signal types from header line 1: the field after each of "Ch1" .. "Ch4".
bool headerTypes(const std::vector<std::string>& fields, std::array<std::string, 4>& types) {
  if (sources::CsvField(fields, 0) != "Sample Name") return false;
  size_t at = 1;
  for (int ch = 0; ch < 4; ++ch) {
    const std::string want = "Ch" + std::to_string(ch + 1);
    while (at < fields.size() && fields[at] != want) ++at;
    // Also catches a label that was not found, as at then equals the field count. at only moves
    // forward, so the labels must stand in channel order.
    if (at + 1 >= fields.size()) return false;
    types[ch] = fields[at + 1];
    at += 2;
  }
  return true;
}

// A number, or the text the writer gives a value that is not finite (pandas reads all of them).
bool isNumber(std::string_view text) {
  return core::readStrict(text).has_value() || text == "nan" || text == "inf" || text == "-inf";
}

bool isCount(std::string_view text) {
  const auto v = core::readStrict(text);
  return v && *v == std::floor(*v) && core::toInt32(*v).has_value();
}

// A value as the file has it, with ".0" after a whole number, so that every value column reads
// as floats even where all its values are whole (a sigma of 0 throughout).
std::string floatText(const std::string& text) {
  // A dot, an exponent or a letter of nan or inf marks text that already reads as a float: "5"
  // becomes "5.0", while "1e3" and "inf" stay as they are.
  if (text.find_first_of(".eEna") != std::string::npos) return text;
  return text + ".0";
}

}  // namespace

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

ResultsCsv ResultsToCsv(std::string_view bytes) {
  ResultsCsv r;
  std::array<std::string, 4> types;
  size_t n = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view raw = bytes.substr(at, end - at);
    at = end + 1;
    ++n;
    const std::vector<std::string> fields = sources::SplitCsvLine(core::fromShiftJis(raw));
    if (n == 1) {
      if (!headerTypes(fields, types)) {
        r.problems.push_back(lineNo(n) + "not the first header line of a test-results file");
        return r;
      }
      continue;
    }
    if (n == 2) {
      if (sources::CsvField(fields, 1) != "Min/Mean(%)") {
        r.problems.push_back(lineNo(n) + "not the second header line of a test-results file");
        return r;
      }
      r.headerOk = true;
      r.csv = std::string(kResultsCsvHeader) + "\n";
      continue;
    }
    if (fields.size() == 1 && fields[0].empty()) continue;  // an empty line
    if (fields.size() < kValueFields + 1) {
      r.problems.push_back(lineNo(n) + "not a data line: " + std::to_string(fields.size()) +
                           " fields, " + std::to_string(kValueFields + 1) + " expected");
      continue;
    }
    // Counting from the end keeps commas in the name: 26 fields give first = 2, so fields 0 and 1
    // are joined again as the name.
    const size_t first = fields.size() - kValueFields;
    std::string name;
    for (size_t i = 0; i < first; ++i) name += (i ? "," : "") + fields[i];
    std::string problem;
    for (int ch = 0; ch < 4 && problem.empty(); ++ch) {
      // Six fields per channel: four values, the count and an empty one. For channel 2, v is first
      // + 6 and the count stands at v + 4.
      const size_t v = first + 6 * static_cast<size_t>(ch);
      for (size_t k = 0; k < 4 && problem.empty(); ++k)
        if (!isNumber(fields[v + k]))
          problem = "channel " + std::to_string(ch + 1) + ": \"" + fields[v + k] +
                    "\" is not a number";
      if (problem.empty() && !isCount(fields[v + 4]))
        problem = "channel " + std::to_string(ch + 1) + ": \"" + fields[v + 4] +
                  "\" is not a count";
      if (problem.empty() && !fields[v + 5].empty())
        problem = "not a data line: a field after channel " + std::to_string(ch + 1) +
                  "'s count is not empty";
    }
    // All four channels are checked before a row is added, so a bad line leaves no partial rows.
    if (!problem.empty()) {
      r.problems.push_back(lineNo(n) + problem);
      continue;
    }
    // Only the digits at the end go to the index: "AB12" gives "AB" and "12", and a name without
    // them gives an empty index.
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    const std::string sample = csvField(std::string_view(name).substr(0, digits));
    const std::string index = name.substr(digits);
    for (int ch = 0; ch < 4; ++ch) {
      const size_t v = first + 6 * static_cast<size_t>(ch);
      r.csv += sample + "," + index + "," + std::to_string(ch + 1) + "," + csvField(types[ch]);
      for (size_t k = 0; k < 4; ++k) r.csv += "," + floatText(fields[v + k]);
      r.csv += "," + fields[v + 4];
      r.csv += "\n";
    }
    ++r.lines;
  }
  if (n < 2 && r.problems.empty())
    r.problems.push_back(n == 0 ? "the file is empty" : "line 2: the second header line is missing");
  return r;
}

}  // namespace pm::shell
