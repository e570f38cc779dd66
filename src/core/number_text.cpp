// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/number_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pm::core {
namespace {

// Splits a value into its rounded decimal digits (no trailing zeros) and decimal exponent.
struct Decimal {
  bool negative = false;
  bool special = false;  // inf or nan
  std::string digits;    // at least one digit, no trailing zeros (except "0")
  int exponent = 0;      // value = 0.d1d2d3... * 10^(exponent+1), i.e. d1 stands at 10^exponent
  std::string specialText;
};

template <class T>
Decimal decompose(T v, int significant) {
  Decimal d;
  if (std::isnan(v) || std::isinf(v)) {
    d.special = true;
    d.specialText = std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
    return d;
  }
  if (v == 0) {
    d.digits = "0";
    return d;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific,
                           significant - 1);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  size_t pos = 0;
  if (s[pos] == '-') {
    d.negative = true;
    ++pos;
  }
  size_t e = s.find('e');
  for (size_t i = pos; i < e; ++i)
    if (s[i] != '.') d.digits.push_back(s[i]);
  int expo = 0;
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), expo);
  d.exponent = expo;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

std::string format(const Decimal& d, int significant, bool leadingZero) {
  if (d.special) return d.specialText;
  std::string out;
  if (d.negative) out.push_back('-');
  if (d.digits == "0") {
    out = "0";
    return out;
  }
  const int e = d.exponent;
  const int n = static_cast<int>(d.digits.size());
  if (e < -4 || e >= significant) {
    out.push_back(d.digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out.push_back('E');
    out.push_back(e < 0 ? '-' : '+');
    int a = e < 0 ? -e : e;
    if (a < 10) out.push_back('0');
    out += std::to_string(a);
  } else if (e < 0) {
    if (leadingZero) out.push_back('0');
    out.push_back('.');
    out.append(static_cast<size_t>(-e - 1), '0');
    out += d.digits;
  } else {
    if (n <= e + 1) {
      out += d.digits;
      out.append(static_cast<size_t>(e + 1 - n), '0');
    } else {
      out.append(d.digits, 0, static_cast<size_t>(e + 1));
      out.push_back('.');
      out.append(d.digits, static_cast<size_t>(e + 1));
    }
  }
  return out;
}

std::string printWrap(std::string body) {
  if (!body.empty() && body[0] == '-') return body + " ";
  return " " + body + " ";
}

}  // namespace

std::string generalText(float v) { return format(decompose(v, 7), 7, true); }
std::string generalText(double v) { return format(decompose(v, 15), 15, true); }
std::string generalText(int64_t v) { return std::to_string(v); }

std::string printText(float v) { return printWrap(format(decompose(v, 7), 7, false)); }
std::string printText(double v) { return printWrap(format(decompose(v, 15), 15, false)); }
std::string printText(int64_t v) { return printWrap(std::to_string(v)); }

double roundHalfEven(double v) { return std::nearbyint(v); }  // default rounding mode: to even

std::optional<int32_t> toInt32(double v) {
  double r = roundHalfEven(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
  return static_cast<int32_t>(r);
}

std::optional<int16_t> toInt16(double v) {
  double r = roundHalfEven(v);
  if (!(r >= -32768.0 && r <= 32767.0)) return std::nullopt;
  return static_cast<int16_t>(r);
}

size_t parseNumberPrefix(std::string_view text, double& value) {
  value = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  const size_t start = i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Mantissa digits: collect up to 19 significant digits exactly for the fast path.
  uint64_t mant = 0;
  int mantDigits = 0;   // significant digits kept in mant
  int dropped = 0;      // integer digits beyond those kept (scale up)
  int fracKept = 0;     // fraction digits kept in mant (scale down)
  bool anyDigit = false;
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    anyDigit = true;
    if (mantDigits < 19) {
      if (mant != 0 || text[i] != '0') {
        mant = mant * 10 + static_cast<unsigned>(text[i] - '0');
        ++mantDigits;
      }
    } else {
      ++dropped;
    }
    ++i;
  }
  if (i < n && text[i] == '.') {
    size_t j = i + 1;
    bool fracDigit = false;
    while (j < n && text[j] >= '0' && text[j] <= '9') {
      fracDigit = true;
      if (mantDigits < 19) {
        mant = mant * 10 + static_cast<unsigned>(text[j] - '0');
        if (mant != 0) ++mantDigits;
        ++fracKept;
      }
      ++j;
    }
    if (fracDigit || anyDigit) {
      anyDigit = anyDigit || fracDigit;
      i = j;
    }
  }
  if (!anyDigit) return 0;
  const size_t mantEnd = i;
  int expo = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    bool eneg = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) {
      eneg = text[j] == '-';
      ++j;
    }
    if (j < n && text[j] >= '0' && text[j] <= '9') {
      long e = 0;
      while (j < n && text[j] >= '0' && text[j] <= '9') {
        if (e < 100000) e = e * 10 + (text[j] - '0');
        ++j;
      }
      expo = static_cast<int>(eneg ? -e : e);
      i = j;
    }
  }
  // Clinger's fast path: exact mantissa and a power of ten that is exact in double.
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int scale = expo + dropped - fracKept;
  if (mant <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
    double m = static_cast<double>(mant);
    value = scale >= 0 ? m * kPow10[scale] : m / kPow10[-scale];
  } else {
    // Slow path: let from_chars read the same text (it does not take "D" or "+").
    std::string buf(text.substr(start, mantEnd - start));
    if (!buf.empty() && buf[0] == '+') buf.erase(0, 1);
    if (!buf.empty() && buf[0] == '-') buf.erase(0, 1);
    buf += "e" + std::to_string(expo);
    double r = 0;
    auto res = std::from_chars(buf.data(), buf.data() + buf.size(), r);
    if (res.ec == std::errc::result_out_of_range) {
      // from_chars leaves r untouched: decide between overflow and underflow by the decimal
      // exponent of the value (mant x 10^scale, mant of mantDigits digits), not by the written
      // exponent alone: 400 digits without an exponent overflow too.
      r = mantDigits + scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    value = r;
  }
  if (negative) value = -value;
  return i;
}

double readLenient(std::string_view text) {
  double v = 0;
  parseNumberPrefix(text, v);
  return v;
}

std::optional<double> readStrict(std::string_view text) {
  double v = 0;
  size_t used = parseNumberPrefix(text, v);
  if (used == 0) return std::nullopt;
  for (size_t i = used; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t') return std::nullopt;
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// ---- Buffer forms for float32 ------------------------------------------------------------------
namespace {

constexpr double kPow10Table[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
    1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27,
    1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41,
    1e42, 1e43, 1e44, 1e45, 1e46, 1e47, 1e48, 1e49, 1e50, 1e51, 1e52, 1e53, 1e54, 1e55};
constexpr int kPow10Max = static_cast<int>(std::size(kPow10Table)) - 1;

// x * 10^k with one rounding of a (correctly rounded) power of ten and one of the operation.
double scaleByPow10(double x, int k) {
  return k >= 0 ? x * kPow10Table[k] : x / kPow10Table[-k];
}

// The 7 significant digits of a finite, nonzero magnitude x (a float32 widened to double),
// rounded to nearest with ties to even, as digits in [1000000, 9999999] and the decimal exponent
// of the first digit. The double estimate is off by a few units in 1e-9 of the last digit at
// most; a value that close to a rounding tie returns false and takes the exact path.
bool sevenDigits(double x, uint32_t& digits, int& exponent) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int e2 = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  int p = (e2 * 78913) >> 18;  // floor(e2 * log10(2)), off by at most one below
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int k = 6 - p;
    if (k > kPow10Max || -k > kPow10Max) return false;
    const double y = scaleByPow10(x, k);
    if (y >= 1e7) {
      ++p;
      continue;
    }
    if (y < 1e6) {
      --p;
      continue;
    }
    const double r = std::nearbyint(y);
    const double off = y - r;
    if (std::fabs(std::fabs(off) - 0.5) < 1e-6) return false;
    uint32_t d = static_cast<uint32_t>(r);
    if (d == 10'000'000u) {
      d = 1'000'000u;
      ++p;
    }
    digits = d;
    exponent = p;
    return true;
  }
  return false;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the text of format() for a finite value; leadingZero selects the general form.
char* writeFloatBody(char* out, float v, bool leadingZero) {
  if (v == 0) {
    *out++ = '0';
    return out;
  }
  const double x = std::fabs(static_cast<double>(v));
  uint32_t d;
  int e;
  if (!sevenDigits(x, d, e)) {
    const std::string s = format(decompose(v, 7), 7, leadingZero);
    std::memcpy(out, s.data(), s.size());
    return out + s.size();
  }
  if (v < 0) *out++ = '-';
  // The 7 digits as characters in one word, the first in its lowest byte (byte 7 is 0).
  const auto pair = [](uint32_t k) {
    uint16_t two;
    std::memcpy(&two, kDigitPairs + 2 * k, 2);
    return uint64_t{two};
  };
  const uint32_t top = d / 10000, bottom = d % 10000;
  const uint64_t word = (uint64_t{'0'} + top / 100) | pair(top % 100) << 8 |
                        pair(bottom / 100) << 24 | pair(bottom % 100) << 40;
  // Digits without the trailing zeros: the zero bytes above the last digit that is not '0'.
  const int n = 8 - __builtin_clzll(word ^ 0x0030303030303030ull) / 8;
  if (e < -4 || e >= 7) {
    char dig[8];
    std::memcpy(dig, &word, 8);
    *out++ = dig[0];
    if (n > 1) {
      *out++ = '.';
      for (int i = 1; i < n; ++i) *out++ = dig[i];
    }
    *out++ = 'E';
    *out++ = e < 0 ? '-' : '+';
    const int a = e < 0 ? -e : e;
    if (a >= 10) {
      *out++ = kDigitPairs[2 * a];
      *out++ = kDigitPairs[2 * a + 1];
    } else {
      *out++ = '0';
      *out++ = static_cast<char>('0' + a);
    }
  } else if (e < 0) {
    // "." and up to three zeros, then the digits over what is not needed of them.
    if (leadingZero) *out++ = '0';
    std::memcpy(out, ".000", 4);
    out += -e;
    std::memcpy(out, &word, 8);
    out += n;
  } else {
    // The digits with the point after the first e + 1 of them, in one word; it is written
    // when digits follow it.
    const int whole = e + 1;
    const uint64_t low = (uint64_t{1} << (8 * whole)) - 1;
    const uint64_t text = (word & low) | uint64_t{'.'} << (8 * whole) | (word & ~low) << 8;
    std::memcpy(out, &text, 8);
    out += n > whole ? n + 1 : whole;
  }
  return out;
}

char* writeSpecial(char* out, float v) {
  const char* t = std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
  const size_t n = std::strlen(t);
  std::memcpy(out, t, n);
  return out + n;
}

}  // namespace

char* writeGeneralText(char* out, float v) {
  if (!std::isfinite(v)) return writeSpecial(out, v);
  return writeFloatBody(out, v, true);
}

char* writePrintText(char* out, float v) {
  if (!(v < 0)) *out++ = ' ';
  out = std::isfinite(v) ? writeFloatBody(out, v, false) : writeSpecial(out, v);
  *out++ = ' ';
  return out;
}

namespace {

// One row: the print texts of values[0 .. count - 1], "," between them, then "\r\n".
char* writePrintRow(char* out, const float* values, int count) {
  for (int c = 0; c < count; ++c) {
    if (c > 0) *out++ = ',';
    out = writePrintText(out, values[c]);
  }
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

// ---- Rows of print texts, 8 values at a time ----
// Fraction units of the fixed-point estimate below (2^-32) within which a value counts as too
// close to a rounding tie to decide by the estimate.
constexpr int64_t kTieGuard = 64;

// The seven significant digits of a finite, nonzero float32 magnitude x (widened to double, so
// x is exact), rounded to nearest with ties to even as to_chars rounds the exact value, found
// with one multiplication by a rounded power of ten and a fixed-point rounding (no division),
// as printFields8 does for 8 values at a time. A value too close to a tie is left to
// writePrintText.
//
// Decimal exponent. x lies in [2^e2, 2^(e2+1)), so floor(log10 x) is
// p0 = floor(e2 log10 2) (that is (e2 * 78913) >> 18 for |e2| < 1650) or p0 + 1, and one
// comparison with the double nearest 10^(p0 + 1) picks p. Where that double and the exact
// power lie on two sides of x, x is within 2^-53 (relative) of the power, and the seven
// digits of both choices round to 1000000 at the same exponent (see the carry below).
//
// Error bound. With k = 6 - p, Y = x 10^k is the exact value in [10^6, 10^7) whose rounding
// we want. P, the double nearest 10^k, has |P - 10^k| <= u 10^k (u = 2^-53; a literal is
// correctly rounded), and y = fl(x P) has |y - x P| <= u x P, so |y - Y| <= ((1 + u)^2 - 1) Y <
// 2.0001 u 10^7 < 2.3e-9. y 2^32 is exact (a power of two, y < 2^24), and its truncation
// to an integer z loses less than 2^-32 = 2.33e-10. So |z 2^-32 - Y| < 2.6e-9 < 12 units of
// 2^-32. Outside kTieGuard units (64) of a half, Y and z 2^-32 lie on the same side of the
// half and round to the same integer; within them (exact ties among them) the exact path
// decides. Near an integer both round to it even where z's integer part differs from Y's.
// The same holds where p is one off as above: Y (computed as y) is then within 2^-52 of 10^6
// or 10^7, and rounds to 1000000 or 10000000, which carries to 1000000 at the next exponent.

// Rows whose fields are made 8 at a time are taken in blocks of kBlock.
constexpr int kBlock = 64;
template <class Fields>
using FieldsOfBlock = uint64_t (*)(const float* v, int rows, Fields* fields);

// The print fields of 8 values with their "," (as writePrintText and a "," write them, at
// most 16 bytes: lo then hi) and their lengths.
struct Fields8 {
  uint64_t lo[8], hi[8];
  int64_t length[8];
};

#if defined(__x86_64__)
// GCC's AVX-512 intrinsics start from an undefined register, which its warnings take for an
// uninitialised variable.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define PM_TEXT_AVX512 1
#define PM_TEXT_AVX512_TARGET gnu::target("avx512f,avx512dq,avx512bw,avx512cd")

// The fields of 8 values (the digits as above, lane by lane), for those whose text has no
// exponent: x in [2^-14, 2^24) whose seven digits are not too close to a tie and whose
// exponent after rounding is -4 .. 6. Returns a bit per lane set for those; the others are
// left to writePrintText. Range: e2 in -14 .. 23 gives p0 in -5 .. 6, so the powers of ten
// needed are 10^-4 .. 10^7 (comparison) and 10^-1 .. 10^11 (scale), each table in two
// registers.
[[gnu::always_inline, PM_TEXT_AVX512_TARGET]] inline uint32_t printFields8(const float* v,
                                                                         Fields8& fields) {
  const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
  const __m512d x = _mm512_cvtps_pd(
      _mm256_castsi256_ps(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFFFF))));
  const __m512i e2 =
      _mm512_sub_epi64(_mm512_srli_epi64(_mm512_castpd_si512(x), 52), _mm512_set1_epi64(1023));
  __mmask8 ok = _mm512_cmpge_epi64_mask(e2, _mm512_set1_epi64(-14)) &
                _mm512_cmple_epi64_mask(e2, _mm512_set1_epi64(23));
  const __m512i e2c =
      _mm512_min_epi64(_mm512_max_epi64(e2, _mm512_set1_epi64(-14)), _mm512_set1_epi64(23));
  const __m512i p0 = _mm512_srai_epi64(_mm512_mullo_epi64(e2c, _mm512_set1_epi64(78913)), 18);
  // 10^(p0 + 1), p0 + 1 in -4 .. 7: entry p0 + 5
  const __m512d above = _mm512_permutex2var_pd(
      _mm512_setr_pd(1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                     1e1, 1e2, 1e3),
      _mm512_add_epi64(p0, _mm512_set1_epi64(5)),
      _mm512_setr_pd(1e4, 1e5, 1e6, 1e7, 0, 0, 0, 0));
  __m512i p = _mm512_mask_add_epi64(p0, _mm512_cmp_pd_mask(x, above, _CMP_GE_OQ), p0,
                                    _mm512_set1_epi64(1));
  // 10^(6 - p), 6 - p in -1 .. 11: entry 7 - p
  const __m512d scale = _mm512_permutex2var_pd(
      _mm512_setr_pd(1e-1, 1e0, 1e1, 1e2, 1e3,
                     1e4, 1e5, 1e6),
      _mm512_sub_epi64(_mm512_set1_epi64(7), p),
      _mm512_setr_pd(1e7, 1e8, 1e9, 1e10, 1e11, 0,
                     0, 0));
  const __m512d y = _mm512_mul_pd(x, scale);
  const __m512i z = _mm512_cvttpd_epi64(_mm512_mul_pd(y, _mm512_set1_pd(4294967296.0)));
  const __m512i half = _mm512_sub_epi64(_mm512_and_si512(z, _mm512_set1_epi64(0xFFFFFFFF)),
                                        _mm512_set1_epi64(0x80000000 - (kTieGuard - 1)));
  ok &= _mm512_cmpge_epu64_mask(half, _mm512_set1_epi64(2 * kTieGuard - 1));
  __m512i d = _mm512_srli_epi64(_mm512_add_epi64(z, _mm512_set1_epi64(0x80000000)), 32);
  const __mmask8 carry = _mm512_cmpge_epu64_mask(d, _mm512_set1_epi64(10'000'000));
  d = _mm512_mask_mov_epi64(d, carry, _mm512_set1_epi64(1'000'000));
  p = _mm512_mask_add_epi64(p, carry, p, _mm512_set1_epi64(1));
  ok &= _mm512_cmpge_epi64_mask(p, _mm512_set1_epi64(-4)) &
        _mm512_cmple_epi64_mask(p, _mm512_set1_epi64(6));
  // The digits as in sevenDigits: (hi, lo) in 32-bit lanes, hundreds in 16-bit, tens in bytes
  // (x / 10 = (x * 6554) >> 16 for x < 100, the high half of a 16-bit product).
  const __m512i hi = _mm512_srli_epi64(_mm512_mul_epu32(d, _mm512_set1_epi64(0xD1B71759)), 45);
  const __m512i lo = _mm512_sub_epi64(d, _mm512_mul_epu32(hi, _mm512_set1_epi64(10000)));
  const __m512i pair = _mm512_or_si512(hi, _mm512_slli_epi64(lo, 32));
  const __m512i hundreds =
      _mm512_srli_epi32(_mm512_mullo_epi32(pair, _mm512_set1_epi32(10486)), 20);
  const __m512i w = _mm512_or_si512(
      hundreds, _mm512_slli_epi32(
                    _mm512_sub_epi32(pair, _mm512_mullo_epi32(hundreds, _mm512_set1_epi32(100))),
                    16));
  const __m512i tens = _mm512_mulhi_epu16(w, _mm512_set1_epi16(6554));
  const __m512i text = _mm512_or_si512(
      tens,
      _mm512_slli_epi16(_mm512_sub_epi16(w, _mm512_mullo_epi16(tens, _mm512_set1_epi16(10))), 8));
  const __m512i word =
      _mm512_srli_epi64(_mm512_add_epi64(text, _mm512_set1_epi64(0x3030303030303030)), 8);
  // plainLayout lane by lane: the body in two words (lo, hi) and its length.
  const __m512i ones = _mm512_set1_epi64(-1);
  const __m512i n = _mm512_sub_epi64(
      _mm512_set1_epi64(8),
      _mm512_srli_epi64(
          _mm512_lzcnt_epi64(_mm512_xor_si512(word, _mm512_set1_epi64(0x0030303030303030))), 3));
  const __mmask8 below = _mm512_cmplt_epi64_mask(p, _mm512_setzero_si512());  // e < 0
  // e >= 0: the point after the first e + 1 digits
  const __m512i whole = _mm512_add_epi64(p, _mm512_set1_epi64(1));
  const __m512i wholeBits = _mm512_slli_epi64(whole, 3);
  const __m512i low = _mm512_andnot_si512(_mm512_sllv_epi64(ones, wholeBits), ones);
  const __m512i inPoint = _mm512_or_si512(
      _mm512_or_si512(_mm512_and_si512(word, low),
                      _mm512_sllv_epi64(_mm512_set1_epi64('.'), wholeBits)),
      _mm512_slli_epi64(_mm512_andnot_si512(low, word), 8));
  const __m512i inLength = _mm512_mask_add_epi64(
      whole, _mm512_cmpgt_epi64_mask(n, whole), n, _mm512_set1_epi64(1));
  // e < 0: "." and -e - 1 zeros, then the digits
  const __m512i zeroBits = _mm512_slli_epi64(_mm512_sub_epi64(_mm512_setzero_si512(), p), 3);
  const __m512i lead = _mm512_andnot_si512(_mm512_sllv_epi64(ones, zeroBits),
                                           _mm512_set1_epi64(0x3030302E));
  const __m512i beforeLo = _mm512_or_si512(lead, _mm512_sllv_epi64(word, zeroBits));
  const __m512i beforeHi =
      _mm512_srlv_epi64(word, _mm512_sub_epi64(_mm512_set1_epi64(64), zeroBits));
  const __m512i beforeLength = _mm512_sub_epi64(n, p);
  __m512i bodyLo = _mm512_mask_mov_epi64(inPoint, below, beforeLo);
  __m512i bodyHi = _mm512_maskz_mov_epi64(below, beforeHi);
  const __m512i length = _mm512_mask_mov_epi64(inLength, below, beforeLength);
  // printFieldOf: the bytes past the length dropped, the sign before, " ," after.
  const __m512i lengthBits = _mm512_slli_epi64(length, 3);
  const __m512i eight = _mm512_set1_epi64(64);
  bodyLo = _mm512_andnot_si512(_mm512_sllv_epi64(ones, lengthBits), bodyLo);
  bodyHi = _mm512_maskz_andnot_epi64(_mm512_cmpgt_epi64_mask(lengthBits, eight),
                                     _mm512_sllv_epi64(ones, _mm512_sub_epi64(lengthBits, eight)),
                                     bodyHi);
  const __m512i sign = _mm512_add_epi64(
      _mm512_set1_epi64(' '),
      _mm512_mullo_epi64(_mm512_srli_epi64(_mm512_cvtepu32_epi64(bits), 31),
                         _mm512_set1_epi64('-' - ' ')));
  const __m512i tail = _mm512_set1_epi64(0x2C20);  // " ,"
  const __m512i tailBits = _mm512_add_epi64(lengthBits, _mm512_set1_epi64(8));
  const __m512i fieldLo = _mm512_or_si512(
      _mm512_or_si512(sign, _mm512_slli_epi64(bodyLo, 8)), _mm512_sllv_epi64(tail, tailBits));
  const __m512i fieldHi = _mm512_or_si512(
      _mm512_or_si512(_mm512_slli_epi64(bodyHi, 8), _mm512_srli_epi64(bodyLo, 56)),
      _mm512_or_si512(_mm512_srlv_epi64(tail, _mm512_sub_epi64(eight, tailBits)),
                      _mm512_sllv_epi64(tail, _mm512_sub_epi64(tailBits, eight))));
  _mm512_storeu_si512(fields.lo, fieldLo);
  _mm512_storeu_si512(fields.hi, fieldHi);
  _mm512_storeu_si512(fields.length, _mm512_add_epi64(length, _mm512_set1_epi64(3)));
  return ok;
}

// The fields of the first rows - rows % 8 of a block of a column, a bit per row made.
[[gnu::noinline, PM_TEXT_AVX512_TARGET]] uint64_t printFieldsOfBlock(const float* v, int rows,
                                                                    Fields8* fields) {
  uint64_t made = 0;
  for (int r = 0; r + 8 <= rows; r += 8) made |= uint64_t{printFields8(v + r, fields[r / 8])} << r;
  return made;
}

bool hasAvx512() {
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512cd");
  return has;
}

// ---- The same fields with AVX2 ----
// Without AVX-512 there is no conversion of doubles to 64-bit integers, no 64-bit product and no
// lzcnt in vectors, so the AVX2 way finds the seven digits by another way, exact without a guard
// (ties included), works in 32-bit lanes where it can, and leaves each field in pieces
// (Pieces8) for the row copy to put together.
//
// Exponent after rounding. Let t_q = (10^7 - 1/2) 10^(q - 7): the seven digits of a value,
// rounded half to even, stand at 10^q or above exactly when the value is at least t_q (the
// tie 9999999.5 10^(q - 7) rounds up to the even 10000000). For q in -4 .. 7 the float32
// literal 10^q is the least float32 not below t_q (checked at compile time below), so for a
// float32 x the comparison x >= float(10^q) is exact and says just that. x in [2^e2, 2^(e2+1))
// with p0 = floor(e2 log10 2) lies in [t_p0, t_(p0+2)) (2^e2 >= 10^p0 > t_p0, and 2^(e2+1) <
// 2 10^(p0+1) < t_(p0+2)), so one comparison with float(10^(p0 + 1)) gives the exponent p of
// the rounded digits, p0 or p0 + 1, with x in [t_p, t_(p+1)).
//
// Digits. For p in -4 .. 6, k = 6 - p is 0 .. 10 and 10^k = 2^k 5^k with 5^k <= 5^10 < 2^24: a
// float32, exact. x 10^k is then a power of two times the product of two integers below 2^24,
// below 2^48: exact in double. So Y = x 10^k is computed without error; it lies in
// [t_p 10^k, t_(p+1) 10^k) = [999999.95, 9999999.5), and its rounding to an integer, half to
// even (vroundpd, exact), is D in [10^6, 9999999]: the seven digits as to_chars rounds them.
// No carry is left over. The other lanes (p outside -4 .. 6: magnitudes below about 1e-4 or
// from 1e7, with zero, subnormals, inf and nan through the clamped exponent below) are left to
// writePrintText.
constexpr float kDecadeFloor[16] = {1e-4f, 1e-3f, 1e-2f, 1e-1f, 1e0f, 1e1f, 1e2f, 1e3f,
                                    1e4f,  1e5f,  1e6f,  1e7f,  0,    0,    0,    0};
constexpr float kScaleFloat[16] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f,
                                   1e8f, 1e9f, 1e10f, 0,   0,    0,    0,    0};

constexpr uint64_t pow10u(int n) { return n == 0 ? 1 : 10 * pow10u(n - 1); }

// floor(e2 log10 2) + 5 is (eb * 1233 + 3218) >> 12 for eb = e2 + 14 in 0 .. 37: 10^p0 <= 2^e2 <
// 10^(p0 + 1), both sides times 10^5 2^14.
constexpr bool decadeIndexHolds() {
  for (int eb = 0; eb <= 37; ++eb) {
    const int i = (eb * 1233 + 3218) >> 12;  // p0 + 5
    const uint64_t two = (uint64_t{1} << eb) * pow10u(5);
    if (i < 0 || i > 11 || !(pow10u(i) << 14 <= two && two < pow10u(i + 1) << 14)) return false;
  }
  return true;
}
static_assert(decadeIndexHolds());

// The float32 of bits is at least t_q: 2 m 2^e 10^(7 - q) >= 2 10^7 - 1 (m 2^e the float).
constexpr bool atLeastTie(uint32_t bits, int q) {
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  const uint64_t m = (bits & 0x7FFFFFu) | (biased > 0 ? 0x800000u : 0);
  const int e = (biased > 0 ? biased : 1) - 150 + 64;  // 2^e times 2^64
  using u128 = unsigned __int128;
  return (u128{2 * m * pow10u(7 - q)} << e) >= u128{2 * pow10u(7) - 1} << 64;
}
constexpr bool decadeFloorsHold() {
  for (int q = -4; q <= 7; ++q) {
    const uint32_t bits = std::bit_cast<uint32_t>(kDecadeFloor[q + 4]);
    if (!atLeastTie(bits, q) || atLeastTie(bits - 1, q)) return false;
  }
  for (int k = 0; k <= 10; ++k)
    if (static_cast<double>(kScaleFloat[k]) != static_cast<double>(pow10u(k))) return false;
  return pow10u(10) / (uint64_t{1} << 10) < (uint64_t{1} << 24);  // 5^10 below 2^24
}
static_assert(decadeFloorsHold());

#define PM_TEXT_AVX2_TARGET gnu::target("avx2")

// Entry index (0 .. 15) of a table of 16 floats in two registers.
[[gnu::always_inline, PM_TEXT_AVX2_TARGET]] inline __m256 lookup16(const float* table,
                                                                  __m256i index) {
  return _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(table), index),
                          _mm256_permutevar8x32_ps(_mm256_loadu_ps(table + 8), index),
                          _mm256_castsi256_ps(_mm256_slli_epi32(index, 28)));
}

// The fields of 8 values as the AVX2 way leaves them, in three pieces that the row copy puts
// together: `head` at the field's start (the sign, then ".000" or the digits), `rest` at
// restAt (the digits, or "." and the digits after the point), " ," at tailAt. Each piece's
// bytes past what the next one covers are scratch. Laying out the field whole in two words, as
// printFields8 does, takes twice the instructions without 64-bit lzcnt and masked moves.
struct Pieces8 {
  uint64_t head[8], rest[8];
  int32_t restAt[8], tailAt[8];
};

// The seven digits D of 4 magnitudes (a half of x) by their scales 10^k, as 32-bit integers.
[[gnu::always_inline, PM_TEXT_AVX2_TARGET]] inline __m128i digitsOf4(__m128 x, __m128 scale) {
  const __m256d y = _mm256_mul_pd(_mm256_cvtps_pd(x), _mm256_cvtps_pd(scale));  // exact
  return _mm256_cvttpd_epi32(_mm256_round_pd(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

// c as a value the compiler cannot see into (no instruction).
[[gnu::always_inline, PM_TEXT_AVX2_TARGET]] inline __m256i held(__m256i c) {
  asm("" : "+x"(c));
  return c;
}

// b where the lane of mask is all ones, a where it is 0 (lanes of 32 and of 64 bits).
[[gnu::always_inline, PM_TEXT_AVX2_TARGET]] inline __m256i select32(__m256i a, __m256i b,
                                                                   __m256i mask) {
  return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b),
                                              _mm256_castsi256_ps(mask)));
}
[[gnu::always_inline, PM_TEXT_AVX2_TARGET]] inline __m256i select64(__m256i a, __m256i b,
                                                                   __m256i mask) {
  return _mm256_castpd_si256(_mm256_blendv_pd(_mm256_castsi256_pd(a), _mm256_castsi256_pd(b),
                                              _mm256_castsi256_pd(mask)));
}

// The biased float exponent of each 32-bit integer.
[[gnu::always_inline, PM_TEXT_AVX2_TARGET]] inline __m256i floatExponent(__m256i value) {
  return _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(value)), 23);
}

// The constants of printPieces8, made once before a block's loop and kept as values (in
// registers or on the stack): built again from immediates at each use (three instructions each,
// once registers run short), or a product by one turned into shifts and adds, they cost a
// third more instructions.
struct PieceConstants {
  __m256i magnitude, exponentBias, exponentTop, log10Two, decadeOffset, eleven, ten;
  __m256i by10000, tenThousand, by100, hundred16, by10, ten16;
  __m256i firstBias, secondBias, six, seven, eight, five, one, space, minus;
  __m256i digitZeros, pointZeros, point;
};

[[gnu::always_inline, PM_TEXT_AVX2_TARGET]] inline PieceConstants pieceConstants() {
  PieceConstants c;
  c.magnitude = held(_mm256_set1_epi32(0x7FFFFFFF));
  c.exponentBias = held(_mm256_set1_epi32(113));
  c.exponentTop = held(_mm256_set1_epi32(37));
  c.log10Two = held(_mm256_set1_epi32(1233));
  c.decadeOffset = held(_mm256_set1_epi32(3218));
  c.eleven = held(_mm256_set1_epi32(11));
  c.ten = held(_mm256_set1_epi32(10));
  c.by10000 = held(_mm256_set1_epi64x(0xD1B71759));
  c.tenThousand = held(_mm256_set1_epi32(10000));
  c.by100 = held(_mm256_set1_epi32(5243 << 16 | 5243));
  c.hundred16 = held(_mm256_set1_epi32(100 << 16 | 100));
  c.by10 = held(_mm256_set1_epi32(6554 << 16 | 6554));
  c.ten16 = held(_mm256_set1_epi32(10 << 16 | 10));
  c.firstBias = held(_mm256_set1_epi32(119));
  c.secondBias = held(_mm256_set1_epi32(87));
  c.six = held(_mm256_set1_epi32(6));
  c.seven = held(_mm256_set1_epi32(7));
  c.eight = held(_mm256_set1_epi32(8));
  c.five = held(_mm256_set1_epi32(5));
  c.one = held(_mm256_set1_epi32(1));
  c.space = held(_mm256_set1_epi32(' '));
  c.minus = held(_mm256_set1_epi32('-' - ' '));
  c.digitZeros = held(_mm256_set1_epi64x(0x0030303030303030));
  c.pointZeros = held(_mm256_set1_epi64x(0x3030302E));
  c.point = held(_mm256_set1_epi64x('.'));
  return c;
}

// head and rest of 4 values (64-bit lanes) from their digit values, sign bytes, p < 0 masks and
// 8 (p + 1), stored at lanes from at.
[[gnu::always_inline, PM_TEXT_AVX2_TARGET]] inline void wordsOf4(__m256i values, __m256i sign,
                                                                __m256i below, __m256i wholeBits,
                                                                const PieceConstants& c,
                                                                Pieces8& pieces, int at) {
  const __m256i word = _mm256_or_si256(values, c.digitZeros);
  const __m256i head =
      _mm256_or_si256(sign, _mm256_slli_epi64(select64(word, c.pointZeros, below), 8));
  const __m256i afterPoint =
      _mm256_or_si256(c.point, _mm256_slli_epi64(_mm256_srlv_epi64(word, wholeBits), 8));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pieces.head + at), head);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pieces.rest + at),
                      select64(afterPoint, word, below));
}

// The pieces of the fields of 8 values, by the digits above; a bit per lane made, as
// printFields8. The lanes are taken in the order 0, 1, 4, 5, 2, 3, 6, 7 (64-bit pairs 0, 2,
// 1, 3), the order in which interleaving 16-bit halves leaves the words of values 0 .. 3 and
// 4 .. 7 in two registers, each in its place.
[[gnu::always_inline, PM_TEXT_AVX2_TARGET]] inline uint32_t printPieces8(const float* v,
                                                                        const PieceConstants& c,
                                                                        Pieces8& pieces) {
  const __m256i bits = _mm256_permute4x64_epi64(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), 0xD8);
  const __m256i magnitude = _mm256_and_si256(bits, c.magnitude);
  const __m256 x = _mm256_castsi256_ps(magnitude);
  // eb = e2 + 14 clamped to 0 .. 37 (eb * 1233 stays below 2^16: a 16-bit product). Below
  // 2^-14 (zero and subnormals too) the decade is p0 = -5 and x is below float(1e-4): p = -5.
  // From 2^24 (inf too) p0 is 6 and x is not below float(1e7), nor is nan (unordered): p = 7.
  const __m256i eb = _mm256_min_epi32(
      _mm256_max_epi32(_mm256_sub_epi32(_mm256_srli_epi32(magnitude, 23), c.exponentBias),
                       _mm256_setzero_si256()),
      c.exponentTop);
  const __m256i decade = _mm256_srli_epi32(
      _mm256_add_epi32(_mm256_mullo_epi16(eb, c.log10Two), c.decadeOffset), 12);  // p0 + 5
  const __m256i up =
      _mm256_castps_si256(_mm256_cmp_ps(x, lookup16(kDecadeFloor, decade), _CMP_NLT_UQ));
  const __m256i k = _mm256_add_epi32(_mm256_sub_epi32(c.eleven, decade), up);
  const __m256i ok = _mm256_cmpeq_epi32(_mm256_min_epu32(k, c.ten), k);
  const __m256 scale = lookup16(kScaleFloat, k);
  const __m256i d = _mm256_inserti128_si256(
      _mm256_castsi128_si256(
          digitsOf4(_mm256_castps256_ps128(x), _mm256_castps256_ps128(scale))),
      digitsOf4(_mm256_extractf128_ps(x, 1), _mm256_extractf128_ps(scale, 1)), 1);
  // The digits d1 .. d7 of D: hi = D / 10000 (as (D * 0xD1B71759) >> 45, even and odd lanes)
  // and lo = D - 10000 hi in the 16-bit halves of each lane, their hundreds (x / 100 = (x *
  // 5243) >> 19 for x < 10000, the high half of a 16-bit product) and what is left, and of those
  // the tens (x / 10 = (x * 6554) >> 16 for x < 100): 16-bit halves [d1, d4 d5], [d2 d3, d6 d7],
  // then [0, d4], [d1, d5], [d2, d6], [d3, d7].
  const __m256i magic = c.by10000;
  const __m256i hi = _mm256_or_si256(
      _mm256_srli_epi64(_mm256_mul_epu32(d, magic), 45),
      _mm256_slli_epi64(
          _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(d, 32), magic), 45), 32));
  const __m256i lo = _mm256_sub_epi32(d, _mm256_madd_epi16(hi, c.tenThousand));
  const __m256i four = _mm256_or_si256(hi, _mm256_slli_epi32(lo, 16));
  const __m256i hundreds = _mm256_srli_epi16(_mm256_mulhi_epu16(four, c.by100), 3);
  const __m256i two = _mm256_sub_epi16(four, _mm256_mullo_epi16(hundreds, c.hundred16));
  const __m256i tensH = _mm256_mulhi_epu16(hundreds, c.by10);
  const __m256i onesH = _mm256_sub_epi16(hundreds, _mm256_mullo_epi16(tensH, c.ten16));
  const __m256i tensT = _mm256_mulhi_epu16(two, c.by10);
  const __m256i onesT = _mm256_sub_epi16(two, _mm256_mullo_epi16(tensT, c.ten16));
  // Bytes d1 d2 d5 d6 and d3 d4 d7 0 of each lane; interleaved by 16 bits, each value's digit
  // values d1 .. d7 and a 0 in a 64-bit word.
  const __m256i a = _mm256_or_si256(onesH, _mm256_slli_epi16(tensT, 8));
  const __m256i b = _mm256_or_si256(onesT, _mm256_srli_epi32(tensH, 8));
  // n, the digits without the trailing zeros: d1 .. d4 and d5 d6 d7 0 as 32-bit integers whose
  // float exponent is 8 h + 0 .. 3 (h the highest byte that is not 0; the conversion cannot
  // round up to the next power of two, as a byte below 10 leaves a 0 bit within the 24 after
  // the leading 1), so h + 1 for the first (d1 is not 0) and h + 5 for the second where it is
  // not 0 (a negative number where it is), the larger of the two.
  const __m256i first = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
  const __m256i second = _mm256_blend_epi16(_mm256_srli_epi32(a, 16), b, 0xAA);
  const __m256i n = _mm256_max_epi32(
      _mm256_srai_epi32(_mm256_sub_epi32(floatExponent(first), c.firstBias), 3),
      _mm256_srai_epi32(_mm256_sub_epi32(floatExponent(second), c.secondBias), 3));
  // plainLayout lane by lane: p + 1 = 7 - k digits before the point, or "." and -p - 1 zeros
  // (of ".000") before all the digits; rest is then at 1 + (p + 1) or 1 + 1 + (-p - 1), and
  // holds the point and the digits after it where there are any (n > p + 1), or all the digits.
  const __m256i below = _mm256_cmpgt_epi32(k, c.six);  // p < 0
  const __m256i whole = _mm256_sub_epi32(c.seven, k);
  const __m256i restAt =
      select32(_mm256_sub_epi32(c.eight, k), _mm256_sub_epi32(k, c.five), below);
  const __m256i restLength = select32(
      _mm256_and_si256(_mm256_cmpgt_epi32(n, whole),
                       _mm256_sub_epi32(_mm256_add_epi32(n, c.one), whole)),
      n, below);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pieces.restAt),
                      _mm256_permute4x64_epi64(restAt, 0xD8));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pieces.tailAt),
                      _mm256_permute4x64_epi64(_mm256_add_epi32(restAt, restLength), 0xD8));
  const __m256i sign =
      _mm256_add_epi32(c.space, _mm256_and_si256(_mm256_srai_epi32(bits, 31), c.minus));
  const __m256i wholeBits = _mm256_slli_epi32(whole, 3);
  const __m256i zero = _mm256_setzero_si256();
  // Lanes 0, 1, 4, 5 of the 32-bit order above (values 0 .. 3) widened to 64 bits, then the
  // others. wholeBits of a lane with p < 0 (negative) becomes a shift past 63, which gives 0.
  wordsOf4(_mm256_unpacklo_epi16(a, b), _mm256_unpacklo_epi32(sign, zero),
           _mm256_unpacklo_epi32(below, below), _mm256_unpacklo_epi32(wholeBits, zero), c,
           pieces, 0);
  wordsOf4(_mm256_unpackhi_epi16(a, b), _mm256_unpackhi_epi32(sign, zero),
           _mm256_unpackhi_epi32(below, below), _mm256_unpackhi_epi32(wholeBits, zero), c,
           pieces, 4);
  return static_cast<uint32_t>(
      _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_permute4x64_epi64(ok, 0xD8))));
}

// printFieldsOfBlock by printPieces8.
[[gnu::noinline, PM_TEXT_AVX2_TARGET]] uint64_t printPiecesOfBlock(const float* v, int rows,
                                                                  Pieces8* pieces) {
  const PieceConstants c = pieceConstants();
  uint64_t made = 0;
  for (int r = 0; r + 8 <= rows; r += 8)
    made |= uint64_t{printPieces8(v + r, c, pieces[r / 8])} << r;
  return made;
}

bool hasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#pragma GCC diagnostic pop
#endif

// Rows [from, to) of columns as writePrintRow writes them.
char* printRows(char* out, const float* const* columns, int count, int32_t from, int32_t to) {
  float row[4];
  for (int32_t r = from; r < to; ++r) {
    for (int c = 0; c < count; ++c) row[c] = columns[c][r];
    out = writePrintRow(out, row, count);
  }
  return out;
}

#if PM_TEXT_AVX512
// A field made 8 at a time, with its ",", at out; returns its end.
inline char* putField(char* out, const Fields8& f, int lane) {
  std::memcpy(out, &f.lo[lane], 8);
  std::memcpy(out + 8, &f.hi[lane], 8);
  return out + f.length[lane];
}
inline char* putField(char* out, const Pieces8& f, int lane) {
  std::memcpy(out, &f.head[lane], 8);
  std::memcpy(out + f.restAt[lane], &f.rest[lane], 8);
  std::memcpy(out + f.tailAt[lane], " ,", 2);
  return out + f.tailAt[lane] + 2;
}

// The same rows: the fields of a block of rows are made 8 at a time by fieldsOfBlock (the
// AVX-512 or the AVX2 one; those it leaves, one at a time by writePrintText), then copied, a
// row whose fields were all made without a test per field. Count is the number of columns.
template <class Fields, FieldsOfBlock<Fields> fieldsOfBlock, int Count>
char* printRowsBy8(char* out, const float* const* columns, int32_t from, int32_t to) {
  Fields fields[Count][kBlock / 8];
  for (int32_t base = from; base < to; base += kBlock) {
    const int rows = static_cast<int>(std::min<int32_t>(kBlock, to - base));
    uint64_t fast[Count];  // a bit per row whose field the block made
    uint64_t allFast = ~uint64_t{0};
    for (int c = 0; c < Count; ++c) {
      fast[c] = fieldsOfBlock(columns[c] + base, rows, fields[c]);
      allFast &= fast[c];
    }
    for (int r = 0; r < rows; ++r) {
      if (allFast >> r & 1) {
        for (int c = 0; c < Count; ++c) out = putField(out, fields[c][r / 8], r % 8);
      } else {
        for (int c = 0; c < Count; ++c) {
          if (fast[c] >> r & 1) {
            out = putField(out, fields[c][r / 8], r % 8);
          } else {
            out = writePrintText(out, columns[c][base + r]);
            *out++ = ',';
          }
        }
      }
      --out;  // over the last ","
      std::memcpy(out, "\r\n", 2);
      out += 2;
    }
  }
  return out;
}

template <class Fields, FieldsOfBlock<Fields> fieldsOfBlock>
char* printRowsBy8(char* out, const float* const* columns, int count, int32_t from, int32_t to) {
  switch (count) {
    case 1: return printRowsBy8<Fields, fieldsOfBlock, 1>(out, columns, from, to);
    case 2: return printRowsBy8<Fields, fieldsOfBlock, 2>(out, columns, from, to);
    case 3: return printRowsBy8<Fields, fieldsOfBlock, 3>(out, columns, from, to);
    case 4: return printRowsBy8<Fields, fieldsOfBlock, 4>(out, columns, from, to);
    default: return printRows(out, columns, count, from, to);
  }
}
#endif

}  // namespace

bool printRowWriterWorks(PrintRowWriter writer) {
  switch (writer) {
    case PrintRowWriter::Scalar:
      return true;
#if PM_TEXT_AVX512
    case PrintRowWriter::Avx512:
      return hasAvx512();
    case PrintRowWriter::Avx2:
      return hasAvx2();
#endif
    default:
      return false;
  }
}

const char* printRowWriterName(PrintRowWriter writer) {
  switch (writer) {
    case PrintRowWriter::Scalar:
      return "scalar";
    case PrintRowWriter::Avx2:
      return "avx2";
    case PrintRowWriter::Avx512:
      return "avx512";
  }
  return "?";
}

PrintRowWriter choosePrintRowWriter(const char* name) {
  const std::string_view named = name != nullptr ? name : "";
  for (const PrintRowWriter writer :
       {PrintRowWriter::Scalar, PrintRowWriter::Avx2, PrintRowWriter::Avx512})
    if (named == printRowWriterName(writer) && printRowWriterWorks(writer)) return writer;
  for (const PrintRowWriter writer : {PrintRowWriter::Avx512, PrintRowWriter::Avx2})
    if (printRowWriterWorks(writer)) return writer;
  return PrintRowWriter::Scalar;
}

PrintRowWriter printRowWriterInForce() {
  static const PrintRowWriter writer = choosePrintRowWriter(std::getenv("PM_PRINT_ROWS"));
  return writer;
}

char* writePrintRowsWith(PrintRowWriter writer, char* out, const float* const* columns, int count,
                         int32_t from, int32_t to) {
#if PM_TEXT_AVX512
  if (writer == PrintRowWriter::Avx512 && hasAvx512())
    return printRowsBy8<Fields8, printFieldsOfBlock>(out, columns, count, from, to);
  if (writer == PrintRowWriter::Avx2 && hasAvx2())
    return printRowsBy8<Pieces8, printPiecesOfBlock>(out, columns, count, from, to);
#endif
  (void)writer;
  return printRows(out, columns, count, from, to);
}

char* writePrintRows(char* out, const float* const* columns, int count, int32_t from,
                     int32_t to) {
  return writePrintRowsWith(printRowWriterInForce(), out, columns, count, from, to);
}

char* writeGeneralText(char* out, int64_t v) {
  return std::to_chars(out, out + kMaxNumberTextLength, v).ptr;
}

char* writePrintText(char* out, int64_t v) {
  if (v >= 0) *out++ = ' ';
  out = std::to_chars(out, out + kMaxNumberTextLength, v).ptr;
  *out++ = ' ';
  return out;
}

void appendGeneralText(std::string& out, float v) {
  char buf[kMaxNumberTextLength];
  out.append(buf, writeGeneralText(buf, v));
}

void appendPrintText(std::string& out, float v) {
  char buf[kMaxNumberTextLength];
  out.append(buf, writePrintText(buf, v));
}

// ---- Quick prefix parser -------------------------------------------------------------------
namespace {

// Number of leading ASCII digits in 8 bytes (first byte lowest) and the bytes minus '0'.
inline int digitRun(uint64_t bytes, uint64_t& digits) {
  const uint64_t a = bytes ^ 0x3030303030303030ull;  // a digit byte becomes 0..9
  const uint64_t high = a & 0xF0F0F0F0F0F0F0F0ull;
  const uint64_t over = ((a & 0x0F0F0F0F0F0F0F0Full) + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull;
  const uint64_t notDigit = high | over;
  digits = a;
  return notDigit == 0 ? 8 : __builtin_ctzll(notDigit) / 8;
}

// Value of the first n (1..8) digit bytes of a run from digitRun.
inline uint64_t runValue(uint64_t digits, int n) {
  uint64_t v = n == 8 ? digits : digits << (8 * (8 - n));  // leading zeros fill the low bytes
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * 0x000F424000000064ull) +
       (((v >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
  return v;
}

// Reads a run of digits at p into mant; returns false when the number has too many digits for
// the quick path.
inline bool readDigits(const char*& p, const char* end, uint64_t& mant, int& count) {
  for (;;) {
    int n;
    uint64_t chunk;
    if (end - p >= 8) {
      uint64_t bytes;
      std::memcpy(&bytes, p, 8);
      uint64_t digits;
      n = digitRun(bytes, digits);
      if (n == 0) return true;
      chunk = runValue(digits, n);
    } else {
      n = 0;
      chunk = 0;
      while (p + n < end && p[n] >= '0' && p[n] <= '9') {
        chunk = chunk * 10 + static_cast<unsigned>(p[n] - '0');
        ++n;
      }
      if (n == 0) return true;
    }
    count += n;
    if (count > 18) return false;
    static constexpr uint64_t kScale[] = {1,      10,      100,      1000,     10000,
                                          100000, 1000000, 10000000, 100000000};
    mant = mant * kScale[n] + chunk;
    p += n;
    if (n < 8) return true;
  }
}

}  // namespace

size_t parseNumberAtGeneral(const char* begin, const char* end, double& value) {
  const char* p = begin;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  uint64_t mant = 0;
  int digits = 0;
  const char* intStart = p;
  bool quick = readDigits(p, end, mant, digits);
  bool any = p > intStart;
  int fraction = 0;
  if (quick && p < end && *p == '.') {
    const char* fracStart = p + 1;
    const char* q = fracStart;
    quick = readDigits(q, end, mant, digits);
    if (q > fracStart || any) {
      fraction = static_cast<int>(q - fracStart);
      any = true;
      p = q;
    }
  }
  if (!quick || !any) return parseNumberPrefix(std::string_view(begin, end - begin), value);
  int expo = 0;
  if (p < end && (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd')) {
    const char* q = p + 1;
    bool eneg = false;
    if (q < end && (*q == '+' || *q == '-')) {
      eneg = *q == '-';
      ++q;
    }
    if (q < end && *q >= '0' && *q <= '9') {
      int e = 0;
      int n = 0;
      while (q < end && *q >= '0' && *q <= '9') {
        if (++n > 4) return parseNumberPrefix(std::string_view(begin, end - begin), value);
        e = e * 10 + (*q - '0');
        ++q;
      }
      expo = eneg ? -e : e;
      p = q;
    }
  }
  const int scale = expo - fraction;
  if (mant > (uint64_t{1} << 53) || scale < -22 || scale > 22)
    return parseNumberPrefix(std::string_view(begin, end - begin), value);
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double m = static_cast<double>(mant);
  value = scale >= 0 ? m * kPow10[scale] : m / kPow10[-scale];
  if (negative) value = -value;
  return static_cast<size_t>(p - begin);
}

}  // namespace pm::core
