// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/limit_check.h"

#include <cmath>
#include <limits>
#include <optional>

#include "core/number_text.h"

namespace pm::results {
namespace {

// A double as float32; magnitudes beyond the float32 range become infinite, so that they
// compare as out of every finite limit.
float toFloat32(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace

LimitCheckOutcome CheckLimits(int ch, int k, core::Model& m, const core::Settings& s) {
  LimitCheckOutcome out;
  if (ch < 0 || ch >= core::kChannels || (k != core::kAmplitude && k != core::kDuty)) {
    out.ok = false;
    return out;
  }
  core::ChannelResult& r = m.ChResult[ch][k];
  r.NgCount = 0;
  int32_t n = r.CycleCount;
  if (n <= 0) return out;
  if (n > core::kCycleSlots) n = core::kCycleSlots;

  double vrate = 0;
  if (k == core::kAmplitude) {
    const std::optional<double> rate = core::readStrict(s.ch[ch].VRate);
    if (!rate) {
      out.ok = false;
      out.status = core::notANumberMessage(kCaptionVRate);
      return out;
    }
    vrate = *rate;
  }

  const float lower = r.LowerLimit;
  const float upper = r.UpperLimit;
  int32_t marks = 0;
  for (int32_t i = 0; i < n; ++i) {
    const core::CycleRecord& c = m.CycleData(ch, i);
    const float v = k == core::kAmplitude ? toFloat32(c.Ample * 1000.0 * vrate) : toFloat32(c.Duty);
    // Within limits passes; a value that compares with neither limit (NaN) does not.
    if (v >= lower && v <= upper) continue;
    core::CycleMarkEntry& e = m.CycleMark(ch, marks);
    (k == core::kAmplitude ? e.Mark0 : e.Mark1) = c.MidEdge;
    ++marks;
    if (r.NgCount == kMaxNgCount) {
      out.capped = true;
      out.status = kNgCountCapped;
      break;
    }
    ++r.NgCount;
  }
  return out;
}

}  // namespace pm::results
