// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/scale_labels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/number_text.h"

namespace pm::display {
namespace {

// A decimal number: digits x 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros; "" is zero
  int exponent = 0;
};

// The 7 significant digits a float stands for.
Decimal decimalOf(float v) {
  Decimal d;
  if (v == 0) return d;
  char buf[32];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 6);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  size_t pos = 0;
  if (s[pos] == '-') {
    d.negative = true;
    ++pos;
  }
  const size_t e = s.find('e');
  for (size_t i = pos; i < e; ++i)
    if (s[i] != '.') d.digits.push_back(s[i]);
  int expo = 0;
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), expo);
  d.exponent = expo - static_cast<int>(d.digits.size() - 1);
  return d;
}

// Rounds to `places` decimal places, halves to the even neighbour.
void roundToPlaces(Decimal& d, int places) {
  const int drop = -places - d.exponent;
  if (drop <= 0) return;
  const size_t n = d.digits.size();
  std::string kept;
  std::string dropped;
  if (static_cast<size_t>(drop) >= n) {
    dropped = std::string(static_cast<size_t>(drop) - n, '0') + d.digits;
  } else {
    kept = d.digits.substr(0, n - static_cast<size_t>(drop));
    dropped = d.digits.substr(n - static_cast<size_t>(drop));
  }
  // Compare the dropped digits with one half (5 followed by zeros).
  int cmp = 0;
  if (dropped[0] != '5') {
    cmp = dropped[0] > '5' ? 1 : -1;
  } else {
    cmp = dropped.find_first_not_of('0', 1) == std::string::npos ? 0 : 1;
  }
  const bool lastOdd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
  if (cmp > 0 || (cmp == 0 && lastOdd)) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
    if (i < 0)
      kept.insert(kept.begin(), '1');
    else
      ++kept[static_cast<size_t>(i)];
  }
  d.digits = kept;
  d.exponent = -places;
}

std::string textOf(Decimal d) {
  const size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) return "0";
  d.digits.erase(0, lead);
  while (d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exponent;
  }
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  if (d.exponent >= 0) {
    out += d.digits;
    out.append(static_cast<size_t>(d.exponent), '0');
  } else if (n + d.exponent > 0) {
    out.append(d.digits, 0, static_cast<size_t>(n + d.exponent));
    out.push_back('.');
    out.append(d.digits, static_cast<size_t>(n + d.exponent));
  } else {
    out += "0.";
    out.append(static_cast<size_t>(-d.exponent - n), '0');
    out += d.digits;
  }
  return out;
}

// The first n characters of a value text, but never fewer than its whole integer part, so that
// the cut only drops decimals and never changes the number's magnitude.
std::string cutText(const std::string& text, size_t n) {
  const size_t point = text.find('.');
  const size_t integer = point == std::string::npos ? text.size() : point;
  return text.substr(0, std::max(n, integer));
}

}  // namespace

ScaledUnit ScaleToUnit(float value, std::string_view unit) {
  ScaledUnit r;
  if (!std::isfinite(value)) {
    r.value = value;
    r.text = core::generalText(value);
    r.unit = std::string(unit);
    return r;
  }
  const float a = std::fabs(value);
  int shift = 0;  // power of ten the value is multiplied by
  std::string prefix;
  if (a < 0.000001f) {
    shift = 9;
    prefix = "n";
  } else if (a < 0.001f) {
    shift = 6;
    prefix = "u";
  } else if (a < 1.0f) {
    shift = 3;
    prefix = "m";
  } else if (a >= 1000.0f) {
    shift = -3;
    prefix = "k";
  }
  const Decimal exact = decimalOf(value);
  Decimal d = exact;
  d.exponent += shift;
  roundToPlaces(d, 2);
  // A value that rounds up to 1000 of its prefix is written with the next one ("1ms/div", not
  // "1000us/div"); there is none above "k".
  static constexpr const char* kNext[] = {"u", "m", "", "k"};
  while (shift > -3 && std::fabs(core::readLenient(textOf(d))) >= 1000) {
    shift -= 3;
    prefix = kNext[(6 - shift) / 3];
    d = exact;
    d.exponent += shift;
    roundToPlaces(d, 2);
  }
  r.text = textOf(d);
  r.value = core::readLenient(r.text);
  // Zero has no prefix: "0V", not "0nV".
  r.unit = (r.value == 0 ? std::string() : prefix) + std::string(unit);
  return r;
}

std::string vdivCaptionAll(int channel, float voltPerDiv) {
  return "Ch" + std::to_string(channel) + ":" + vdivCaptionEach(voltPerDiv);
}

std::string vdivCaptionEach(float voltPerDiv) {
  const ScaledUnit s = ScaleToUnit(voltPerDiv, "V/div");
  return s.text + s.unit;
}

std::string offsetCaption(float offset) {
  const ScaledUnit s = ScaleToUnit(offset, "V");
  return "Offset:" + s.text + s.unit;
}

std::string tdivCaptionAll(float timeDiv) {
  const ScaledUnit s = ScaleToUnit(timeDiv, "s/div");
  return cutText(s.text, 5) + s.unit;
}

std::string tdivCaptionEach(float timeDiv) {
  const ScaledUnit s = ScaleToUnit(timeDiv, "s/div");
  return cutText(s.text, 4) + s.unit;
}

}  // namespace pm::display
