// SPDX-License-Identifier: GPL-3.0-or-later
// Analysis settings as the main window's controls hold them (texts and ticks), the signal types,
// and the conversions the analysis applies when it reads them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/encoder_settings.h"
#include "core/model.h"

namespace pm::core {

// List positions of the signal types (channel 4 also has Gate).
enum class SignalType : int {
  Unknown = -1,
  PulseWidthPercent = 0,  // "P.W.(%)"
  Period = 1,
  Duty = 2,
  Ample = 3,
  PulseWidth = 4,  // "P.W."
  Freq = 5,
  Rms = 6,
  Max = 7,
  Min = 8,
  Gate = 9,
};

inline constexpr std::array<std::string_view, 10> kSignalTypeTexts = {
    "P.W.(%)", "Period", "Duty", "Ample", "P.W.", "Freq.", "rms", "Max", "Min", "Gate"};

// List position of a type text in channel ch's list (Gate only for channel index 3); Unknown
// for a text that is not in the list.
SignalType signalTypeFromText(int ch, std::string_view text);
// Result kind filled by a type; -1 for Gate and Unknown.
int resultKind(SignalType t);
bool isPulseWidthType(SignalType t);
// Whether the type's statistics are voltages scaled by the channel's voltage rate.
bool usesVoltRate(SignalType t);

// 32-bit colours 0x00BBGGRR; a negative value names a system colour.
inline constexpr int32_t kColorButtonText = static_cast<int32_t>(0x80000012u);
inline constexpr std::array<int32_t, 4> kDefaultChannelBack = {65535, 16711935, 16776960, 65280};
inline constexpr std::array<int32_t, 4> kDefaultChannelFore = {kColorButtonText, kColorButtonText,
                                                               0, kColorButtonText};

struct ChannelSettings {
  std::string InputSignal = "Period";  // text of ChInputSignal(ch)
  std::string VRate = "1";
  bool DispOff = false;  // DispOffCheck(ch) ticked
  std::string SigName = "Signal Name";
  int32_t BackColor = 0;  // colours of EachChTypeFrame(ch)
  int32_t ForeColor = 0;
};

// Snapshot of the controls an operation reads, with the main window's design values.
struct Settings {
  std::string PLevel = "50";
  std::string Histerisis = "10";
  std::string SmoothingNo = "3";
  std::string MaxCycles = "1000";
  std::string LimitPoints = "0";
  bool OmitRangeEffect = false;
  std::string SampleNo = "Sample";
  std::string SampleIndex = "1";
  std::array<ChannelSettings, kChannels> ch = defaultChannels();
  EncoderSettings Encoder;

  SignalType type(int c) const { return signalTypeFromText(c, ch[c].InputSignal); }
  bool isGate(int c) const { return c == 3 && ch[c].InputSignal == "Gate"; }

  static std::array<ChannelSettings, kChannels> defaultChannels();
};

// "1" when the numeric value of the text is below 1, otherwise the text unchanged.
std::string NormaliseCountText(const std::string& text);
// SmoothCount from the SmoothingNo text: lenient value rounded to an integer.
int32_t smoothCountFromText(std::string_view text);
// MaxCycles as the analysis reads it: strict integer, limited to 500000; nullopt when the text is
// not a number.
std::optional<int32_t> maxCyclesFromText(std::string_view text);

// Frame captions used in "<caption>: not a number." messages.
inline constexpr std::string_view kCaptionLevel = "Level";
inline constexpr std::string_view kCaptionMaxPeriods = "Max Periods";
inline constexpr std::string_view kCaptionMargin = "Margin";
std::string notANumberMessage(std::string_view caption);

}  // namespace pm::core
