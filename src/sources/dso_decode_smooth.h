// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding and smoothing of one transferred block in a single pass over cache-sized pieces.
#pragma once

#include <cstdint>
#include <span>

#include "sources/dso_decode.h"

namespace pm::sources {

// Gives raw[0 .. points-1] and volts[0 .. points-1] exactly what DecodeWave of samples
// start..end into the scratch tables, FillOutsideRange and SmoothCopy of both scratch tables
// with smoothCount would give, on up to `threads` threads. Windows of up to 129 samples are
// computed piece by piece from small buffers, so the record crosses memory once; wider windows
// go through the scratch tables (rawScratch, volts scratch) as written. data must hold
// (end - start + 1) x word size bytes, and 0 <= start <= end < points.
void DecodeAndSmooth(std::span<const uint8_t> data, WaveFormat format, int32_t start,
                     int32_t end, const ChannelScale& scale, int32_t points, int32_t smoothCount,
                     int threads, int16_t* rawScratch, float* voltScratch, int16_t* raw,
                     float* volts);

// Whether DecodeAndSmooth with this count works piece by piece in buffers of its own (windows
// of up to 129 samples), leaving the scratch tables alone.
bool SmoothsInParts(int32_t smoothCount);

}  // namespace pm::sources
