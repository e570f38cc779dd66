// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/json_text.h"

#include <charconv>
#include <cmath>

namespace pm::records {
namespace {

// The buffer holds the longest int64_t, 20 characters with its sign. to_chars writes no
// terminator, so the append ends at r.ptr.
void appendInteger(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// QJsonValue keeps an integral double as an integer when it lies within ±2^53, where every
// integer is a double of its own.
constexpr double kLargestExactInteger = 9007199254740992.0;  // 2^53

}  // namespace

void appendJsonNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // The range is tested first because casting a double too large for int64_t is undefined.
  if (v >= -kLargestExactInteger && v <= kLargestExactInteger && std::trunc(v) == v) {
    appendInteger(out, static_cast<int64_t>(v));
    return;
  }
  // The shortest digits that read back as v, from the exponent form "-d.ddde-XX".
  char sci[32];
  // At most 24 characters: sign, 17 digits, point and an exponent such as e-308.
  const char* const end =
      std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[20];
  int n = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  const char* const exponentText = p + 1;  // sign and at least two digits
  int exponent = 0;
  // from_chars takes a minus sign but rejects a plus, so the plus is stepped over.
  std::from_chars(exponentText + (*exponentText == '+' ? 1 : 0), end, exponent);
  const int point = exponent + 1;  // digits before the decimal point (≤ 0: zeros after it)
  // Both lengths leave out the minus sign, which either form needs. For 0.001 (digits "1", point
  // -2) both are 5 and fixed wins; for 0.0001 it is 6 against 5, giving 1e-04.
  const int fixedLength = point <= 0 ? 2 - point + n : point < n ? n + 1 : point;
  const int exponentLength = static_cast<int>(end - exponentText) + 1;
  const int sciLength = n + (n > 1 ? 1 : 0) + exponentLength;
  if (negative) out += '-';
  if (sciLength < fixedLength) {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits + 1, static_cast<size_t>(n - 1));
    }
    out += 'e';
    out.append(exponentText, end);
  } else if (point <= 0) {
    // 0.00125 has digits "125" and point -2: "0.", two zeros, then the digits.
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out.append(digits, static_cast<size_t>(n));
  } else if (point < n) {
    out.append(digits, static_cast<size_t>(point));
    out += '.';
    out.append(digits + point, static_cast<size_t>(n - point));
  } else {
    // Only values beyond 2^53 get here, as smaller integers have already returned.
    out.append(digits, static_cast<size_t>(n));
    out.append(static_cast<size_t>(point - n), '0');
  }
}

void appendJsonText(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    // Unsigned, since a UTF-8 byte from 0x80 up could be negative as a char and be escaped as a
    // control character.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Copies the run of plain bytes before the escaped one in a single append.
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    out += '\\';
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\b': out += 'b'; break;
      case '\f': out += 'f'; break;
      case '\n': out += 'n'; break;
      case '\r': out += 'r'; break;
      case '\t': out += 't'; break;
      default:
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  // The run after the last escape, or the whole text when nothing was escaped.
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

JsonText& JsonText::open() {
  out_ += '{';
  return *this;
}

JsonText& JsonText::close() {
  out_ += '}';
  return *this;
}

// The last character written decides on the comma, so no nesting state is kept. A text value
// ending in a brace cannot mislead it, as its closing quote comes last.
JsonText& JsonText::key(std::string_view k) {
  if (!out_.empty() && out_.back() != '{') out_ += ',';
  appendJsonText(out_, k);
  out_ += ':';
  return *this;
}

JsonText& JsonText::number(double v) {
  appendJsonNumber(out_, v);
  return *this;
}

// Does not pass through double, so values beyond 2^53 keep every digit.
JsonText& JsonText::integer(int64_t v) {
  appendInteger(out_, v);
  return *this;
}

JsonText& JsonText::text(std::string_view s) {
  appendJsonText(out_, s);
  return *this;
}

JsonText& JsonText::null() {
  out_ += "null";
  return *this;
}

}  // namespace pm::records
