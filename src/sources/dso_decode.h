// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of transferred wave blocks into the code and volt scratch tables, and the
// moving-average copy into the channel tables.
//
// Codes are signed 16-bit converter codes, 8192 per division, 0 at the screen centre; byte data
// are scaled by 256 into that range. Volts = code x V/div / 8192 - offset.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pm::sources {

enum class WaveFormat { Byte, Word };

// 16-bit words for the sampling modes "AVERAGE" and "HIGH_RES", bytes otherwise.
WaveFormat formatForSamplingMode(std::string_view samplingMode);
inline size_t wordSize(WaveFormat f) { return f == WaveFormat::Word ? 2 : 1; }

struct ChannelScale {
  float voltPerDiv = 1;
  float offset = 0;
  bool invert = false;
};

// Decodes samples start..end from a block's data (word format: high byte first) into
// raw[start..end] and volt[start..end]. The block must hold (end - start + 1) x word size bytes;
// a shorter block fails with a message naming source, and nothing past its bytes is read.
// Inverting the most negative code gives the largest positive one (32767).
std::string DecodeWave(std::span<const uint8_t> data, WaveFormat format, int32_t start, int32_t end,
                       const ChannelScale& scale, std::string_view source, int16_t* raw,
                       float* volt);

// The code of 0 V: offset x 8192 / V/div rounded (halves to even), held to the 16-bit range.
int16_t zeroVoltCode(const ChannelScale& scale);

// Samples 0..start-1 and end+1..points-1 read 0 V: volts 0 and the code of 0 V.
void FillOutsideRange(int32_t points, int32_t start, int32_t end, const ChannelScale& scale,
                      int16_t* raw, float* volt);

// Moving-average copy of from[first..last] into to[first..last]. For n <= 2 a plain copy;
// otherwise the mean of the 2h + 1 samples around each one, h = (n - 1) / 2 rounded (halves to
// even), where an index below 0 reads from[0] and one above last reads from[last]. Codes are
// summed as integers and rounded to the nearest code; volts are summed in float32 in index
// order, except for windows wider than 129 samples, which use a running sum in double
// precision so that a long window costs no more than a short one. from and to must not overlap.
void SmoothCopy(const int16_t* from, int32_t first, int32_t last, int32_t n, int16_t* to);
void SmoothCopy(const float* from, int32_t first, int32_t last, int32_t n, float* to);

}  // namespace pm::sources
