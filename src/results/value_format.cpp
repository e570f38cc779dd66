#include "results/value_format.h"

#include <cctype>
#include <cmath>
#include <string_view>

#include "core/number_text.h"

namespace pm::results {
namespace {

std::string firstSix(std::string text) {
  if (text.size() > 6) text.resize(6);
  return text;
}

// Start of the UTF-8 character that ends at `end` (exclusive).
size_t lastCharStart(std::string_view s, size_t end) {
  size_t i = end;
  while (i > 0) {
    --i;
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
  }
  return i;
}

size_t charCount(std::string_view s) {
  size_t n = 0;
  for (char ch : s)
    if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

std::string FormatPrefixed(float value) {
  if (!std::isfinite(value)) return core::generalText(value);
  const float a = std::fabs(value);
  const double v = value;
  if (a < 1e-30f) return "0.0";
  if (a <= 1e-6f) return firstSix(core::generalText(v * 1e9)) + "n";
  if (a <= 1e-3f) return firstSix(core::generalText(v * 1e6)) + "u";
  if (a <= 1.0f) return firstSix(core::generalText(v * 1e3)) + "m";
  if (a <= 1000.0f) return firstSix(core::generalText(value));
  // The large rows divide the number that the float's own 7-digit text stands for, so that
  // 12345.67 shows as 12.345k and not with the float's binary tail.
  const double shown = core::readLenient(core::generalText(value));
  if (a <= 1e6f) return firstSix(core::generalText(shown / 1000.0)) + "k";
  return firstSix(core::generalText(shown / 1e6)) + "M";
}

std::pair<std::string, std::string> GetValUnit(Grid& g, int32_t row, int32_t col) {
  const std::string cell = GetCell(g, row, col);
  if (cell.empty()) return {};
  std::string value = cell;
  std::string unit;
  if (charCount(cell) >= 3) {
    const size_t last = lastCharStart(cell, cell.size());
    const size_t beforeLast = lastCharStart(cell, last);
    const std::string_view u = std::string_view(cell).substr(last);
    if (u == "%" || u == "s" || u == "V" || u == "A") {
      value = cell.substr(0, beforeLast);
      unit = std::string(u);
    }
  }
  // A prefix letter follows a digit or the point; "nan" keeps its last letter.
  const bool prefixed = value.size() >= 2 && (std::isdigit(static_cast<unsigned char>(
                                                  value[value.size() - 2])) ||
                                              value[value.size() - 2] == '.');
  if (prefixed) {
    const char p = value.back();
    const char* exponent = nullptr;
    switch (p) {
      case 'm': exponent = "e-3"; break;
      case 'u': exponent = "e-6"; break;
      case 'n': exponent = "e-9"; break;
      case 'k':
      case 'K': exponent = "e3"; break;
      case 'M': exponent = "e6"; break;
      default: break;
    }
    if (exponent) {
      value.pop_back();
      value += exponent;
    }
  }
  return {value, unit};
}

}  // namespace pm::results
