// SPDX-License-Identifier: GPL-3.0-or-later
// The file branch of WaveTrans on a full model: the wave set is replaced whole or not at all.
//
// - Status 0 or -1 with a status text.
// - On -1 the setup record, WavePoints, the volt tables and the code tables are as they were
//   (the samples an input of this size could reach are compared against a copy).
// - On 0 WavePoints = Points, 1 .. the table size, RejectRangeSet is false, every code of a
//   coded channel is the screen code of its volts, and the search fields are reset.
#include <cmath>
#include <memory>
#include <vector>

#include "core/model.h"
#include "fuzz_support.h"
#include "sources/wave_trans_file.h"

namespace {

using pm::core::Model;
using pm::fuzz::sameBits;

// The wave set a failed read must leave: a setup, a sample count and patterned tables.
void fillModel(Model& m, int32_t n) {
  m.setup = pm::fuzz::sentinelSetup();
  m.setup.ChannelCount = 4;
  m.setup.Points = n;
  m.WavePoints = n;
  for (int c = 0; c < 4; ++c)
    for (int32_t i = 0; i < n; ++i) {
      m.ChWave(c)[i] = static_cast<float>(c) + 0.001f * static_cast<float>(i);
      m.ChRaw(c)[i] = static_cast<int16_t>(c * 100 + i % 97);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pm::fuzz::MemoryFile file;
  static std::unique_ptr<Model> model = std::make_unique<Model>();
  // A data row takes at least two bytes ("1\n" is no row, "1,1\n" is), so no read of this input
  // reaches past sample size / 2.
  const int32_t reach = static_cast<int32_t>(size / 2 + 16);
  Model& m = *model;
  fillModel(m, reach);
  const pm::core::WaveSetup setupBefore = m.setup;

  file.set(data, size);
  const pm::sources::FileTransResult r = pm::sources::WaveTransFromFile(m, file.path());

  PM_CHECK(r.status == 0 || r.status == -1);
  PM_CHECK(!r.statusText.empty());
  for (int c = 0; c < 4; ++c)
    for (int k = 0; k < 2; ++k) {
      PM_CHECK(m.ChResult[c][k].SearchMark == pm::core::kSearchUnset);
      PM_CHECK(m.ChResult[c][k].SearchPos == pm::core::kSearchUnset);
    }

  if (r.status != 0) {
    PM_CHECK(pm::fuzz::sameSetup(m.setup, setupBefore));
    PM_CHECK(m.WavePoints == reach);
    for (int c = 0; c < 4; ++c)
      for (int32_t i = 0; i < reach; ++i) {
        PM_CHECK(sameBits(m.ChWave(c)[i], static_cast<float>(c) + 0.001f * static_cast<float>(i)));
        PM_CHECK(m.ChRaw(c)[i] == static_cast<int16_t>(c * 100 + i % 97));
      }
    return 0;
  }

  PM_CHECK(r.statusText == "Completed all translations.");
  PM_CHECK(m.WavePoints == m.setup.Points);
  PM_CHECK(m.WavePoints >= 1 && m.WavePoints <= reach);
  PM_CHECK(!m.setup.RejectRangeSet);
  const int coded = m.setup.ChannelCount == 4 ? 4 : 2;
  for (int c = 0; c < coded; ++c) {
    const float vdiv = m.setup.VoltPerDiv[c];
    PM_CHECK(vdiv > 0 && std::isfinite(vdiv));
    for (int32_t i = 0; i < m.WavePoints; ++i) {
      const float t = (m.setup.ChOffset[c] + m.ChWave(c)[i]) / vdiv * 32.0f + 128.0f;
      const double expected =
          std::isnan(t) ? -32768.0 : std::fmin(32767.0, std::fmax(-32768.0, std::nearbyint(t)));
      PM_CHECK_MSG(m.ChRaw(c)[i] == static_cast<int16_t>(expected),
                   "channel " + std::to_string(c) + " sample " + std::to_string(i));
    }
  }
  return 0;
}
