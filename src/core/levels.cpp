#include "core/levels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/number_text.h"
#include "core/sample_access.h"

namespace pm::core {
namespace {

// The two code peaks: the fullest bin, and the fullest bin at least 8 codes away from it (bin 0
// when there is none); ties go to the lowest bin. Returns {upper code, lower code}.
std::pair<int, int> codePeaks(const int16_t* raw, int32_t start, int32_t end) {
  static thread_local std::vector<uint32_t> hist(65536);
  std::fill(hist.begin(), hist.end(), 0u);
  for (int32_t i = start; i <= end; ++i) ++hist[static_cast<uint16_t>(raw[i] + 32768)];
  int p1 = 0;
  uint32_t best = 0;
  for (int b = 0; b < 65536; ++b)
    if (hist[b] > best) {
      best = hist[b];
      p1 = b;
    }
  int p2 = 0;
  best = 0;
  for (int b = 0; b < 65536; ++b)
    if (std::abs(b - p1) >= 8 && hist[b] > best) {
      best = hist[b];
      p2 = b;
    }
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

LevelPair FindLevelsFromVolts(const Model& m, int ch, int32_t start, int32_t end) {
  if (!ClampWindow(start, end, kSampleSlots - 2) || !validWindow(m, start, end)) return {};
  const float* w = m.ChWave(ch);
  // Largest magnitude, with independent accumulators so the loop runs at full width.
  float mx[8] = {};
  int32_t i = start;
  for (; i + 8 <= end + 1; i += 8)
    for (int k = 0; k < 8; ++k) mx[k] = std::max(mx[k], std::fabs(w[i + k]));
  float scale = 0.0f;
  for (float v : mx) scale = std::max(scale, v);
  for (; i <= end; ++i) scale = std::max(scale, std::fabs(w[i]));
  if (!(scale >= 1e-30f)) scale = 1.0f;
  // bin = round-half-even(v / scale * 127) + 128. |v / scale * 127| <= 127, so adding and
  // subtracting 1.5 * 2^23 rounds to the nearest integer, ties to even, in float arithmetic.
  constexpr float kRound = 12582912.0f;
  std::array<std::array<uint32_t, 257>, 4> part{};
  int32_t bins[1024];
  for (int32_t b0 = start; b0 <= end; b0 += 1024) {
    const int32_t len = std::min<int32_t>(1024, end - b0 + 1);
    for (int32_t k = 0; k < len; ++k) {
      const float q = w[b0 + k] / scale * 127.0f;
      bins[k] = static_cast<int32_t>((q + kRound) - kRound) + 128;
    }
    int32_t k = 0;
    for (; k + 4 <= len; k += 4) {
      part[0][static_cast<size_t>(bins[k])]++;
      part[1][static_cast<size_t>(bins[k + 1])]++;
      part[2][static_cast<size_t>(bins[k + 2])]++;
      part[3][static_cast<size_t>(bins[k + 3])]++;
    }
    for (; k < len; ++k) part[0][static_cast<size_t>(bins[k])]++;
  }
  std::array<uint32_t, 257> hist{};
  for (size_t b = 0; b < 257; ++b) hist[b] = part[0][b] + part[1][b] + part[2][b] + part[3][b];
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

void FindGateWindow(Model& m, float center, float halfWidth, int32_t start, int32_t end) {
  SampleReader rd(m.ChWave(3), m.WavePoints, m.setup.SmoothCount);
  ChannelResult& r = m.window();
  const float low = center - halfWidth, high = center + halfWidth;
  int state = 0;
  start = std::max(start, int32_t{0});
  end = std::min(end, m.WavePoints - 1);
  for (int32_t i = start; i <= end; ++i) {
    const float s = rd.get(i);
    switch (state) {
      case 0:
        if (s < low) state = 1;
        break;
      case 1:
        if (s > center) {
          r.WinStart = i - 1;
          state = 2;
        }
        break;
      case 2:
        if (s > high) state = 3;
        break;
      case 3:
        if (s < center) {
          r.WinEnd = i;
          return;
        }
        break;
    }
  }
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
