// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/wave_trans_file.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "sources/wave_file.h"
#include "sources/wave_file_pages.h"

namespace pm::sources {
namespace {

// Screen code of one sample: (offset + volts) / volts-per-division * 32 + 128 in float32,
// rounded halves to even; samples far off the screen saturate at the int16 range.
int16_t screenCode(float volts, float offset, float voltPerDiv) {
  float t = (offset + volts) / voltPerDiv * 32.0f + 128.0f;
  t = t > -32768.0f ? t : -32768.0f;  // also catches NaN
  t = t < 32767.0f ? t : 32767.0f;
  // Adding and removing 1.5 * 2^23 rounds to an integer, halves to even.
  t = (t + 12582912.0f) - 12582912.0f;
  return static_cast<int16_t>(t);
}

// screenCode for 4 samples at a time: the same float operations in the same order, lane by lane.
using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));

void screenCodes(const float* volts, int16_t* codes, int32_t n, float offset, float voltPerDiv) {
  const Floats4 off = Floats4{} + offset;
  const Floats4 div = Floats4{} + voltPerDiv;
  const Floats4 low = Floats4{} - 32768.0f;
  const Floats4 high = Floats4{} + 32767.0f;
  const Floats4 round = Floats4{} + 12582912.0f;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Floats4 v;
    std::memcpy(&v, volts + i, sizeof v);
    Floats4 t = (off + v) / div * 32.0f + 128.0f;
    t = t > low ? t : low;  // also catches NaN
    t = t < high ? t : high;
    t = (t + round) - round;
    const Ints4 k = __builtin_convertvector(t, Ints4);
    for (int j = 0; j < 4; ++j) codes[i + j] = static_cast<int16_t>(k[j]);
  }
  for (; i < n; ++i) codes[i] = screenCode(volts[i], offset, voltPerDiv);
}

// The codes of a channel's volts as the model makes them when first asked for.
void makeScreenCodes(const float* volts, int16_t* codes, int32_t n, float offset,
                     float voltPerDiv) {
  readyForWriting(codes, sizeof(int16_t) * static_cast<size_t>(n));
  screenCodes(volts, codes, n, offset, voltPerDiv);
}

}  // namespace

FileTransResult WaveTransFromFile(core::Model& model, const std::string& path) {
  model.ResetSearchFields();

  core::WaveSetup setup = model.setup;
  float* stage[4];
  const float* current[4];
  for (int c = 0; c < 4; ++c) {
    stage[c] = model.StageWave(c);
    current[c] = std::as_const(model).ChWave(c);  // read only: owed codes stay owed
  }
  std::string reason;
  std::vector<std::string> warnings;
  WaveReadOptions options;
  options.warnings = &warnings;
  if (ReadWaveFile(path, setup, stage, current, reason, options) != 0)
    return {-1, "Failed to read the wave file: " + reason + ".", {}};

  // Without a sample interval every time, period and frequency would be 0 or infinite: a
  // file with no Delta line, read when no earlier wave set gave one, is refused.
  if (!(setup.Delta > 0) || !std::isfinite(setup.Delta))
    return {-1, "Failed to read the wave file: no Delta (second) line with a sample interval above 0.", {}};

  const int coded = setup.ChannelCount == 4 ? 4 : 2;
  for (int c = 0; c < coded; ++c) {
    const float v = setup.VoltPerDiv[c];
    if (!(v > 0) || !std::isfinite(v))
      return {-1,
              "Failed to read the wave file: Ch" + std::to_string(c + 1) +
                  " Volt/div is not above 0.",
              {}};
  }

  // The codes are made from the volts when first asked for (an analysis of a file reads only
  // the volts). Codes still owed from the last wave set are dropped where the new codes cover
  // them; the others are made from their own volts before those are swapped out.
  for (int c = 0; c < coded; ++c)
    if (model.codesOwed(c) <= setup.Points) model.forgiveCodes(c);
  model.setup = std::move(setup);
  model.commitStagedWaves();
  model.WavePoints = model.setup.Points;
  for (int c = 0; c < coded; ++c)
    model.deferCodes(c, makeScreenCodes, model.WavePoints, model.setup.ChOffset[c],
                     model.setup.VoltPerDiv[c]);
  model.setup.RejectRangeSet = false;
  return {0, "Completed all translations.", std::move(warnings)};
}

}  // namespace pm::sources
