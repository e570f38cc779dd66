// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings.h"

#include "core/number_text.h"

namespace pm::core {

// Turns the texts and ticks of the settings into values the analysis can compute with. A type text
// becomes its list position by exact match, and that position then selects the result slot and
// unit scaling. Count texts are read leniently, so bad input becomes a number, while the cycle
// limit is read strictly and can be refused.
SignalType signalTypeFromText(int ch, std::string_view text) {
  const int count = ch == 3 ? 10 : 9;
  for (int i = 0; i < count; ++i)
    if (kSignalTypeTexts[static_cast<size_t>(i)] == text) return static_cast<SignalType>(i);
  return SignalType::Unknown;
}

// The three time types share one slot; -1 makes ComputeStatistics skip the value fields.
int resultKind(SignalType t) {
  switch (t) {
    case SignalType::PulseWidthPercent:
    case SignalType::Period:
    case SignalType::PulseWidth: return kTime;
    case SignalType::Duty: return kDuty;
    case SignalType::Ample: return kAmplitude;
    case SignalType::Freq: return kFrequency;
    case SignalType::Rms: return kRms;
    case SignalType::Max: return kMaximum;
    case SignalType::Min: return kMinimum;
    default: return -1;
  }
}

bool isPulseWidthType(SignalType t) {
  return t == SignalType::PulseWidthPercent || t == SignalType::PulseWidth;
}

bool usesVoltRate(SignalType t) {
  return t == SignalType::Ample || t == SignalType::Rms || t == SignalType::Max ||
         t == SignalType::Min;
}

std::array<ChannelSettings, kChannels> Settings::defaultChannels() {
  std::array<ChannelSettings, kChannels> c;
  for (int i = 0; i < kChannels; ++i) {
    c[i].BackColor = kDefaultChannelBack[i];
    c[i].ForeColor = kDefaultChannelFore[i];
  }
  return c;
}

// Text without a leading number reads as 0, so "abc" and "0.6" both give "1", while "2.7" stays.
std::string NormaliseCountText(const std::string& text) {
  return readLenient(text) < 1 ? std::string("1") : text;
}

// Halves go to the even neighbour: "2.5" gives 2, "3.5" gives 4.
int32_t smoothCountFromText(std::string_view text) {
  return toInt32(readLenient(text)).value_or(0);
}

std::optional<int32_t> maxCyclesFromText(std::string_view text) {
  auto v = readStrict(text);
  if (!v) return std::nullopt;
  // Limited before the conversion, since "1e12" does not fit 32 bits and would otherwise be
  // reported as not a number.
  if (*v > kMaxPeriods) return kMaxPeriods;
  auto n = toInt32(*v);
  if (!n) return std::nullopt;  // hugely negative
  return *n;
}

std::string notANumberMessage(std::string_view caption) {
  return std::string(caption) + ": not a number.";
}

}  // namespace pm::core
