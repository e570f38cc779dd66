// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder settings of the main window's "Encoder" frame: which channels carry A, B and the
// index pulse Z, the expected pulses per index, and the limits of the phase and the state widths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pm::core {

// The text of a channel list entry that means "not used".
inline constexpr const char* kEncoderChannelOff = "—";

struct EncoderSettings {
  int A = 0;  // channel indexes 0..3; -1: "—"
  int B = 1;
  int Z = 2;
  std::string PPR;  // expected A cycles per index pulse; empty: not checked
  std::string PhaseLow = "80";  // degrees
  std::string PhaseHigh = "100";
  std::string StateLow = "20";  // percent of the A period
  std::string StateHigh = "30";

  // A and B are two different channels.
  bool enabled() const { return A >= 0 && A < 4 && B >= 0 && B < 4 && A != B; }
  // Z is a channel other than A and B.
  bool indexSet() const { return Z >= 0 && Z < 4 && Z != A && Z != B; }

  bool operator==(const EncoderSettings&) const = default;
};

struct LimitPair {
  double low = 0;
  double high = 0;
};

// The settings' texts as numbers. A limit pair or PPR whose text does not do is left out and
// `problem` says why (the first such text).
struct EncoderLimits {
  std::optional<LimitPair> phase;
  std::optional<LimitPair> state;
  std::optional<int32_t> ppr;
  std::string problem;
};
EncoderLimits encoderLimits(const EncoderSettings& s);

// Checks of single texts, shared with the command line; an empty result means the text does.
std::string limitPairProblem(const std::string& what, const std::string& low,
                             const std::string& high);
std::string pprProblem(const std::string& text);

}  // namespace pm::core
