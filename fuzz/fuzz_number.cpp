// SPDX-License-Identifier: GPL-3.0-or-later
// The number reader and writer of core/number_text.h.
//
// Reading: the text is read by parseNumberPrefix, parseNumberAt and parseNumberAtGeneral, which
// must agree with each other, with a plain scanner of the number grammar (how many characters
// form the number) and with the C library's correctly rounded conversion of the same digits
// (the value). readLenient and readStrict must follow from the prefix. The fast readers get the
// fuzzer's own buffer, so a read past its end is caught.
// Writing: the first bytes of the input as a float32, a double and an int64 must give the same
// text through the string and the buffer forms, and the general text of a float32 read back
// and written again must not change.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/number_text.h"
#include "fuzz_support.h"

namespace {

using pm::fuzz::sameBits;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Characters of the number at the start of t: spaces or tabs, a sign, digits with at most one
// ".", at least one digit, then an exponent letter (E, e, D, d) with a sign and digits; the
// exponent only counts when it has a digit. 0 when t does not begin with a number.
size_t grammarLength(std::string_view t, std::string& normalised) {
  const size_t n = t.size();
  size_t i = 0;
  while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
  normalised.clear();
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') normalised.push_back('-');
    ++i;
  }
  size_t digits = 0;
  while (i < n && isDigit(t[i])) normalised.push_back(t[i++]), ++digits;
  if (i < n && t[i] == '.') {
    size_t j = i + 1;
    size_t fraction = 0;
    while (j < n && isDigit(t[j])) ++j, ++fraction;
    if (digits + fraction > 0) {
      normalised.append(t.substr(i, j - i));
      digits += fraction;
      i = j;
    }
  }
  if (digits == 0) return 0;
  if (i < n && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    size_t j = i + 1;
    std::string e = "e";
    if (j < n && (t[j] == '+' || t[j] == '-')) e.push_back(t[j++]);
    if (j < n && isDigit(t[j])) {
      while (j < n && isDigit(t[j])) e.push_back(t[j++]);
      normalised += e;
      i = j;
    }
  }
  return i;
}

// The correctly rounded value of a normalised number text (the process runs in the C locale).
double referenceValue(const std::string& normalised) {
  errno = 0;
  return std::strtod(normalised.c_str(), nullptr);
}

void checkReaders(const char* begin, const char* end) {
  const std::string_view text(begin, static_cast<size_t>(end - begin));
  std::string normalised;
  const size_t expectedLength = grammarLength(text, normalised);

  double v = -1;
  const size_t used = pm::core::parseNumberPrefix(text, v);
  PM_CHECK_MSG(used == expectedLength,
               "parseNumberPrefix took " + std::to_string(used) + " characters, the grammar " +
                   std::to_string(expectedLength));
  if (used == 0) {
    PM_CHECK(sameBits(v, 0.0));
  } else {
    const double expected = referenceValue(normalised);
    PM_CHECK_MSG(sameBits(v, expected), "parseNumberPrefix(\"" + normalised + "\") gave " +
                                            pm::core::generalText(v) + ", the reference " +
                                            pm::core::generalText(expected));
  }

  double at = -1;
  const size_t usedAt = pm::core::parseNumberAt(begin, end, at);
  PM_CHECK(usedAt == used);
  PM_CHECK(sameBits(at, v));
  double general = -1;
  const size_t usedGeneral = pm::core::parseNumberAtGeneral(begin, end, general);
  PM_CHECK(usedGeneral == used);
  PM_CHECK(sameBits(general, v));

  PM_CHECK(sameBits(pm::core::readLenient(text), v));
  bool restBlank = true;
  for (size_t i = used; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t') restBlank = false;
  const std::optional<double> strict = pm::core::readStrict(text);
  PM_CHECK(strict.has_value() == (used > 0 && restBlank && std::isfinite(v)));
  if (strict) PM_CHECK(sameBits(*strict, v));

  const double r = std::nearbyint(v);
  const std::optional<int32_t> i32 = pm::core::toInt32(v);
  PM_CHECK(i32.has_value() == (r >= -2147483648.0 && r <= 2147483647.0));
  if (i32) PM_CHECK(static_cast<double>(*i32) == r);
  const std::optional<int16_t> i16 = pm::core::toInt16(v);
  PM_CHECK(i16.has_value() == (r >= -32768.0 && r <= 32767.0));
  if (i16) PM_CHECK(static_cast<double>(*i16) == r);
}

std::string text(const char* b, const char* e) { return std::string(b, static_cast<size_t>(e - b)); }

void checkWriters(pm::fuzz::InputReader in) {
  char buf[pm::core::kMaxNumberTextLength + 8];

  const float f = in.f32();
  const std::string general = pm::core::generalText(f);
  const char* e = pm::core::writeGeneralText(buf, f);
  PM_CHECK(static_cast<size_t>(e - buf) <= pm::core::kMaxNumberTextLength);
  PM_CHECK_MSG(text(buf, e) == general,
               "writeGeneralText " + text(buf, e) + ", generalText " + general);
  const std::string print = pm::core::printText(f);
  e = pm::core::writePrintText(buf, f);
  PM_CHECK(static_cast<size_t>(e - buf) <= pm::core::kMaxNumberTextLength);
  PM_CHECK_MSG(text(buf, e) == print,
               "writePrintText \"" + text(buf, e) + "\", printText \"" + print + "\"");
  std::string appended = "x";
  pm::core::appendGeneralText(appended, f);
  PM_CHECK(appended == "x" + general);

  if (std::isfinite(f)) {
    // The written digits read back to a float32 that is written the same way.
    const std::optional<double> back = pm::core::readStrict(general);
    PM_CHECK_MSG(back.has_value(), general);
    const float g = static_cast<float>(*back);
    PM_CHECK_MSG(pm::core::generalText(g) == general,
                 general + " read back is written as " + pm::core::generalText(g));
    const std::optional<double> printed = pm::core::readStrict(print);
    PM_CHECK_MSG(printed.has_value() && sameBits(*printed, *back), print);
  }

  double d;
  const uint64_t bits = static_cast<uint64_t>(in.u32()) | static_cast<uint64_t>(in.u32()) << 32;
  std::memcpy(&d, &bits, sizeof d);
  const std::string dg = pm::core::generalText(d);
  if (std::isfinite(d)) {
    // 15 significant digits: the value comes back within half a unit of the 15th digit. (The
    // largest doubles round up past the double range: their text reads as an overflow.)
    const std::optional<double> back = pm::core::readStrict(dg);
    double lenient = 0;
    pm::core::parseNumberPrefix(dg, lenient);
    PM_CHECK_MSG(back.has_value() || (std::isinf(lenient) && std::fabs(d) > 1.797693134862e308), dg);
    if (back) PM_CHECK_MSG(std::fabs(*back - d) <= std::fabs(d) * 1e-14 || *back == d, dg);
  }

  const int64_t n = static_cast<int64_t>(bits);
  e = pm::core::writeGeneralText(buf, n);
  PM_CHECK(text(buf, e) == pm::core::generalText(n));
  e = pm::core::writePrintText(buf, n);
  PM_CHECK(text(buf, e) == pm::core::printText(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* begin = reinterpret_cast<const char*>(data);
  checkReaders(begin, begin + size);
  // A number that ends where the buffer ends, and one that starts a few bytes in.
  for (size_t skip = 1; skip <= 3 && skip < size; ++skip) checkReaders(begin + skip, begin + size);
  checkWriters(pm::fuzz::InputReader(data, size));
  return 0;
}
