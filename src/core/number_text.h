// SPDX-License-Identifier: GPL-3.0-or-later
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
// and return the end. kMaxNumberTextLength bytes at out are enough for any value (the writers
// may use all of them: bytes past the returned end are scratch).
inline constexpr size_t kMaxNumberTextLength = 32;
char* writeGeneralText(char* out, float v);
char* writePrintText(char* out, float v);
char* writeGeneralText(char* out, int64_t v);
char* writePrintText(char* out, int64_t v);
// Rows from .. to - 1 of count (at most 4) columns as a wave file holds them, one after
// another: per row the print texts of the columns' values, "," between them, then "\r\n".
// Needs count * (kMaxNumberTextLength + 1) + 2 bytes per row at out (the same scratch rule).
// Where the processor has AVX-512 (chosen at run time) the fields of 8 values at a time are
// made in vectors, their digits by one multiplication with a rounded power of ten (the error
// bound is proved in number_text.cpp); with AVX2 but not AVX-512, also 8 at a time, their digits
// by an exact product with a power of ten (proved there too). Values near a rounding tie (with
// AVX-512), with an exponent or not finite go the one-value way. The bytes are writePrintText's
// for every value (`PrintRowWriter` lets the tests run each way).
enum class PrintRowWriter { Scalar, Avx512, Avx2 };
bool printRowWriterWorks(PrintRowWriter writer);
// The writer writePrintRows uses: the one the environment variable PM_PRINT_ROWS names
// ("scalar", "avx2", "avx512"; for tests and benchmarks, read once) where the processor has it,
// else the fastest the processor has (choosePrintRowWriter(getenv("PM_PRINT_ROWS"))).
PrintRowWriter printRowWriterInForce();
PrintRowWriter choosePrintRowWriter(const char* name);
// The name PM_PRINT_ROWS gives the writer ("scalar", "avx2", "avx512").
const char* printRowWriterName(PrintRowWriter writer);
char* writePrintRows(char* out, const float* const* columns, int count, int32_t from, int32_t to);
char* writePrintRowsWith(PrintRowWriter writer, char* out, const float* const* columns, int count,
                         int32_t from, int32_t to);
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
// short numbers of sample tables. Every decimal text of at most 19 digits whose digits form an
// integer below 2^53 and whose power of ten (exponent less the fraction digits) lies in
// -22 .. 22 is read inline: the integer and the power of ten are exact in double, so the one
// division or multiplication rounds correctly (Clinger's condition), as the general path does.
// The rest (a tab or "+", longer digit strings, larger exponents) goes to parseNumberAtGeneral.
size_t parseNumberAtGeneral(const char* begin, const char* end, double& value);

namespace number_detail {

inline constexpr uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                      100000000};
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The digits at the start of 8 bytes: how many (0..8), and their value.
[[gnu::always_inline]] inline int leadingDigits(const char* p, uint64_t& run) {
  uint64_t bytes;
  std::memcpy(&bytes, p, 8);
  const uint64_t a = bytes ^ 0x3030303030303030ull;  // a digit byte becomes 0..9
  const uint64_t notDigit =
      (a & 0xF0F0F0F0F0F0F0F0ull) |
      (((a & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull);
  const int n = notDigit == 0 ? 8 : __builtin_ctzll(notDigit) / 8;
  if (n == 0) return 0;
  uint64_t v = n == 8 ? a : a << (8 * (8 - n));  // the n digits, leading zeros below them
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
       (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
  run = v;
  return n;
}

}  // namespace number_detail

[[gnu::always_inline]] inline size_t parseNumberAt(const char* begin, const char* end,
                                                    double& value) {
  using number_detail::kPow10;
  using number_detail::kScale;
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
  if (whole > 19) return parseNumberAtGeneral(begin, end, value);
  long fraction = 0;
  if (p < end && *p == '.') {
    const char* const first = ++p;
    for (;;) {
      if (end - p >= 8) {
        uint64_t run = 0;
        const int n = number_detail::leadingDigits(p, run);
        if (n > 0) {
          if (whole + (p - first) + n > 19) return parseNumberAtGeneral(begin, end, value);
          mant = mant * kScale[n] + run;
          p += n;
        }
        if (n == 8) continue;
      } else {
        while (p < end && static_cast<unsigned char>(*p - '0') < 10) {
          if (whole + (p - first) + 1 > 19) return parseNumberAtGeneral(begin, end, value);
          mant = mant * 10 + static_cast<unsigned>(*p - '0');
          ++p;
        }
      }
      break;
    }
    fraction = p - first;
    if (fraction == 0 && whole == 0) return parseNumberAtGeneral(begin, end, value);
  } else if (whole == 0) {
    return parseNumberAtGeneral(begin, end, value);
  }
  long scale = -fraction;
  if (p < end && ((*p | 0x20) == 'e' || (*p | 0x20) == 'd')) {
    const char* q = p + 1;
    bool minus = false;
    if (q < end && (*q == '+' || *q == '-')) {
      minus = *q == '-';
      ++q;
    }
    if (q < end && static_cast<unsigned char>(*q - '0') < 10) {  // else the number ends at p
      long e = 0;
      for (int n = 0; q < end && static_cast<unsigned char>(*q - '0') < 10; ++q) {
        if (++n > 3) return parseNumberAtGeneral(begin, end, value);
        e = e * 10 + (*q - '0');
      }
      scale += minus ? -e : e;
      p = q;
    }
  }
  if (mant > (uint64_t{1} << 53) || scale < -22 || scale > 22)
    return parseNumberAtGeneral(begin, end, value);
  const double m = static_cast<double>(mant);
  value = scale >= 0 ? m * kPow10[scale] : m / kPow10[-scale];
  if (negative) value = -value;
  return static_cast<size_t>(p - begin);
}

double readLenient(std::string_view text);
std::optional<double> readStrict(std::string_view text);

}  // namespace pm::core
