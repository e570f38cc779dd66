// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/value_format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "core/number_text.h"

namespace pm::results {
namespace {

constexpr size_t kShownChars = 6;

// The plain number text (sign, digits, a point at `point`) rounded to `decimals` decimals,
// halves to even; without a point when no decimal is kept.
std::string roundedAt(const std::string& text, size_t point, size_t decimals) {
  const size_t keep = decimals > 0 ? point + 1 + decimals : point;
  std::string out = text.substr(0, keep);
  const size_t next = decimals > 0 ? keep : point + 1;  // first digit dropped
  bool up = false;
  if (next < text.size()) {
    const char d = text[next];
    const bool rest = text.find_first_not_of('0', next + 1) != std::string::npos;
    const char last = out.back();
    up = d > '5' || (d == '5' && (rest || (last - '0') % 2 == 1));
  }
  if (!up) return out;
  size_t i = out.size();
  while (i > 0) {
    --i;
    if (out[i] == '.') continue;
    if (out[i] < '0' || out[i] > '9') {  // the sign: the carry makes a new leading digit
      out.insert(i + 1, 1, '1');
      return out;
    }
    if (out[i] != '9') {
      ++out[i];
      return out;
    }
    out[i] = '0';
  }
  out.insert(0, 1, '1');
  return out;
}

// At most six characters of a number text. A plain text that is longer is rounded at the last
// decimal that fits (halves to even); when the carry adds a digit ("999.9999" → "1000.00") one
// decimal fewer is kept ("1000.0"). A text in exponent form is cut.
std::string firstSix(std::string text) {
  if (text.size() <= kShownChars) return text;
  const size_t point = text.find('.');
  if (text.find_first_of("Ee") != std::string::npos || point == std::string::npos ||
      point > kShownChars) {
    text.resize(kShownChars);
    return text;
  }
  for (size_t decimals = point < kShownChars - 1 ? kShownChars - 1 - point : 0;; --decimals) {
    std::string r = roundedAt(text, point, decimals);
    if (r.size() <= kShownChars || decimals == 0) {
      if (r.size() > kShownChars) r.resize(kShownChars);
      return r;
    }
  }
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

std::vector<std::string> axisLabels(const std::vector<double>& ticks, double step,
                                    const std::string& unit) {
  double top = 0;
  for (const double t : ticks)
    if (std::isfinite(t)) top = std::max(top, std::fabs(t));
  // The prefix of FormatPrefixed's table for the largest tick.
  const float a = static_cast<float>(top);
  double factor = 1;
  const char* prefix = "";
  if (a < 1e-30f) {
  } else if (a <= 1e-6f) {
    factor = 1e9;
    prefix = "n";
  } else if (a <= 1e-3f) {
    factor = 1e6;
    prefix = "u";
  } else if (a <= 1.0f) {
    factor = 1e3;
    prefix = "m";
  } else if (a <= 1000.0f) {
  } else if (a <= 1e6f) {
    factor = 1e-3;
    prefix = "k";
  } else {
    factor = 1e-6;
    prefix = "M";
  }
  // Decimal places the step needs in that prefix.
  const double scaledStep = std::fabs(step) * factor;
  int places = 0;
  double scale = 1;
  if (scaledStep > 0 && std::isfinite(scaledStep)) {
    while (places < 12 &&
           std::fabs(scaledStep * scale - std::round(scaledStep * scale)) > 1e-6 * scaledStep * scale) {
      ++places;
      scale *= 10;
    }
  }
  const std::string tail = unit.empty() ? std::string() : " " + unit;
  std::vector<std::string> out;
  out.reserve(ticks.size());
  for (const double t : ticks) {
    if (!std::isfinite(t)) {
      out.push_back(core::generalText(t) + tail);
      continue;
    }
    const double v = std::round(t * factor * scale) / scale;
    if (v == 0) {
      out.push_back("0" + tail);
      continue;
    }
    out.push_back(core::generalText(v) + prefix + tail);
  }
  return out;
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
