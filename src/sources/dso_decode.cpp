// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/number_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pm::sources {
namespace {

int16_t negated(int32_t code) { return static_cast<int16_t>(code == -32768 ? 32767 : -code); }

// Rounded mean of an integer sum over d samples (d odd, so no halves occur): the sum is moved
// to non-negative numbers so the division rounds down, then moved back.
inline int16_t roundedMean(int64_t sum, int64_t d) {
  return static_cast<int16_t>((2 * (sum + 32768 * d) + d) / (2 * d) - 32768);
}

// Sample vectors (GCC/Clang vector extensions, lowered to whatever the target has).
using Codes8 = int16_t __attribute__((vector_size(16)));
using Ints8 = int32_t __attribute__((vector_size(32)));
using Floats8 = float __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));

template <class V, class T>
inline void load(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}

// Three-sample windows of samples lo..hi (1 <= lo, hi below the last sample); the tables do not
// overlap.
//
// Codes: y = s + 3 x 32768 is a non-negative integer below 2^18 and the nearest code to s / 3
// is the nearest integer to y / 3 less 32768. The fraction of y / 3 is 0, 1/3 or 2/3, at least
// 1/6 away from a half, while y x (1/3 in float32) is off by less than 2^-6, so truncating
// y x (1/3) + 1/2 gives it exactly.
#if defined(__x86_64__) || defined(__i386__)
bool hasWideIntegers() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

// The steps below sixteen codes at a time, in 32-byte vectors: the unpacking and the packing
// both work within each 16-byte half, so the codes come out in their order.
[[gnu::target("avx2")]] inline __m256i smooth3Lanes(__m256i ab, __m256i c4) {
  const __m256i y = _mm256_add_epi32(_mm256_madd_epi16(ab, _mm256_set1_epi16(1)),
                                     _mm256_madd_epi16(c4, _mm256_set1_epi32(1 | (24576 << 16))));
  const __m256 q = _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(y), _mm256_set1_ps(1.0f / 3.0f)),
                                 _mm256_set1_ps(0.5f));
  return _mm256_sub_epi32(_mm256_cvttps_epi32(q), _mm256_set1_epi32(32768));
}

[[gnu::target("avx2")]] int32_t smooth3CodesWide(const int16_t* from, int32_t lo, int32_t hi,
                                                 int16_t* to) {
  const __m256i four = _mm256_set1_epi16(4);
  const auto lanes = smooth3Lanes;
  int32_t i = lo;
  for (; i + 15 <= hi; i += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i - 1));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 1));
    const __m256i low = lanes(_mm256_unpacklo_epi16(a, b), _mm256_unpacklo_epi16(c, four));
    const __m256i high = lanes(_mm256_unpackhi_epi16(a, b), _mm256_unpackhi_epi16(c, four));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_packs_epi32(low, high));
  }
  return i;
}
#endif

void smooth3Interior(const int16_t* from, int32_t lo, int32_t hi, int16_t* to) {
  int32_t i = lo;
#if defined(__x86_64__) || defined(__i386__)
  if (hasWideIntegers()) i = smooth3CodesWide(from, lo, hi, to);
#endif
#if defined(__SSE2__)
  // Pairs (a, b) and (c, 4) multiplied by (1, 1) and (1, 24576) and added give a + b and
  // c + 3 x 32768 as 32-bit lanes in one step each.
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i cBias = _mm_set1_epi32(1 | (24576 << 16));
  const __m128i four = _mm_set1_epi16(4);
  const __m128 third = _mm_set1_ps(1.0f / 3.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128i shift = _mm_set1_epi32(32768);
  const auto lanes = [&](__m128i ab, __m128i c4) {
    const __m128i y = _mm_add_epi32(_mm_madd_epi16(ab, ones), _mm_madd_epi16(c4, cBias));
    const __m128 q = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(y), third), half);
    return _mm_sub_epi32(_mm_cvttps_epi32(q), shift);
  };
  for (; i + 7 <= hi; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i - 1));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 1));
    const __m128i low = lanes(_mm_unpacklo_epi16(a, b), _mm_unpacklo_epi16(c, four));
    const __m128i high = lanes(_mm_unpackhi_epi16(a, b), _mm_unpackhi_epi16(c, four));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packs_epi32(low, high));
  }
#else
  for (; i + 7 <= hi; i += 8) {
    Codes8 a, b, c;
    load(a, from + i - 1);
    load(b, from + i);
    load(c, from + i + 1);
    const Ints8 s = __builtin_convertvector(a, Ints8) + __builtin_convertvector(b, Ints8) +
                    __builtin_convertvector(c, Ints8);
    const Floats8 y = __builtin_convertvector(s + 3 * 32768, Floats8);
    const Ints8 q = __builtin_convertvector(y * (1.0f / 3.0f) + 0.5f, Ints8) - 32768;
    const Codes8 out = __builtin_convertvector(q, Codes8);
    std::memcpy(to + i, &out, sizeof out);
  }
#endif
  for (; i <= hi; ++i) {
    const uint32_t y = static_cast<uint32_t>(int32_t{from[i - 1]} + from[i] + from[i + 1] + 98304);
    to[i] = static_cast<int16_t>(static_cast<int32_t>((2 * y + 3) / 6u) - 32768);
  }
}

// The same for volts, summed in index order in float32 and divided, as the scalar form does.
// Eight lanes at a time where the processor has 32-byte vectors (the division, which bounds
// this loop, then does eight quotients per instruction), else four; each lane's operations are
// those of the scalar form, so both ways give the same floats.
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] int32_t smooth3Wide(const float* from, int32_t lo, int32_t hi, float* to) {
  int32_t i = lo;
  for (; i + 7 <= hi; i += 8) {
    Floats8 a, b, c;
    load(a, from + i - 1);
    load(b, from + i);
    load(c, from + i + 1);
    const Floats8 out = (a + b + c) / 3.0f;
    std::memcpy(to + i, &out, sizeof out);
  }
  return i;
}

bool hasWideVectors() {
  static const bool avx = __builtin_cpu_supports("avx");
  return avx;
}
#endif

void smooth3Interior(const float* from, int32_t lo, int32_t hi, float* to) {
  int32_t i = lo;
#if defined(__x86_64__) || defined(__i386__)
  if (hasWideVectors()) i = smooth3Wide(from, lo, hi, to);
#endif
  for (; i + 3 <= hi; i += 4) {
    Floats4 a, b, c;
    load(a, from + i - 1);
    load(b, from + i);
    load(c, from + i + 1);
    const Floats4 out = (a + b + c) / 3.0f;
    std::memcpy(to + i, &out, sizeof out);
  }
  for (; i <= hi; ++i) to[i] = (from[i - 1] + from[i] + from[i + 1]) / 3.0f;
}

// Float windows up to this half-width are summed sample by sample in index order.
constexpr int64_t kOrderedHalfWidth = 64;

// Sum of the window around sample first: indices below 0 read from[0] and above last read
// from[last], counted rather than walked.
template <class Acc, class T>
Acc windowSum(const T* from, int32_t first, int32_t last, int64_t h) {
  const int64_t lo = first - h;
  const int64_t hi = first + h;
  Acc sum = 0;
  if (lo < 0) sum += static_cast<Acc>(-lo) * static_cast<Acc>(from[0]);
  for (int64_t j = std::max<int64_t>(lo, 0); j <= std::min<int64_t>(hi, last); ++j) sum += from[j];
  if (hi > last) sum += static_cast<Acc>(hi - last) * static_cast<Acc>(from[last]);
  return sum;
}

int32_t halfWidth(int32_t n) { return static_cast<int32_t>(core::roundHalfEven((n - 1) / 2.0)); }

// Decoding of one block, eight samples at a time, then one by one. A sample's code is b x 256
// (bytes) or the high-byte-first word w; inverted, the code is negated (the most negative one
// becomes 32767) and the volts are those of -b or -w. Volts = value x scale - offset in float32.
using Words8 = uint16_t __attribute__((vector_size(16)));
using SBytes8 = int8_t __attribute__((vector_size(8)));

inline Codes8 negatedCodes(Codes8 c) {
  // Negated as unsigned lanes, which wrap; the one code that has no negative is replaced.
  const Codes8 minus = reinterpret_cast<Codes8>(-reinterpret_cast<Words8>(c));
  return c == -32768 ? Codes8{} + 32767 : minus;
}

template <bool Invert>
inline void storeSamples(Ints8 value, Codes8 code, float scale, float offset, int16_t* r,
                         float* v) {
  const Ints8 x = Invert ? -value : value;
  const Floats8 volts = __builtin_convertvector(x, Floats8) * scale - offset;
  const Codes8 out = Invert ? negatedCodes(code) : code;
  std::memcpy(r, &out, sizeof out);
  std::memcpy(v, &volts, sizeof volts);
}

// The eight-sample loop of decodeWords compiled for 32-byte vectors (one instruction per
// step instead of two); the same lane operations, so the same codes and floats.
#if defined(__x86_64__) || defined(__i386__)
template <bool Invert>
[[gnu::target("avx2")]] size_t decodeWordsWide(const uint8_t* d, size_t count, float scale,
                                               float offset, int16_t* r, float* v) {
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    Words8 w;
    load(w, d + 2 * k);
    const Codes8 code = reinterpret_cast<Codes8>((w << 8) | (w >> 8));
    const Ints8 value = __builtin_convertvector(code, Ints8);
    const Ints8 x = Invert ? -value : value;
    const Floats8 volts = __builtin_convertvector(x, Floats8) * scale - offset;
    const Codes8 out = Invert ? negatedCodes(code) : code;
    std::memcpy(r + k, &out, sizeof out);
    std::memcpy(v + k, &volts, sizeof volts);
  }
  return k;
}
#endif

template <bool Invert>
void decodeWords(const uint8_t* d, size_t count, float scale, float offset, int16_t* r,
                 float* v) {
  size_t k = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (hasWideIntegers()) k = decodeWordsWide<Invert>(d, count, scale, offset, r, v);
#endif
  for (; k + 8 <= count; k += 8) {
    Words8 w;
    load(w, d + 2 * k);  // host order: the bytes of each word swapped
    const Codes8 code = reinterpret_cast<Codes8>((w << 8) | (w >> 8));
    storeSamples<Invert>(__builtin_convertvector(code, Ints8), code, scale, offset, r + k, v + k);
  }
  for (; k < count; ++k) {
    const int32_t w = static_cast<int16_t>((d[2 * k] << 8) | d[2 * k + 1]);
    r[k] = Invert ? negated(w) : static_cast<int16_t>(w);
    v[k] = static_cast<float>(Invert ? -w : w) * scale - offset;
  }
}

template <bool Invert>
void decodeBytes(const uint8_t* d, size_t count, float scale, float offset, int16_t* r,
                 float* v) {
  size_t k = 0;
  for (; k + 8 <= count; k += 8) {
    SBytes8 b;
    load(b, d + k);
    const Ints8 value = __builtin_convertvector(b, Ints8);
    const Codes8 code = __builtin_convertvector(value * 256, Codes8);
    storeSamples<Invert>(value, code, scale, offset, r + k, v + k);
  }
  for (; k < count; ++k) {
    const int32_t b = static_cast<int8_t>(d[k]);
    r[k] = Invert ? negated(b * 256) : static_cast<int16_t>(b * 256);
    v[k] = static_cast<float>(Invert ? -b : b) * scale - offset;
  }
}

}  // namespace

WaveFormat formatForSamplingMode(std::string_view mode) {
  return mode == "AVERAGE" || mode == "HIGH_RES" ? WaveFormat::Word : WaveFormat::Byte;
}

std::string DecodeWave(std::span<const uint8_t> data, WaveFormat format, int32_t start, int32_t end,
                       const ChannelScale& s, std::string_view source, int16_t* raw, float* volt) {
  if (start < 0 || end < start) return "Bad transfer range for " + std::string(source) + ".";
  const size_t count = static_cast<size_t>(end - start) + 1;
  const size_t need = count * wordSize(format);
  if (data.size() < need) {
    return "The DSO sent " + core::generalText(static_cast<int64_t>(data.size())) + " bytes of " +
           std::string(source) + " where " + core::generalText(static_cast<int64_t>(need)) +
           " were requested.";
  }
  const float offset = s.offset;
  int16_t* r = raw + start;
  float* v = volt + start;
  if (format == WaveFormat::Byte) {
    const float scale = s.voltPerDiv / 32.0f;
    if (s.invert)
      decodeBytes<true>(data.data(), count, scale, offset, r, v);
    else
      decodeBytes<false>(data.data(), count, scale, offset, r, v);
  } else {
    const float scale = s.voltPerDiv / 8192.0f;
    if (s.invert)
      decodeWords<true>(data.data(), count, scale, offset, r, v);
    else
      decodeWords<false>(data.data(), count, scale, offset, r, v);
  }
  return {};
}

int16_t zeroVoltCode(const ChannelScale& s) {
  const double code = static_cast<double>(s.offset) * 8192.0 / s.voltPerDiv;
  if (std::isnan(code)) return 0;
  return static_cast<int16_t>(std::clamp(core::roundHalfEven(code), -32768.0, 32767.0));
}

void FillOutsideRange(int32_t points, int32_t start, int32_t end, const ChannelScale& s,
                      int16_t* raw, float* volt) {
  if (points <= 0) return;  // no samples (and no valid bounds for the clamps below)
  const int16_t zero = zeroVoltCode(s);
  const int32_t before = std::clamp(start, 0, points);
  std::fill(raw, raw + before, zero);
  std::fill(volt, volt + before, 0.0f);
  const int32_t after = std::clamp(end + 1, 0, points);
  std::fill(raw + after, raw + points, zero);
  std::fill(volt + after, volt + points, 0.0f);
}

void SmoothCopy(const int16_t* from, int32_t first, int32_t last, int32_t n, int16_t* to) {
  if (last < first) return;
  if (n <= 2) {
    std::memcpy(to + first, from + first, sizeof(int16_t) * static_cast<size_t>(last - first + 1));
    return;
  }
  const int64_t h = halfWidth(n);
  const int64_t d = 2 * h + 1;
  const auto at = [&](int64_t j) { return from[j < 0 ? 0 : (j > last ? last : j)]; };
  if (h == 1) {
    const int32_t lo = std::max(first, 1);
    const int32_t hi = last - 1;
    smooth3Interior(from, lo, hi, to);
    for (int32_t i : {first, last}) {
      if (i >= lo && i <= hi) continue;
      to[i] = roundedMean(int64_t{at(i - 1)} + at(i) + at(i + 1), 3);
    }
    return;
  }
  // Integer sums are exact in any order: one running window sum. The rounded mean without a
  // division: y = sum + 32768 d is a non-negative integer below 2^48, exact in a double, and
  // as d is odd, y / d + 1/2 lies at least 1/(2d) from an integer, far more than the error of
  // y x (1/d) + 1/2 in double precision (below 2^-34 for any d of an int32 count), so
  // truncating it gives roundedMean exactly.
  const double inverse = 1.0 / static_cast<double>(d);
  const int64_t bias = 32768 * d;
  int64_t sum = windowSum<int64_t>(from, first, last, h);
  for (int64_t i = first; i <= last; ++i) {
    const double y = static_cast<double>(sum + bias);
    to[i] = static_cast<int16_t>(static_cast<int64_t>(y * inverse + 0.5) - 32768);
    sum += at(i + h + 1) - at(i - h);
  }
}

void SmoothCopy(const float* from, int32_t first, int32_t last, int32_t n, float* to) {
  if (last < first) return;
  if (n <= 2) {
    std::memcpy(to + first, from + first, sizeof(float) * static_cast<size_t>(last - first + 1));
    return;
  }
  const int64_t h = halfWidth(n);
  const auto at = [&](int64_t j) { return from[j < 0 ? 0 : (j > last ? last : j)]; };
  if (h > kOrderedHalfWidth) {
    // A running sum in double precision: summing the whole window per sample would take
    // n additions per sample.
    const double d = static_cast<double>(2 * h + 1);
    double sum = windowSum<double>(from, first, last, h);
    for (int64_t i = first; i <= last; ++i) {
      to[i] = static_cast<float>(sum / d);
      sum += static_cast<double>(at(i + h + 1)) - at(i - h);
    }
    return;
  }
  const float d = static_cast<float>(2 * h + 1);
  const int64_t lo = std::max<int64_t>(first, h);
  const int64_t hi = last - h;
  if (h == 1) {
    smooth3Interior(from, static_cast<int32_t>(lo), static_cast<int32_t>(hi), to);
  } else {
    // Four outputs at a time, each lane summing its own window in index order from 0, as
    // the one-by-one loop after it does.
    int64_t i = lo;
    for (; i + 3 <= hi; i += 4) {
      Floats4 sum{};
      for (int64_t j = i - h; j <= i + h; ++j) {
        Floats4 x;
        load(x, from + j);
        sum += x;
      }
      const Floats4 out = sum / d;
      std::memcpy(to + i, &out, sizeof out);
    }
    for (; i <= hi; ++i) {
      float sum = 0;
      for (int64_t j = i - h; j <= i + h; ++j) sum += from[j];
      to[i] = sum / d;
    }
  }
  // Samples near either end, whose window reads clamped indices.
  for (int64_t i = first; i <= last; ++i) {
    if (i >= lo && i <= hi) {
      i = hi;
      continue;
    }
    float sum = 0;
    for (int64_t j = i - h; j <= i + h; ++j) sum += at(j);
    to[i] = sum / d;
  }
}

}  // namespace pm::sources
