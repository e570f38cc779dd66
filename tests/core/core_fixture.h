// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers that build small wave sets for the core tests.
#pragma once

#include <memory>
#include <vector>

#include "core/model.h"
#include "core/settings.h"

namespace pm::core::testing {

// One model for the whole test binary: the tables are large, and every test loads its own wave
// set over whatever the previous one left (which is exactly what the program does).
inline Model& sharedModel() {
  static auto* m = new Model();
  return *m;
}

// Loads volts into channel ch and sets the record length; setup fields get file-like defaults.
inline void loadVolts(Model& m, int ch, const std::vector<float>& v, float delta = 1e-6f) {
  for (size_t i = 0; i < v.size(); ++i) m.ChWave(ch)[i] = v[i];
  m.WavePoints = static_cast<int32_t>(v.size());
  m.setup.Points = m.WavePoints;
  m.setup.Delta = delta;
  m.setup.ChannelCount = 4;
  for (int c = 0; c < 4; ++c) {
    m.setup.ChDisplay[c] = "ON";
    m.setup.VoltPerDiv[c] = 1.0f;
    m.setup.ChOffset[c] = 0.0f;
  }
}

// A square wave: `lowLen` samples at lo, then `highLen` at hi, repeated to `total` samples.
inline std::vector<float> square(int lowLen, int highLen, int total, float lo = 0, float hi = 5) {
  std::vector<float> v(static_cast<size_t>(total));
  for (int i = 0; i < total; ++i) v[i] = (i % (lowLen + highLen)) < lowLen ? lo : hi;
  return v;
}

// Sets the kind-0 levels of channel ch directly (for scan tests that bypass level finding).
inline void setLevels(Model& m, int ch, float top, float base, float level = 50) {
  auto& r = m.ChResult[ch][0];
  r.TopLevel = top;
  r.BaseLevel = base;
  r.CenterLevel = static_cast<float>(((100.0 - level) * base + level * top) / 100.0);
}

}  // namespace pm::core::testing
