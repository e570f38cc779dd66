// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_decode_smooth.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/number_text.h"
#include "core/run_parts.h"

namespace pm::sources {
namespace {

// Samples of output per piece: with its window margins a piece's four buffers (about 24 KiB)
// stay in the first-level cache, which measured a quarter faster than pieces of 16384.
constexpr int32_t kPiece = 2048;
// Widest half-window that is summed sample by sample (SmoothCopy's running sums start where
// a call starts, so only these windows give the same result piece by piece).
constexpr int32_t kMaxPieceHalfWidth = 64;

struct Job {
  std::span<const uint8_t> data;
  WaveFormat format;
  int32_t start, end;
  ChannelScale scale;
  int32_t points, count, h;
  int16_t zero;
  int16_t* raw;
  float* volts;
};

// Samples lo..hi as the scratch tables would hold them, into codes[0..] and volts[0..].
void decodeSpan(const Job& j, int32_t lo, int32_t hi, int16_t* codes, float* v) {
  const int32_t s0 = std::max(lo, j.start), s1 = std::min(hi, j.end);
  if (s0 > s1) {
    std::fill(codes, codes + (hi - lo + 1), j.zero);
    std::fill(v, v + (hi - lo + 1), 0.0f);
    return;
  }
  std::fill(codes, codes + (s0 - lo), j.zero);
  std::fill(v, v + (s0 - lo), 0.0f);
  std::fill(codes + (s1 - lo + 1), codes + (hi - lo + 1), j.zero);
  std::fill(v + (s1 - lo + 1), v + (hi - lo + 1), 0.0f);
  const size_t ws = wordSize(j.format);
  DecodeWave(j.data.subspan(static_cast<size_t>(s0 - j.start) * ws,
                            static_cast<size_t>(s1 - s0 + 1) * ws),
             j.format, s0 - lo, s1 - lo, j.scale, "", codes, v);
}

// Outputs first..last, piece by piece. A piece's outputs past its end b are wrong (their
// windows are clamped at hi); inside the range they land where the next piece writes again
// afterwards, so only the range's last piece goes through a buffer to keep them out of the
// range that another thread writes.
void run(const Job& j, int32_t first, int32_t last) {
  const size_t room = static_cast<size_t>(kPiece + 2 * j.h + 1);
  std::vector<int16_t> codes(room), smoothCodes(room);
  std::vector<float> v(room), smoothVolts(room);
  for (int32_t a = first; a <= last; a += kPiece) {
    const int32_t b = std::min(a + kPiece - 1, last);
    const int32_t lo = std::max(a - j.h, 0);
    const int32_t hi = std::min(b + j.h, j.points - 1);
    decodeSpan(j, lo, hi, codes.data(), v.data());
    // Counted from lo: no window of a..b reaches below lo, and the clamp above hi is the
    // record's own when hi is its last sample.
    if (b < last || hi == b) {
      SmoothCopy(codes.data(), a - lo, hi - lo, j.count, j.raw + lo);
      SmoothCopy(v.data(), a - lo, hi - lo, j.count, j.volts + lo);
      continue;
    }
    SmoothCopy(codes.data(), a - lo, hi - lo, j.count, smoothCodes.data());
    SmoothCopy(v.data(), a - lo, hi - lo, j.count, smoothVolts.data());
    const size_t n = static_cast<size_t>(b - a + 1);
    std::memcpy(j.raw + a, smoothCodes.data() + (a - lo), n * sizeof(int16_t));
    std::memcpy(j.volts + a, smoothVolts.data() + (a - lo), n * sizeof(float));
  }
}

}  // namespace

bool SmoothsInParts(int32_t smoothCount) {
  const int32_t h = smoothCount <= 2
                        ? 0
                        : static_cast<int32_t>(core::roundHalfEven((smoothCount - 1) / 2.0));
  return h <= kMaxPieceHalfWidth;
}

void DecodeAndSmooth(std::span<const uint8_t> data, WaveFormat format, int32_t start,
                     int32_t end, const ChannelScale& scale, int32_t points, int32_t smoothCount,
                     int threads, int16_t* rawScratch, float* voltScratch, int16_t* raw,
                     float* volts) {
  if (points <= 0 || start < 0 || end < start || end >= points) return;
  const int32_t h = smoothCount <= 2
                        ? 0
                        : static_cast<int32_t>(core::roundHalfEven((smoothCount - 1) / 2.0));
  if (h > kMaxPieceHalfWidth) {
    DecodeWave(data, format, start, end, scale, "", rawScratch, voltScratch);
    FillOutsideRange(points, start, end, scale, rawScratch, voltScratch);
    SmoothCopy(rawScratch, 0, points - 1, smoothCount, raw);
    SmoothCopy(voltScratch, 0, points - 1, smoothCount, volts);
    return;
  }
  const Job j{data, format, start, end, scale, points, smoothCount, h, zeroVoltCode(scale),
              raw, volts};
  // Whole pieces per thread; short records stay on the calling thread.
  const int32_t pieces = (points + kPiece - 1) / kPiece;
  const int32_t t = std::clamp(std::min(threads, pieces / 4), 1, 16);
  const auto bound = [&](int32_t k) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{pieces} * k / t * kPiece, points));
  };
  core::runParts(t, [&](int k) { run(j, bound(k), bound(k + 1) - 1); });
}

}  // namespace pm::sources
