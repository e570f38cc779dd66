// SPDX-License-Identifier: GPL-3.0-or-later
// Channel colours: 32-bit values laid out as 0x00BBGGRR (red in the low byte), or a system
// colour (0x80000000 + index, a negative value) that is stored unchanged and resolved through
// the window system's palette only when something is drawn with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/settings.h"

namespace pm::display {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// System colour indices (value = 0x80000000 + index) that the program's own defaults use.
enum class SystemColour : int {
  WindowBackground = 5,
  WindowText = 8,
  Highlight = 13,
  HighlightText = 14,
  ButtonFace = 15,
  ButtonText = 18,
};
inline constexpr int kSystemColourCount = 25;  // indices 0 .. 24
using SystemPalette = std::array<Rgb, kSystemColourCount>;

inline constexpr int32_t systemColourValue(SystemColour c) {
  return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(c));
}

// The index of a system colour value; nullopt for an RGB value or an unknown index.
std::optional<int> systemColourIndex(int32_t colour);

// 0x00BBGGRR to its three bytes; nullopt for a system colour or a value with bits above the
// low 24 set (not a colour).
std::optional<Rgb> toRgb(int32_t colour);
int32_t fromRgb(Rgb c);

// A light palette for when the window system gives none: white windows with black text, light
// grey buttons with black text, a blue highlight; the other indices mid grey.
SystemPalette fallbackSystemPalette();

// The colour to draw with: an RGB value as it is, a system colour from the palette; nullopt for
// a value that is neither.
std::optional<Rgb> resolveColour(int32_t colour, const SystemPalette& palette);

// The colour a colour dialog leaves: the chosen one, or the old one when it was cancelled.
inline int32_t PickColor(std::optional<int32_t> chosen, int32_t oldColour) {
  return chosen.value_or(oldColour);
}

// "Color" of channel index (0..3): its back colour becomes the dialog's result. False (nothing
// changed) for an index that is no channel.
bool ColorSet(core::Settings& s, int index, std::optional<int32_t> chosen);

// "Initialize Color Setup": the four back colours to yellow, magenta, cyan and green; the text
// colours stay.
void ColorInit(core::Settings& s);

}  // namespace pm::display
