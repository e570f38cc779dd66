// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/wave_row.h"

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/number_text.h"
#include "sources/wave_file.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PM_ROW_WIDE 1
#endif

namespace pm::sources {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

}  // namespace

int parseRow(std::string_view line, float v[4]) {
  const size_t n = line.size();
  size_t pos = 0;
  for (int f = 0; f < 4; ++f) {
    if (f == 2) {
      size_t q = pos;
      while (q < n && isSpace(line[q])) ++q;
      if (q == n || line[q] == ',') return 2;
    }
    double d = 0;
    const size_t used = core::parseNumberAt(line.data() + pos, line.data() + n, d);
    if (used == 0 || !(std::fabs(d) <= FLT_MAX)) return 0;
    pos += used;
    while (pos < n && isSpace(line[pos])) ++pos;
    v[f] = static_cast<float>(d);
    if (pos == n) return f == 1 ? 2 : f == 3 ? 4 : 0;  // field f is the last one
    if (line[pos] != ',') return 0;
    if (f == 3) return 4;  // further fields are not read
    ++pos;
  }
  return 4;
}

LenientRow parseLenientRow(std::string_view line) {
  LenientRow row;
  size_t pos = 0;
  for (int f = 0; f < 4; ++f) {
    const size_t comma = pos <= line.size() ? line.find(',', pos) : std::string_view::npos;
    const std::string_view field =
        pos <= line.size() ? line.substr(pos, comma == std::string_view::npos ? std::string_view::npos
                                                                              : comma - pos)
                           : std::string_view();
    if (f == 2) {
      size_t q = 0;
      while (q < field.size() && isSpace(field[q])) ++q;
      if (q == field.size()) {
        row.count = 2;
        return row;
      }
    }
    double d = 0;
    const size_t used = core::parseNumberPrefix(field, d);
    if (used == 0) {
      ++row.notNumbers;
      d = 0;
    } else {
      size_t q = used;
      while (q < field.size() && isSpace(field[q])) ++q;
      if (q < field.size()) ++row.withText;
      if (!(std::fabs(d) <= FLT_MAX)) {
        row.count = 0;
        return row;
      }
    }
    row.v[f] = static_cast<float>(d);
    pos = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
  }
  row.count = 4;
  return row;
}

const char* parseRowAt(const char* p, const char* e, float v[4], int& count) {
  const char* const start = p;
  auto taken = [&](const char* next) -> const char* {  // the exact path refuses long lines
    const size_t length = static_cast<size_t>(next - start) - (next[-1] == '\n' ? 1 : 0);
    return length > kMaxWaveLineBytes ? nullptr : next;
  };
  auto lineEnd = [&](const char* q) -> const char* {  // start of the next line, or null
    if (q == e) return q;
    if (*q == '\n') return q + 1;
    if (*q == '\r' && (q + 1 == e || q[1] == '\n')) return q + 1 == e ? e : q + 2;
    return nullptr;
  };
  auto restOfLine = [&](const char* q) -> const char* {  // fields parseRow ignores
    const void* lf = std::memchr(q, '\n', static_cast<size_t>(e - q));
    const char* le = lf ? static_cast<const char*>(lf) : e;
    if (std::memchr(q, '\r', static_cast<size_t>(le - q)) != nullptr) {
      // only a CR right before the line end is a line end
      if (le == q || le[-1] != '\r' || std::memchr(q, '\r', static_cast<size_t>(le - 1 - q)))
        return nullptr;
    }
    return lf ? le + 1 : e;
  };
  for (int f = 0; f < 4; ++f) {
    if (f == 2) {
      const char* q = p;
      while (q < e && isSpace(*q)) ++q;
      if (const char* next = lineEnd(q)) {
        count = 2;
        return taken(next);
      }
      if (*q == ',') {  // an empty third field: two channels, the rest is not read
        count = 2;
        const char* next = restOfLine(q);
        return next ? taken(next) : nullptr;
      }
    }
    double d = 0;
    const size_t used = core::parseNumberAt(p, e, d);
    if (used == 0 || !(std::fabs(d) <= FLT_MAX)) return nullptr;
    p += used;
    while (p < e && isSpace(*p)) ++p;
    v[f] = static_cast<float>(d);
    const char* next = lineEnd(p);
    if (f == 3 || next) {
      if (f == 0 || f == 2) return nullptr;  // a row of one or three values
      count = f + 1;
      if (!next) {
        if (*p != ',') return nullptr;
        next = restOfLine(p);
        if (!next) return nullptr;
      }
      return taken(next);
    }
    if (*p != ',') return nullptr;
    ++p;
  }
  return nullptr;
}

namespace {

constexpr float kTwoValuesMark = std::numeric_limits<float>::quiet_NaN();

// Stores row k: four values, or two with channels 3 and 4 as parsePlainRows says.
inline void putRow(float* const out[4], const float* const prev[4], bool mark, int32_t k,
                   const float v[4], bool four) {
  out[0][k] = v[0];
  out[1][k] = v[1];
  if (four) {
    out[2][k] = v[2];
    out[3][k] = v[3];
  } else if (mark) {
    out[2][k] = kTwoValuesMark;
  } else {
    if (prev[2]) out[2][k] = prev[2][k];
    if (prev[3]) out[3][k] = prev[3][k];
  }
}

// The loop of parsePlainRows with parseRowAt for every row.
PlainRows plainRowsScalar(const char* p, const char* e, int32_t maxRows, float* const out[4],
                          const float* const prev[4], bool mark) {
  PlainRows r;
  while (p < e && r.rows < maxRows) {
    float v[4];
    int count = 0;
    const char* next = parseRowAt(p, e, v, count);
    if (!next) break;
    putRow(out, prev, mark, r.rows, v, count == 4);
    r.twoValueRows += count == 2;
    r.lineEnds += next[-1] == '\n';
    ++r.rows;
    p = next;
  }
  r.next = p;
  return r;
}

#ifdef PM_ROW_WIDE

// GCC 12's AVX-512 headers leave the unused source of masked operations undefined on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Bytes a row read 32 bytes at a time may look at: the row and its line end within the first
// 64, and 16 bytes from the start of each number.
constexpr ptrdiff_t kWideRowBytes = 96;

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

#define PM_WIDE_TARGET gnu::target("avx2,bmi,bmi2,popcnt")

// The field [q + s, q + t) of a row as one number of the form the fast path of
// core::parseNumberAt reads, with nothing but spaces or tabs after it: at most one space, an
// optional "-", 1 to 15 digits with at most one point among them, an optional exponent
// ("E"/"e"/"D"/"d", an optional sign, 1 to 3 digits) and a power of ten within -22 .. 22. The
// digits are gathered right-aligned with one shuffle and summed in three multiply-adds. Stores
// the digits as an integer, the power of ten and the sign bit of the value; returns false for a
// field of another form (parseRowAt then reads the row).
[[PM_WIDE_TARGET, gnu::always_inline]] inline bool wideField(const char* q, unsigned s,
                                                               unsigned t, uint64_t& mantOut,
                                                               int& scaleOut, uint64_t& signOut) {
  const char* p = q + s;
  p += *p == ' ';
  const bool negative = *p == '-';
  p += negative;
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
  const unsigned digitBits = static_cast<unsigned>(_mm_movemask_epi8(isDigit));
  const unsigned dotBits =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('.'))));
  const unsigned spaceBits =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
  const unsigned len = static_cast<unsigned>(__builtin_ctz(~(digitBits | dotBits)));
  const unsigned dot = dotBits & ((1u << len) - 1);
  const int digits = static_cast<int>(len) - (dot != 0);
  // The bytes after the number up to the field's end: spaces (at most 16 bytes from p).
  const ptrdiff_t fieldEnd = q + t - p;
  if (len >= 16 || (dot & (dot - 1)) != 0 || digits == 0 || fieldEnd > 16) return false;
  const unsigned tail = ((1u << fieldEnd) - 1) & ~((1u << len) - 1);
  int scale = (dot ? __builtin_ctz(dot) : digits) - digits;  // less the fraction digits
  if ((spaceBits & tail) != tail) {
    // An exponent, or a field of another form.
    const char* z = p + len;
    if ((*z | 0x20) != 'e' && (*z | 0x20) != 'd') return false;
    ++z;
    const bool minus = *z == '-';
    z += *z == '-' || *z == '+';
    if (static_cast<unsigned char>(*z - '0') >= 10) return false;
    int ex = 0;
    for (int n = 0; static_cast<unsigned char>(*z - '0') < 10; ++z) {
      if (++n > 3) return false;
      ex = ex * 10 + (*z - '0');
    }
    scale += minus ? -ex : ex;
    if (scale < -22 || scale > 22) return false;
    for (; z < q + t; ++z)
      if (*z != ' ' && *z != '\t') return false;
  }
  // Digit k of the number (0 = first) goes to byte 16 - digits + k; the point is skipped.
  const int whole = dot ? __builtin_ctz(dot) : digits;
  const __m128i k =
      _mm_add_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                   _mm_set1_epi8(static_cast<char>(digits - 16)));
  __m128i src = _mm_sub_epi8(k, _mm_cmpgt_epi8(k, _mm_set1_epi8(static_cast<char>(whole - 1))));
  src = _mm_or_si128(src, _mm_cmpgt_epi8(_mm_setzero_si128(), k));  // before the first: zero
  const __m128i r = _mm_shuffle_epi8(d, src);
  const __m128i pairs = _mm_maddubs_epi16(
      r, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  const __m128i eights = _mm_madd_epi16(_mm_packus_epi32(quads, quads),
                                        _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const uint64_t mant =
      static_cast<uint64_t>(static_cast<uint32_t>(_mm_cvtsi128_si32(eights))) * 100000000u +
      static_cast<uint32_t>(_mm_extract_epi32(eights, 1));
  mantOut = mant;
  scaleOut = scale;
  signOut = static_cast<uint64_t>(negative) << 63;
  return true;
}

// The values of up to four numbers as parseNumberAt computes each: the integer (below 2^52,
// so exact in double) divided by 10^-scale or multiplied by 10^scale, one rounding, the sign
// set; then rounded to float32. Here the four as one: x / 10^max(-scale, 0) * 10^max(scale, 0),
// where one of the two powers is 1 and so exact.
[[PM_WIDE_TARGET, gnu::always_inline]] inline __m128 wideValues(const uint64_t mant[4],
                                                                const int scale[4],
                                                                const uint64_t sign[4]) {
  const __m256i magic = _mm256_set1_epi64x(0x4330000000000000);  // 2^52
  const __m256i bits = _mm256_or_si256(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mant)), magic);
  const __m256d m = _mm256_sub_pd(_mm256_castsi256_pd(bits), _mm256_castsi256_pd(magic));
  auto down = [&](int i) { return kPow10[scale[i] < 0 ? -scale[i] : 0]; };
  auto up = [&](int i) { return kPow10[scale[i] > 0 ? scale[i] : 0]; };
  const __m256d quotient = _mm256_div_pd(m, _mm256_setr_pd(down(0), down(1), down(2), down(3)));
  const __m256d value = _mm256_mul_pd(quotient, _mm256_setr_pd(up(0), up(1), up(2), up(3)));
  const __m256d signed_ = _mm256_xor_pd(
      value, _mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sign))));
  return _mm256_cvtpd_ps(signed_);  // 15 digits and 10^22 stay far inside the float32 range
}

// A row of two or four fields that ends in LF or CR LF within 64 bytes, each field read by
// wideField; null for any other row. The line end and the commas are found first, so the
// fields are read independently of one another. Stores the values in v (two rows: the lanes
// of channels 3 and 4 are 0). Needs kWideRowBytes bytes at q.
[[PM_WIDE_TARGET, gnu::always_inline]] inline const char* wideRow(const char* q, __m128& v,
                                                                  bool& four) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i comma = _mm256_set1_epi8(',');
  const uint64_t lfBits =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf))) |
      static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf))))
          << 32;
  const uint64_t commaAll =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, comma))) |
      static_cast<uint64_t>(
          static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, comma))))
          << 32;
  if (lfBits == 0) return nullptr;
  const unsigned l = static_cast<unsigned>(__builtin_ctzll(lfBits));
  if (l == 0) return nullptr;  // a blank line
  uint64_t commas = commaAll & ((uint64_t{1} << l) - 1);
  const unsigned end = l - (q[l - 1] == '\r');
  const int fields = __builtin_popcountll(commas) + 1;
  alignas(32) uint64_t mant[4] = {0, 0, 0, 0};
  alignas(32) uint64_t sign[4] = {0, 0, 0, 0};
  int scale[4] = {0, 0, 0, 0};
  const unsigned c1 = static_cast<unsigned>(__builtin_ctzll(commas | (uint64_t{1} << 63)));
  if (fields == 4) {
    commas &= commas - 1;
    const unsigned c2 = static_cast<unsigned>(__builtin_ctzll(commas));
    commas &= commas - 1;
    const unsigned c3 = static_cast<unsigned>(__builtin_ctzll(commas));
    // Every field is read (no early exit), so the four run side by side.
    int ok = wideField(q, 0, c1, mant[0], scale[0], sign[0]);
    ok &= static_cast<int>(wideField(q, c1 + 1, c2, mant[1], scale[1], sign[1]));
    ok &= static_cast<int>(wideField(q, c2 + 1, c3, mant[2], scale[2], sign[2]));
    ok &= static_cast<int>(wideField(q, c3 + 1, end, mant[3], scale[3], sign[3]));
    if (!ok) return nullptr;
    four = true;
  } else if (fields == 2) {
    int ok = wideField(q, 0, c1, mant[0], scale[0], sign[0]);
    ok &= static_cast<int>(wideField(q, c1 + 1, end, mant[1], scale[1], sign[1]));
    if (!ok) return nullptr;
    four = false;
  } else {
    return nullptr;
  }
  v = wideValues(mant, scale, sign);
  return q + l + 1;
}

#define PM_WIDE512_TARGET \
  gnu::target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi2,avx2,bmi,bmi2,popcnt")

// Field f of a row read by row512Parts, the bytes [from, to): its digit count checked (fit),
// its fraction digits, its sign bit and where its digits go (lanes).
[[PM_WIDE512_TARGET, gnu::always_inline]] inline void fieldParts(
    int f, unsigned from, unsigned to, uint64_t digit, uint64_t point, uint64_t minus,
    int64_t frac[4], unsigned& negative, uint64_t& lanes, bool& fit) {
  const uint64_t in = _bzhi_u64(~uint64_t{0}, to) & ~_bzhi_u64(~uint64_t{0}, from);
  const uint64_t fd = digit & in;
  const uint64_t fp = point & in;
  const unsigned n = static_cast<unsigned>(_mm_popcnt_u64(fd));
  fit &= n - 1 < 15 && (fp & (fp - 1)) == 0;
  frac[f] = static_cast<int64_t>(_mm_popcnt_u64(fd & ~((fp << 1) - 1)));
  negative |= static_cast<unsigned>((minus >> from) & 1) << f;
  // (For a count outside 1 .. 15 the row is refused by the caller; the shift stays below 64.)
  lanes |= _bzhi_u64(~uint64_t{0}, n) << ((16 * f + 16 - n) & 63);
}

// A row of two or four fields of the most common form, read as one 64-byte vector: each field
// is at most one space or a "-", then 1 to 15 digits with at most one point among them, then
// spaces; the row ends in LF or CR LF within 64 bytes and holds no other byte. Every such row is
// one that wideRow and parseRowAt read too, and the value of each field is theirs (the digits
// as an integer divided by 10^fraction digits, the sign set, rounded to float32). The byte
// classes of the whole row are found in one go and checked with bit arithmetic; the digits of
// all fields are gathered, right-aligned field by field in 16-byte lanes, and summed together.
// Returns null for any other row. Needs kWideRowBytes bytes at q.
// row512 in two halves: the digits of each field as an integer (mant), its fraction digits
// (frac) and the sign bits, field f in bit f (negative); then their values.
[[PM_WIDE512_TARGET, gnu::always_inline]] inline const char* row512Parts(const char* q,
                                                                         __m256i& mant4,
                                                                         int64_t frac[4],
                                                                         unsigned& negative,
                                                                         bool& four) {
  const __m512i x = _mm512_loadu_si512(q);
  const uint64_t lf = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('\n'));
  const unsigned l = static_cast<unsigned>(_tzcnt_u64(lf));  // 64 when none
  if (l - 1 >= 63) return nullptr;  // a blank line, or none within 64 bytes
  const __m512i d = _mm512_sub_epi8(x, _mm512_set1_epi8('0'));
  const unsigned end = l - (q[l - 1] == '\r');
  const uint64_t row = _bzhi_u64(~uint64_t{0}, end);
  const uint64_t digit = _mm512_cmple_epu8_mask(d, _mm512_set1_epi8(9)) & row;
  const uint64_t point = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('.')) & row;
  const uint64_t space = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(' ')) & row;
  const uint64_t minus = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('-')) & row;
  const uint64_t comma = _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8(',')) & row;
  const uint64_t num = digit | point;
  const uint64_t start = (1 | (comma << 1)) & row;   // first byte of each field
  const uint64_t trail = space & ~start;              // spaces after a number
  const uint64_t runs = num & ~(num << 1);            // first byte of each number
  const int fields = static_cast<int>(_mm_popcnt_u64(comma)) + 1;
  const bool form = (row & ~(num | space | minus | comma)) == 0 &&  // no other byte
                    (minus & ~start) == 0 &&                        // a sign leads its field
                    (trail & ~((num | trail) << 1)) == 0 &&         // spaces follow a number
                    (num & (trail << 1)) == 0 &&                    // and end it
                    (runs & ~(start | ((start & (space | minus)) << 1))) == 0 &&
                    static_cast<int>(_mm_popcnt_u64(runs)) == fields &&  // one number a field
                    (fields == 4 || fields == 2);
  if (!form) return nullptr;
  // Per field: its digits, its point, the digits after the point.
  uint64_t lanes = 0;  // where each field's digits go: the top of its 16-byte lane
  frac[2] = frac[3] = 0;
  negative = 0;
  bool fit = true;
  // The fields are independent of one another once the commas are known, so a row of four is
  // read without a loop.
#define PM_FIELD(f, from, to) \
  fieldParts(f, from, to, digit, point, minus, frac, negative, lanes, fit)
  const unsigned c1 = static_cast<unsigned>(_tzcnt_u64(comma));
  if (fields == 4) {
    const uint64_t rest = _blsr_u64(comma);
    const unsigned c2 = static_cast<unsigned>(_tzcnt_u64(rest));
    const unsigned c3 = static_cast<unsigned>(_tzcnt_u64(_blsr_u64(rest)));
    PM_FIELD(0, 0, c1);
    PM_FIELD(1, c1 + 1, c2);
    PM_FIELD(2, c2 + 1, c3);
    PM_FIELD(3, c3 + 1, end);
  } else {
    PM_FIELD(0, 0, c1);
    PM_FIELD(1, c1 + 1, end);
  }
#undef PM_FIELD
  if (!fit) return nullptr;
  const __m512i digits = _mm512_maskz_expand_epi8(lanes, _mm512_maskz_compress_epi8(digit, d));
  const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
  const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
  const __m512i eights =
      _mm512_madd_epi16(_mm512_packus_epi32(quads, quads), _mm512_set1_epi32(0x00012710));
  // Lane f: hi (the first 8 digits) in dword 0, lo in dword 1.
  const __m512i mant = _mm512_add_epi64(_mm512_mul_epu32(eights, _mm512_set1_epi64(100000000)),
                                        _mm512_srli_epi64(eights, 32));
  mant4 = _mm512_castsi512_si256(
      _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 0, 2, 4, 6), mant));
  four = fields == 4;
  return q + l + 1;
}

[[PM_WIDE512_TARGET, gnu::always_inline]] inline const char* row512(const char* q, __m128& v,
                                                                    bool& four) {
  __m256i mant4;
  int64_t frac[4];
  unsigned negative;
  const char* next = row512Parts(q, mant4, frac, negative, four);
  if (!next) return nullptr;
  const __m256d m = _mm256_cvtepi64_pd(mant4);
  const __m256d p10 = _mm256_setr_pd(kPow10[frac[0]], kPow10[frac[1]], kPow10[frac[2]],
                                     kPow10[frac[3]]);
  __m256d value = _mm256_div_pd(m, p10);
  value = _mm256_mask_xor_pd(value, static_cast<__mmask8>(negative), value,
                             _mm256_set1_pd(-0.0));
  v = _mm256_cvtpd_ps(value);
  return next;
}

// parseRowAt, kept out of the loops below so that their registers stay theirs.
[[gnu::noinline]] const char* slowRow(const char* p, const char* e, float v[4], int& count) {
  return parseRowAt(p, e, v, count);
}

// One row at p: by `wide` where it takes it (a whole row of the common form within the
// buffer), by parseRowAt where it does not. Returns the next row's start (null at a row that
// is not plain); `four` says whether it held four values, lineEnds counts its line end.
template <class Wide>
inline const char* oneRow(const Wide& wide, const char* p, const char* e, float v[4], bool& four,
                          int64_t& lineEnds) {
  const char* next = e - p >= kWideRowBytes ? wide(p, v, four) : nullptr;
  if (next) {
    ++lineEnds;
    return next;
  }
  int count = 0;
  next = slowRow(p, e, v, count);
  if (!next) return nullptr;
  four = count == 4;
  lineEnds += next[-1] == '\n';
  return next;
}

// The loop of parsePlainRows over rows read by `wide` where it takes them, by parseRowAt where
// it does not.
template <class Wide>
inline PlainRows plainRowsLoop(const char* p, const char* e,
                                                      int32_t maxRows, float* const out[4],
                                                      const float* const prev[4], bool mark,
                                                      Wide wide) {
  PlainRows r;
  float* const o0 = out[0];
  float* const o1 = out[1];
  float* const o2 = out[2];
  float* const o3 = out[3];
  int64_t lineEnds = 0;
  int32_t rows = 0;
  int32_t twos = 0;
  while (p < e && rows < maxRows) {
    alignas(16) float v[4];
    bool four = true;
    const char* next = oneRow(wide, p, e, v, four, lineEnds);
    if (!next) break;
    if (four) {
      o0[rows] = v[0];
      o1[rows] = v[1];
      o2[rows] = v[2];
      o3[rows] = v[3];
    } else {
      putRow(out, prev, mark, rows, v, false);
      ++twos;
    }
    ++rows;
    p = next;
  }
  r.next = p;
  r.rows = rows;
  r.twoValueRows = twos;
  r.lineEnds = lineEnds;
  return r;
}

struct WideRows {
  [[PM_WIDE_TARGET]] const char* operator()(const char* q, float* v,
                                                                bool& four) const {
    __m128 w;
    const char* next = wideRow(q, w, four);
    if (next) _mm_store_ps(v, w);
    return next;
  }
};

struct Rows512 {
  [[PM_WIDE512_TARGET]] const char* operator()(const char* q, float* v,
                                                                   bool& four) const {
    __m128 w;
    const char* next = row512(q, w, four);
    if (!next) next = wideRow(q, w, four);
    if (next) _mm_store_ps(v, w);
    return next;
  }
};

// flatten: the loop and the row reader are compiled into this function with its instructions.
[[PM_WIDE_TARGET, gnu::flatten]] PlainRows plainRowsWide(const char* p, const char* e, int32_t maxRows,
                                           float* const out[4], const float* const prev[4],
                                           bool mark) {
  return plainRowsLoop(p, e, maxRows, out, prev, mark, WideRows{});
}

// Runs of four-value rows are read in batches of up to 16: first the digits of every row
// (row512Parts), then the values of two rows at a time in one division of 8 lanes, so that no
// row waits for the division of the row before. Any other row goes through Rows512.
[[PM_WIDE512_TARGET, gnu::flatten]] PlainRows plainRows512(const char* p, const char* e,
                                                           int32_t maxRows, float* const out[4],
                                                           const float* const prev[4],
                                                           bool mark) {
  constexpr int kBatch = 16;
  alignas(64) int64_t mant[4 * kBatch];
  alignas(64) int64_t frac[4 * kBatch];
  alignas(64) float value[4 * kBatch] = {};  // read whole, written for the rows of a batch
  const __m512d low = _mm512_loadu_pd(kPow10);
  const __m512d high = _mm512_loadu_pd(kPow10 + 8);
  PlainRows r;
  int32_t rows = 0;
  int64_t lineEnds = 0;
  int32_t twos = 0;
  while (p < e && rows < maxRows) {
    int k = 0;
    uint64_t negative = 0;
    const int batch = static_cast<int>(std::min<int32_t>(kBatch, maxRows - rows));
    while (k < batch && e - p >= kWideRowBytes) {
      __m256i m4;
      unsigned neg;
      bool four;
      const char* next = row512Parts(p, m4, frac + 4 * k, neg, four);
      if (!next || !four) break;
      _mm256_store_si256(reinterpret_cast<__m256i*>(mant + 4 * k), m4);
      negative |= static_cast<uint64_t>(neg) << (4 * k);
      ++k;
      p = next;
    }
    for (int j = 0; j < k; j += 2) {
      const __m512d m = _mm512_cvtepi64_pd(_mm512_load_si512(mant + 4 * j));
      const __m512d p10 = _mm512_permutex2var_pd(low, _mm512_load_si512(frac + 4 * j), high);
      __m512d v = _mm512_div_pd(m, p10);
      v = _mm512_mask_xor_pd(v, static_cast<__mmask8>(negative >> (4 * j)), v,
                             _mm512_set1_pd(-0.0));
      _mm256_store_ps(value + 4 * j, _mm512_cvtpd_ps(v));
    }
    if (k > 0) {
      // The batch's values are row after row; each channel's k values go to its table in one
      // store (lanes past k are not written).
      const __m512 q0 = _mm512_load_ps(value);
      const __m512 q1 = _mm512_load_ps(value + 16);
      const __m512 q2 = _mm512_load_ps(value + 32);
      const __m512 q3 = _mm512_load_ps(value + 48);
      const __mmask16 lanes = static_cast<__mmask16>(_bzhi_u32(0xFFFFu, static_cast<unsigned>(k)));
      for (int c = 0; c < 4; ++c) {
        // Lane j: value 4 j + c of its half (rows 0-7 from q0, q1; rows 8-15 from q2, q3).
        const __m512i at = _mm512_add_epi32(
            _mm512_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28),
            _mm512_set1_epi32(c));
        const __m512 first = _mm512_permutex2var_ps(q0, at, q1);
        const __m512 second = _mm512_permutex2var_ps(q2, at, q3);
        _mm512_mask_storeu_ps(out[c] + rows, lanes,
                              _mm512_mask_blend_ps(static_cast<__mmask16>(0xFF00), first, second));
      }
    }
    rows += k;
    lineEnds += k;
    if (k == batch || p >= e || rows >= maxRows) continue;
    if (k == kBatch) continue;
    // The row at p is not a four-value row of the common form.
    alignas(16) float v[4];
    bool four = true;
    const char* next = oneRow(Rows512{}, p, e, v, four, lineEnds);
    if (!next) break;
    putRow(out, prev, mark, rows, v, four);
    twos += !four;
    ++rows;
    p = next;
  }
  r.next = p;
  r.rows = rows;
  r.twoValueRows = twos;
  r.lineEnds = lineEnds;
  return r;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

}  // namespace

bool rowReaderWorks(RowReader reader) {
  switch (reader) {
    case RowReader::Portable:
      return true;
#ifdef PM_ROW_WIDE
    case RowReader::Avx2: {
      static const bool ok = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
                             __builtin_cpu_supports("popcnt");
      return ok;
    }
    case RowReader::Avx512: {
      static const bool ok =
          rowReaderWorks(RowReader::Avx2) && __builtin_cpu_supports("avx512f") &&
          __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vbmi2");
      return ok;
    }
#endif
    default:
      return false;
  }
}

PlainRows parsePlainRowsWith(RowReader reader, const char* p, const char* e, int32_t maxRows,
                             float* const out[4], const float* const prev[4],
                             bool markTwoValues) {
  static const float* const kNone[4] = {nullptr, nullptr, nullptr, nullptr};
  if (!prev) prev = kNone;
  if (!rowReaderWorks(reader)) reader = RowReader::Portable;
  switch (reader) {
#ifdef PM_ROW_WIDE
    case RowReader::Avx512:
      return plainRows512(p, e, maxRows, out, prev, markTwoValues);
    case RowReader::Avx2:
      return plainRowsWide(p, e, maxRows, out, prev, markTwoValues);
#endif
    default:
      return plainRowsScalar(p, e, maxRows, out, prev, markTwoValues);
  }
}

PlainRows parsePlainRows(const char* p, const char* e, int32_t maxRows, float* const out[4],
                         const float* const prev[4], bool markTwoValues) {
  static const RowReader best = rowReaderWorks(RowReader::Avx512) ? RowReader::Avx512
                                : rowReaderWorks(RowReader::Avx2) ? RowReader::Avx2
                                                                  : RowReader::Portable;
  return parsePlainRowsWith(best, p, e, maxRows, out, prev, markTwoValues);
}

}  // namespace pm::sources
