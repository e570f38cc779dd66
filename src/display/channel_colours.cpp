// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/channel_colours.h"

namespace pm::display {

// Splits 32-bit colour values by sign: negative ones index the system palette, the others unpack
// into bytes with red lowest. resolveColour tries the palette first and then toRgb, which refuses
// negative values, so an unknown system index ends as nullopt. The channel functions change
// BackColor in the settings passed in and nothing else.
std::optional<int> systemColourIndex(int32_t colour) {
  if (colour >= 0) return std::nullopt;
  // Clearing the top bit leaves the index: 0x8000000F gives 15.
  const uint32_t index = static_cast<uint32_t>(colour) & 0x7FFFFFFFu;
  if (index >= static_cast<uint32_t>(kSystemColourCount)) return std::nullopt;
  return static_cast<int>(index);
}

std::optional<Rgb> toRgb(int32_t colour) {
  if (colour < 0 || colour > 0x00FFFFFF) return std::nullopt;
  const auto u = static_cast<uint32_t>(colour);
  return Rgb{static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>((u >> 8) & 0xFF),
             static_cast<uint8_t>((u >> 16) & 0xFF)};
}

// The inverse of toRgb: {0, 120, 215} packs to 0x00D77800. The top byte stays 0, so the result is
// never negative.
int32_t fromRgb(Rgb c) {
  return static_cast<int32_t>(uint32_t{c.r} | (uint32_t{c.g} << 8) | (uint32_t{c.b} << 16));
}

SystemPalette fallbackSystemPalette() {
  SystemPalette p;
  p.fill(Rgb{128, 128, 128});
  p[static_cast<int>(SystemColour::WindowBackground)] = {255, 255, 255};
  p[static_cast<int>(SystemColour::WindowText)] = {0, 0, 0};
  p[static_cast<int>(SystemColour::Highlight)] = {0, 120, 215};
  p[static_cast<int>(SystemColour::HighlightText)] = {255, 255, 255};
  p[static_cast<int>(SystemColour::ButtonFace)] = {240, 240, 240};
  p[static_cast<int>(SystemColour::ButtonText)] = {0, 0, 0};
  return p;
}

std::optional<Rgb> resolveColour(int32_t colour, const SystemPalette& palette) {
  if (const auto index = systemColourIndex(colour)) return palette[static_cast<size_t>(*index)];
  return toRgb(colour);
}

bool ColorSet(core::Settings& s, int index, std::optional<int32_t> chosen) {
  if (index < 0 || index >= core::kChannels) return false;
  // A cancelled dialog writes the old colour back and still returns true.
  s.ch[index].BackColor = PickColor(chosen, s.ch[index].BackColor);
  return true;
}

void ColorInit(core::Settings& s) {
  for (int i = 0; i < core::kChannels; ++i) s.ch[i].BackColor = core::kDefaultChannelBack[i];
}

}  // namespace pm::display
