#include "sources/wave_row.h"

#include <cfloat>
#include <cmath>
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
    const bool ok = wideField(q, 0, c1, mant[0], scale[0], sign[0]) &
                    wideField(q, c1 + 1, c2, mant[1], scale[1], sign[1]) &
                    wideField(q, c2 + 1, c3, mant[2], scale[2], sign[2]) &
                    wideField(q, c3 + 1, end, mant[3], scale[3], sign[3]);
    if (!ok) return nullptr;
    four = true;
  } else if (fields == 2) {
    const bool ok = wideField(q, 0, c1, mant[0], scale[0], sign[0]) &
                    wideField(q, c1 + 1, end, mant[1], scale[1], sign[1]);
    if (!ok) return nullptr;
    four = false;
  } else {
    return nullptr;
  }
  v = wideValues(mant, scale, sign);
  return q + l + 1;
}

[[PM_WIDE_TARGET]] PlainRows plainRowsWide(const char* p, const char* e, int32_t maxRows,
                                           float* const out[4], const float* const prev[4],
                                           bool mark) {
  PlainRows r;
  float* const o0 = out[0];
  float* const o1 = out[1];
  float* const o2 = out[2];
  float* const o3 = out[3];
  while (p < e && r.rows < maxRows) {
    alignas(16) float v[4];
    bool four = true;
    __m128 wide;
    const char* next = e - p >= kWideRowBytes ? wideRow(p, wide, four) : nullptr;
    if (next) {
      ++r.lineEnds;
      _mm_store_ps(v, wide);
    } else {
      int count = 0;
      next = parseRowAt(p, e, v, count);
      if (!next) break;
      four = count == 4;
      r.lineEnds += next[-1] == '\n';
    }
    if (four) {
      o0[r.rows] = v[0];
      o1[r.rows] = v[1];
      o2[r.rows] = v[2];
      o3[r.rows] = v[3];
    } else {
      putRow(out, prev, mark, r.rows, v, false);
      ++r.twoValueRows;
    }
    ++r.rows;
    p = next;
  }
  r.next = p;
  return r;
}

bool wideRowsWork() {
  static const bool ok = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
                         __builtin_cpu_supports("popcnt");
  return ok;
}

#endif

}  // namespace

PlainRows parsePlainRows(const char* p, const char* e, int32_t maxRows, float* const out[4],
                         const float* const prev[4], bool markTwoValues) {
  static const float* const kNone[4] = {nullptr, nullptr, nullptr, nullptr};
  if (!prev) prev = kNone;
#ifdef PM_ROW_WIDE
  if (wideRowsWork()) return plainRowsWide(p, e, maxRows, out, prev, markTwoValues);
#endif
  return plainRowsScalar(p, e, maxRows, out, prev, markTwoValues);
}

}  // namespace pm::sources
