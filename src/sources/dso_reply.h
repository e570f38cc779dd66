// SPDX-License-Identifier: GPL-3.0-or-later
// Text replies of the oscilloscope: line-end cutting, numeric replies, the identification.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pm::sources {

// The characters of text before its first CR or LF (all of it when it has none).
std::string CutAtLineEnd(std::string_view text);

// The leading number of a numeric reply as float32 (0 when the reply does not begin with a
// number); an empty reply or a single space reads as fallback instead.
float replyNumber(std::string_view reply, std::string_view fallback = "0");
// True when the reply (or, empty or a single space, its fallback) begins with a number.
bool replyHasNumber(std::string_view reply, std::string_view fallback = "0");

// Model and channel count from the "*IDN?" reply: field 2 is the model text, the channel count
// is the digit at its 7th character ("DS-5354" -> 4, "DS-5352" -> 2).
struct Identity {
  std::string model;
  int16_t channelCount = 0;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};
Identity ParseIdentity(std::string_view reply);

// The digit at character `pos` (1-based) of a model text, -1 when there is none.
int modelDigit(std::string_view model, size_t pos);

// True when the display must be stopped before an acquisition: the 5th character of the model
// is a digit greater than 3.
bool needsDisplayStop(std::string_view model);

// The event status of a "TESR?" reply reports a completed acquisition (bit 0 of its leading
// number, rounded to a 32-bit integer).
bool acquisitionComplete(std::string_view reply);

}  // namespace pm::sources
