// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated encoder signals: quadrature A/B on channels 1 and 2, an index pulse on channel 3
// and a gate pulse on channel 4, rendered per acquisition into 16-bit converter codes (8192 per
// division, 0 at the screen centre).
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

#include "sim_options.h"

namespace pm::sim {

// One record in the two forms a transfer sends, so that a whole-record transfer is a plain
// write of a ready buffer.
struct Record {
  int32_t points = 0;
  double delta = 0;                 // seconds per sample
  double timePerDiv = 0;            // time base the record was taken with
  uint64_t number = 0;              // acquisition number, 0 for the record made at start
  std::array<QByteArray, 4> words;  // 16-bit codes, high byte first
  std::array<QByteArray, 4> bytes;  // 8-bit codes: the code / 256, rounded

  int16_t code(int ch, int32_t i) const {
    const auto* w = reinterpret_cast<const uint8_t*>(words[ch].constData()) + 2 * i;
    return static_cast<int16_t>((w[0] << 8) | w[1]);
  }
};

// Makes the record of acquisition `number`: the same options, seed and number give the same
// record; another number gives other phases, jitter, gate position and noise. Codes of the
// 8-bit sampling modes are multiples of 256. The buffers are reused.
void generateRecord(const SimOptions& options, double timePerDiv, uint64_t number, Record& out);

// The converter code of a voltage on a channel with the given scale, held to 16 bits.
int16_t codeOf(double volts, double voltPerDiv, double offset);

}  // namespace pm::sim
