// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/csv_line.h"

namespace pm::sources {

// Cuts comma-separated text either into owned strings, with CR and LF dropped, or into views that
// copy nothing and keep each character between the commas. Quotes have no special meaning, so a
// comma inside them splits too. Views stay valid only while the text they point into does.
std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == '\r' || c == '\n') continue;
    if (c == ',')
      fields.emplace_back();
    else
      fields.back().push_back(c);
  }
  return fields;
}

std::string_view CsvField(const std::vector<std::string>& fields, size_t i) {
  if (i >= fields.size()) return {};
  return fields[i];
}

void SplitCsvViews(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      // After a trailing comma start equals line.size(), which substr accepts, so "a," gives "a"
      // and an empty field.
      fields.push_back(line.substr(start));
      return;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

std::string_view CsvFieldView(std::string_view line, size_t i) {
  size_t start = 0;
  for (; i > 0; --i) {
    const size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  const size_t comma = line.find(',', start);
  return line.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                            : comma - start);
}

}  // namespace pm::sources
