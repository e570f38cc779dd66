// Number texts: the forms every writer uses and the two ways every reader reads.
//
// General form: 7 significant digits for float32, 15 for float64, trailing zeros and a trailing
// point dropped, "0" before the point of a magnitude below 1, exponent form "1.5E-05" when the
// decimal exponent is below -4 or not below the digit count.
// Print form (wave files, resume file): the same digits with a space (or "-") before, no "0"
// before the point, and one space after.
// Reading: lenient = the leading number of the text, 0 when there is none; strict = the whole
// text (spaces around it allowed) must be a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace pm::core {

std::string generalText(float v);
std::string generalText(double v);
std::string generalText(int64_t v);

std::string printText(float v);
std::string printText(double v);
std::string printText(int64_t v);

// Buffer forms for writers of large tables: write the same text as generalText/printText at out
// and return the end. kMaxNumberTextLength bytes at out are enough for any value.
inline constexpr size_t kMaxNumberTextLength = 32;
char* writeGeneralText(char* out, float v);
char* writePrintText(char* out, float v);
char* writeGeneralText(char* out, int64_t v);
char* writePrintText(char* out, int64_t v);
void appendGeneralText(std::string& out, float v);
void appendPrintText(std::string& out, float v);

// Rounds to the nearest integer, halves to the even neighbour.
double roundHalfEven(double v);

// Integer conversion with the rounding above; nullopt when the value does not fit (or is NaN).
std::optional<int32_t> toInt32(double v);
std::optional<int16_t> toInt16(double v);

// Parses the number at the start of text: optional spaces, sign, digits with "." as the
// decimal point, an optional exponent ("E"/"e"/"D"/"d", sign, digits). Returns the number of
// characters consumed (0 when the text does not begin with a number) and stores the value.
size_t parseNumberPrefix(std::string_view text, double& value);

// The same as parseNumberPrefix(std::string_view(begin, end - begin), value), faster on the
// short numbers of sample tables: the plain decimal form is read inline, everything else (an
// exponent, a tab or "+", more than 15 digits) by parseNumberAtGeneral.
size_t parseNumberAtGeneral(const char* begin, const char* end, double& value);
inline size_t parseNumberAt(const char* begin, const char* end, double& value) {
  // The first space, the sign and the first digit are taken without branches: they come and go
  // from one number to the next.
  const char* p = begin;
  if (end - p < 3) return parseNumberAtGeneral(begin, end, value);
  p += *p == ' ';
  while (p < end && *p == ' ') ++p;
  if (end - p < 2) return parseNumberAtGeneral(begin, end, value);
  const bool negative = *p == '-';
  p += negative;
  const unsigned lead = static_cast<unsigned char>(*p - '0');
  uint64_t mant = lead < 10 ? lead : 0;
  const char* const digits = p;
  p += lead < 10;
  while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
    mant = mant * 10 + static_cast<unsigned>(*p - '0');
    ++p;
  }
  const long whole = p - digits;
  long fraction = 0;
  if (p < end && *p == '.') {
    const char* const first = ++p;
    if (end - p >= 8) {
      uint64_t bytes;
      std::memcpy(&bytes, p, 8);
      const uint64_t a = bytes ^ 0x3030303030303030ull;  // a digit byte becomes 0..9
      const uint64_t notDigit =
          (a & 0xF0F0F0F0F0F0F0F0ull) |
          (((a & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull);
      if (notDigit == 0) return parseNumberAtGeneral(begin, end, value);
      const int n = __builtin_ctzll(notDigit) / 8;
      if (n > 0) {
        uint64_t v = a << (8 * (8 - n));  // the n digits, leading zeros below them
        v = v * 10 + (v >> 8);
        v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
             (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
        static constexpr uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000,
                                              10000000};
        mant = mant * kScale[n] + v;
        p += n;
      }
    } else {
      while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
        mant = mant * 10 + static_cast<unsigned>(*p - '0');
        ++p;
      }
    }
    fraction = p - first;
    if (fraction == 0 && whole == 0) return parseNumberAtGeneral(begin, end, value);
  } else if (whole == 0) {
    return parseNumberAtGeneral(begin, end, value);
  }
  if (whole + fraction > 15) return parseNumberAtGeneral(begin, end, value);
  if (p < end && ((*p | 0x20) == 'e' || (*p | 0x20) == 'd'))
    return parseNumberAtGeneral(begin, end, value);
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  const double m = static_cast<double>(mant);
  value = fraction == 0 ? m : m / kPow10[fraction];  // fraction <= 7 here
  if (negative) value = -value;
  return static_cast<size_t>(p - begin);
}

double readLenient(std::string_view text);
std::optional<double> readStrict(std::string_view text);

}  // namespace pm::core
