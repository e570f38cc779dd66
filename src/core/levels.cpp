// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/cycle_scan_samples.h"
#include "core/number_text.h"
#include "core/run_parts.h"
#include "core/sample_access.h"

namespace pm::core {
namespace {

using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

// Converter codes of a plateau lie within one 8-bit step (256 codes) of its level: a record
// transferred as bytes holds multiples of 256, one transferred as words spreads every level over
// the codes its noise reaches. Levels are therefore looked for as the fullest windows of
// 2 x 256 + 1 codes, and a level is the median code of the samples its window holds (for a
// clean plateau, its code).
constexpr int kLevelReach = 256;
// The second level lies at least a quarter division (8 steps of 256 codes) from the first; a
// smaller signal is looked for at any distance that keeps the two windows apart.
constexpr int kLevelApart = 2048;
constexpr int kBins = 65536;

// Histogram of the codes of one window, kept all zero between uses: only the bins between the
// smallest and the largest code are filled, searched and cleared again, so a record whose codes
// span a few divisions does not pay for the whole code range.
class CodeHistogram {
 public:
  void build(const int16_t* raw, int32_t start, int32_t end) {
    for (int32_t i = start; i <= end; ++i) ++count_[static_cast<uint16_t>(raw[i] + 32768)];
    int lo = 0, hi = kBins - 1;
    while (lo < hi && count_[static_cast<size_t>(lo)] == 0) ++lo;
    while (hi > lo && count_[static_cast<size_t>(hi)] == 0) --hi;
    lo_ = lo;
    hi_ = hi;
    // Window sums for every centre whose window reaches a sample.
    first_ = std::max(lo - kLevelReach, 0);
    last_ = std::min(hi + kLevelReach, kBins - 1);
    uint32_t sum = 0;
    for (int b = first_ - kLevelReach; b <= first_ + kLevelReach; ++b) sum += at(b);
    for (int b = first_; b <= last_; ++b) {
      window_[static_cast<size_t>(b)] = sum;
      sum += at(b + kLevelReach + 1);
      sum -= at(b - kLevelReach);
    }
  }
  void clear() {
    if (hi_ >= lo_) std::fill(count_.begin() + lo_, count_.begin() + hi_ + 1, 0u);
    hi_ = -1;
  }
  // The fullest window whose centre is at least `apart` bins from `from` (lowest on ties);
  // -1 when every such window is empty.
  int fullestWindow(int from, int apart) const {
    int best = -1;
    uint32_t most = 0;
    const auto scan = [&](int a, int b) {
      for (int k = std::max(a, first_); k <= std::min(b, last_); ++k)
        if (window_[static_cast<size_t>(k)] > most) {
          most = window_[static_cast<size_t>(k)];
          best = k;
        }
    };
    if (apart <= 0) {
      scan(first_, last_);
    } else {
      scan(first_, from - apart);
      scan(from + apart, last_);
    }
    return best;
  }
  // The median bin of the samples in the window around bin b (the lower one of an even count).
  int median(int b) const {
    const uint32_t half = (window_[static_cast<size_t>(b)] + 1) / 2;
    uint32_t seen = 0;
    for (int k = std::max(b - kLevelReach, lo_); k <= std::min(b + kLevelReach, hi_); ++k) {
      seen += count_[static_cast<size_t>(k)];
      if (seen >= half && seen > 0) return k;
    }
    return b;
  }
  // The fullest single bin at least `apart` bins from `from` (lowest on ties), or -1.
  int fullestBin(int from, int apart) const {
    int best = -1;
    uint32_t most = 0;
    for (int k = lo_; k <= hi_; ++k)
      if (std::abs(k - from) >= apart && count_[static_cast<size_t>(k)] > most) {
        most = count_[static_cast<size_t>(k)];
        best = k;
      }
    return best;
  }

 private:
  uint32_t at(int b) const { return b < lo_ || b > hi_ ? 0u : count_[static_cast<size_t>(b)]; }

  std::vector<uint32_t> count_ = std::vector<uint32_t>(kBins);
  std::vector<uint32_t> window_ = std::vector<uint32_t>(kBins);
  int lo_ = 0, hi_ = -1, first_ = 0, last_ = -1;
};

// The two levels of a window of codes as {upper code, lower code}. The first level is the median
// of the fullest window; the second that of the fullest window a quarter division away, else of
// the fullest window that does not overlap the first. A signal smaller still has its second
// level in the fullest single code at least 8 codes from the first, and a flat line has it at
// the bottom of the code range.
std::pair<int, int> codePeaks(const int16_t* raw, int32_t start, int32_t end) {
  static thread_local CodeHistogram h;
  h.build(raw, start, end);
  const int p1 = h.median(h.fullestWindow(0, 0));
  int p2 = -1;
  for (int apart : {kLevelApart, 2 * kLevelReach + 1}) {
    const int w = h.fullestWindow(p1, apart);
    if (w >= 0) {
      p2 = h.median(w);
      break;
    }
  }
  if (p2 < 0) p2 = std::max(h.fullestBin(p1, 8), 0);
  h.clear();
  return {std::max(p1, p2) - 32768, std::min(p1, p2) - 32768};
}

// Limits a window to the valid samples; false when nothing is left.
bool validWindow(const Model& m, int32_t& start, int32_t& end) {
  start = std::max(start, int32_t{0});
  end = std::min(end, m.WavePoints - 1);
  return start <= end;
}

float codeToVolts(int code, float voltPerDiv, float offset) {
  return static_cast<float>(code) / 8192.0f * voltPerDiv - offset;
}

}  // namespace

float centerLevel(float lower, float upper, double level) {
  return static_cast<float>(((100.0 - level) * lower + level * upper) / 100.0);
}

void FindLevelsFromCodes(Model& m, int ch, int32_t start, int32_t end, float level) {
  int upper = 0, lower = 0;
  if (validWindow(m, start, end)) std::tie(upper, lower) = codePeaks(m.ChRaw(ch), start, end);
  ChannelResult& r = m.ChResult[ch][0];
  r.TopLevel = codeToVolts(upper, m.setup.VoltPerDiv[ch], m.setup.ChOffset[ch]);
  r.BaseLevel = codeToVolts(lower, m.setup.VoltPerDiv[ch], m.setup.ChOffset[ch]);
  r.CenterLevel = centerLevel(r.BaseLevel, r.TopLevel, level);
}

LevelPair FindGateLevels(const Model& m, int32_t start, int32_t end) {
  int upper = 0, lower = 0;
  if (validWindow(m, start, end)) std::tie(upper, lower) = codePeaks(m.ChRaw(3), start, end);
  return {codeToVolts(upper, m.setup.VoltPerDiv[3], m.setup.ChOffset[3]),
          codeToVolts(lower, m.setup.VoltPerDiv[3], m.setup.ChOffset[3])};
}

namespace {

// Largest magnitude of w[start .. end], 8 lanes at a time (a maximum does not depend on the
// order, so parts of a window give the window's maximum).
float maxMagnitude(const float* w, int32_t start, int32_t end) {
  Floats4 mxa{}, mxb{};
  int32_t i = start;
  for (; i + 8 <= end + 1; i += 8) {
    Ints4 a, b;
    std::memcpy(&a, w + i, sizeof a);
    std::memcpy(&b, w + i + 4, sizeof b);
    const Floats4 fa = reinterpret_cast<Floats4>(a & 0x7FFFFFFF);  // |v|
    const Floats4 fb = reinterpret_cast<Floats4>(b & 0x7FFFFFFF);
    mxa = fa > mxa ? fa : mxa;
    mxb = fb > mxb ? fb : mxb;
  }
  float scale = 0.0f;
  for (int k = 0; k < 4; ++k) scale = std::max(scale, std::max(mxa[k], mxb[k]));
  for (; i <= end; ++i) scale = std::max(scale, std::fabs(w[i]));
  return scale;
}

using VoltBins = std::array<uint32_t, 257>;

// Adds the bins of w[start .. end] to hist. bin = round-half-even(v / scale * 127) + 128.
// |v / scale * 127| <= 127, so adding and subtracting 1.5 * 2^23 rounds to the nearest integer,
// ties to even, in float arithmetic (4 lanes at a time: the same operations in the same order,
// lane by lane). Every sample's bin depends on the sample alone: counts of parts add up to the
// counts of the window.
void addVoltBins(const float* w, int32_t start, int32_t end, float scale, VoltBins& hist) {
  constexpr float kRound = 12582912.0f;
  const Floats4 scale4 = Floats4{} + scale;
  const Floats4 round4 = Floats4{} + kRound;
  std::array<VoltBins, 4> part{};
  int32_t bins[1024];
  for (int32_t b0 = start; b0 <= end; b0 += 1024) {
    const int32_t len = std::min<int32_t>(1024, end - b0 + 1);
    int32_t k = 0;
    for (; k + 4 <= len; k += 4) {
      Floats4 v;
      std::memcpy(&v, w + b0 + k, sizeof v);
      const Floats4 q = v / scale4 * 127.0f;
      const Ints4 b = __builtin_convertvector((q + round4) - round4, Ints4) + 128;
      std::memcpy(bins + k, &b, sizeof b);
    }
    for (; k < len; ++k) {
      const float q = w[b0 + k] / scale * 127.0f;
      bins[k] = static_cast<int32_t>((q + kRound) - kRound) + 128;
    }
    k = 0;
    for (; k + 4 <= len; k += 4) {
      part[0][static_cast<size_t>(bins[k])]++;
      part[1][static_cast<size_t>(bins[k + 1])]++;
      part[2][static_cast<size_t>(bins[k + 2])]++;
      part[3][static_cast<size_t>(bins[k + 3])]++;
    }
    for (; k < len; ++k) part[0][static_cast<size_t>(bins[k])]++;
  }
  for (size_t b = 0; b < 257; ++b) hist[b] += part[0][b] + part[1][b] + part[2][b] + part[3][b];
}

// Windows from this length on are measured in parts on the pool, of at least kVoltPart samples.
constexpr int32_t kVoltParallelFrom = 1'000'000;
constexpr int32_t kVoltPart = 250'000;

}  // namespace

LevelPair FindLevelsFromVolts(const Model& m, int ch, int32_t start, int32_t end) {
  if (!ClampWindow(start, end, kSampleSlots - 2) || !validWindow(m, start, end)) return {};
  const float* w = m.ChWave(ch);
  const int32_t n = end - start + 1;
  const int parts = n < kVoltParallelFrom
                        ? 1
                        : std::clamp(n / kVoltPart, 1, std::max(usableCores(), 1));
  // Part k covers [from(k), from(k + 1) - 1], borders on multiples of 8 samples.
  const auto from = [&](int k) {
    if (k == 0) return start;
    if (k == parts) return end + 1;
    return start + static_cast<int32_t>(static_cast<int64_t>(n) * k / parts / 8 * 8);
  };
  float scale = 0.0f;
  std::vector<float> maxima(static_cast<size_t>(parts), 0.0f);
  std::vector<VoltBins> counts(static_cast<size_t>(parts), VoltBins{});
  if (parts == 1) {
    scale = maxMagnitude(w, start, end);
  } else {
    runParts(parts, [&](int k) { maxima[static_cast<size_t>(k)] = maxMagnitude(w, from(k), from(k + 1) - 1); });
    for (float x : maxima) scale = std::max(scale, x);
  }
  if (!(scale >= 1e-30f)) scale = 1.0f;
  VoltBins hist{};
  if (parts == 1) {
    addVoltBins(w, start, end, scale, hist);
  } else {
    runParts(parts, [&](int k) {
      addVoltBins(w, from(k), from(k + 1) - 1, scale, counts[static_cast<size_t>(k)]);
    });
    for (const VoltBins& c : counts)
      for (size_t b = 0; b < 257; ++b) hist[b] += c[b];
  }
  auto takePeak = [&hist](int previous) {
    int p = -1;
    uint32_t best = 0;
    for (int b = 0; b < 257; ++b)
      if (hist[b] > best) {
        best = hist[b];
        p = b;
      }
    if (p < 0) return previous;  // nothing left: the previous pass's peak again
    hist[p] = 0;
    return p;
  };
  const int p0 = takePeak(128);
  int second = p0;
  int peak = p0;
  for (int pass = 0; pass < 255; ++pass) {
    peak = takePeak(peak);
    if (std::abs(peak - p0) > 16) {
      second = peak;
      break;
    }
  }
  const double s = scale;
  const int hi = std::max(p0, second), lo = std::min(p0, second);
  return {static_cast<float>((hi - 128) * s / 127.0), static_cast<float>((lo - 128) * s / 127.0)};
}

namespace {

// The gate's state machine over channel 4 with band edges low and high around the centre: a
// sample at or below low, then the first above the centre opens the window (at the sample
// before it), then one at or above high, then the first below the centre closes it. Each state
// waits for its sample: the states are four searches in a row, each from the sample after the
// one that ended the state before.
// The first sample i in [from, end] whose analysis sample ends a state (ends(sample) true), or
// end + 1. A short stretch is searched here; a longer search goes on in rounds of parts on the
// pool, each part with a reader of its own (a sample depends on its index alone), and the
// lowest part that found one gives the sample.
template <class Ends>
int32_t firstEnding(const Model& m, int32_t from, int32_t end, const Ends& ends) {
  constexpr int32_t kAlone = 1 << 16;  // searched on this thread first
  constexpr int32_t kPart = 1 << 18;
  const float* w = m.ChWave(3);
  const SmoothedSamples rd(w, m.WavePoints, m.setup.SmoothCount);
  int32_t i = from;
  for (const int32_t stop = std::min<int64_t>(end, static_cast<int64_t>(from) + kAlone - 1);
       i <= stop; ++i)
    if (ends(rd.get(i))) return i;
  const int parts = std::max(usableCores(), 1);
  if (parts == 1) {
    for (; i <= end; ++i)
      if (ends(rd.get(i))) return i;
    return i;
  }
  std::vector<int32_t> found(static_cast<size_t>(parts));
  while (i <= end) {
    const int32_t base = i;
    runParts(parts, [&](int k) {
      const int64_t a = static_cast<int64_t>(base) + static_cast<int64_t>(k) * kPart;
      const int64_t b = std::min<int64_t>(a + kPart - 1, end);
      int32_t hit = INT32_MAX;
      const SmoothedSamples own(w, m.WavePoints, m.setup.SmoothCount);
      for (int64_t j = a; j <= b; ++j)
        if (ends(own.get(static_cast<int32_t>(j)))) {
          hit = static_cast<int32_t>(j);
          break;
        }
      found[static_cast<size_t>(k)] = hit;
    });
    for (int32_t hit : found)
      if (hit != INT32_MAX) return hit;
    const int64_t next = static_cast<int64_t>(base) + static_cast<int64_t>(parts) * kPart;
    if (next > end) return end + 1;
    i = static_cast<int32_t>(next);
  }
  return i;
}

// The gate's state machine over channel 4 with band edges low and high around the centre: a
// sample at or below low, then the first above the centre opens the window (at the sample
// before it), then one at or above high, then the first below the centre closes it. Each state
// waits for its sample: the states are four searches in a row, each from the sample after the
// one that ended the state before.
void walkGate(Model& m, float center, float low, float high, int32_t start, int32_t end) {
  ChannelResult& r = m.window();
  start = std::max(start, int32_t{0});
  end = std::min(end, m.WavePoints - 1);
  const Model& cm = m;
  int32_t i = start;
  const auto seek = [&](auto ends) {  // the first sample from i on that ends the state
    i = i <= end ? firstEnding(cm, i, end, ends) : i;
    return i <= end;
  };
  if (!seek([&](float s) { return s <= low; })) return;
  ++i;
  if (!seek([&](float s) { return s > center; })) return;
  r.WinStart = i - 1;
  ++i;
  if (!seek([&](float s) { return s >= high; })) return;
  ++i;
  if (!seek([&](float s) { return s < center; })) return;
  r.WinEnd = i;
}

}  // namespace

void FindGateWindow(Model& m, float center, float halfWidth, int32_t start, int32_t end) {
  walkGate(m, center, center - halfWidth, center + halfWidth, start, end);
}

void FindGateWindow(Model& m, const LevelPair& gate, float hysteresis, int32_t start,
                    int32_t end) {
  const float c = static_cast<float>((static_cast<double>(gate.upper) + gate.lower) / 2.0);
  const float toUpper = std::max(gate.upper - c, 0.0f);
  const float half = std::clamp((gate.upper - c) * hysteresis / 100.0f, 0.0f, toUpper);
  walkGate(m, c, std::max(c - half, gate.lower), std::min(c + half, gate.upper), start, end);
}

void ApplyMargin(Model& m, float margin) {
  ChannelResult& r = m.window();
  const double cut = roundHalfEven(static_cast<double>(margin) * m.WavePoints / 10.0);
  const double s = static_cast<double>(r.WinStart) + cut;
  const double e = static_cast<double>(r.WinEnd) - cut;
  if (e < m.WavePoints && s >= 0 && s < e) {
    r.AnaStart = static_cast<int32_t>(s);
    r.AnaEnd = static_cast<int32_t>(e);
  } else {
    r.AnaStart = r.WinStart;
    r.AnaEnd = r.WinEnd;
  }
}

bool ClampWindow(int32_t& start, int32_t& end, int32_t lastIndex) {
  if (start < 0) start = 0;
  if (end > lastIndex) end = lastIndex;
  return end >= start;
}

}  // namespace pm::core
