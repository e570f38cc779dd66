// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/channel_colours.h"

#include <gtest/gtest.h>

#include <random>

namespace pm::display {
namespace {

// Red is bits 0 to 7, green 8 to 15, blue 16 to 23: 65535 is 0x00FFFF, so red and green are full
// and blue is 0.
TEST(ChannelColours, LayoutIsRedInTheLowByte) {
  struct Case {
    int32_t value;
    Rgb rgb;
  } cases[] = {{65535, {255, 255, 0}},     {16711935, {255, 0, 255}}, {16776960, {0, 255, 255}},
               {65280, {0, 255, 0}},       {0, {0, 0, 0}},            {0x00FFFFFF, {255, 255, 255}},
               {0x00123456, {0x56, 0x34, 0x12}}};
  for (const auto& c : cases) {
    EXPECT_EQ(toRgb(c.value), c.rgb) << c.value;
    EXPECT_EQ(fromRgb(c.rgb), c.value) << c.value;
  }
  std::mt19937 rng(1);
  for (int k = 0; k < 1000; ++k) {
    // The mask clears the top byte, so toRgb() returns a value and can be dereferenced below.
    const auto v = static_cast<int32_t>(rng() & 0x00FFFFFF);
    EXPECT_EQ(fromRgb(*toRgb(v)), v);
  }
  EXPECT_FALSE(toRgb(0x01000000));  // not a colour
  EXPECT_FALSE(toRgb(core::kColorButtonText));
}

TEST(ChannelColours, SystemColoursResolveThroughThePalette) {
  EXPECT_EQ(systemColourIndex(core::kColorButtonText), 18);
  EXPECT_EQ(systemColourValue(SystemColour::ButtonText), core::kColorButtonText);
  EXPECT_FALSE(systemColourIndex(65535));
  // The top bit alone does not make a system colour: an index of 64 is refused, and so is -1 with
  // all its bits set.
  EXPECT_FALSE(systemColourIndex(static_cast<int32_t>(0x80000040u)));
  EXPECT_FALSE(systemColourIndex(-1));

  SystemPalette palette = fallbackSystemPalette();
  // Differs from the fallback's black for this entry, so the result shows that the palette passed
  // in is the one read.
  palette[18] = {1, 2, 3};
  EXPECT_EQ(resolveColour(core::kColorButtonText, palette), (Rgb{1, 2, 3}));
  // A plain colour is decoded directly, without the palette.
  EXPECT_EQ(resolveColour(65535, palette), (Rgb{255, 255, 0}));
  EXPECT_FALSE(resolveColour(-1, palette));
  EXPECT_FALSE(resolveColour(0x7F000000, palette));
  EXPECT_EQ(fallbackSystemPalette()[static_cast<int>(SystemColour::ButtonText)], (Rgb{0, 0, 0}));
}

TEST(ChannelColours, ColorSetAndInitialize) {
  core::Settings s;
  EXPECT_TRUE(ColorSet(s, 1, 0x000000FF));
  EXPECT_EQ(s.ch[1].BackColor, 0x000000FF);
  // A cancelled choice still returns true; false reports a channel index outside 0 .. 3, as in the
  // checks with 4 and -1.
  EXPECT_TRUE(ColorSet(s, 1, std::nullopt));  // cancelled: unchanged
  EXPECT_EQ(s.ch[1].BackColor, 0x000000FF);
  EXPECT_TRUE(ColorSet(s, 0, 0));  // black is allowed, though invisible on the plot
  EXPECT_EQ(s.ch[0].BackColor, 0);
  EXPECT_FALSE(ColorSet(s, 4, 1));
  EXPECT_FALSE(ColorSet(s, -1, 1));

  // A text colour changed through the resume file survives the reset.
  s.ch[2].ForeColor = 0x00ABCDEF;
  // Channels 0, 1 and 3 now all hold a background other than their default, so the checks below
  // show that ColorInit() really writes them.
  s.ch[3].BackColor = core::kColorButtonText;
  ColorInit(s);
  EXPECT_EQ(s.ch[0].BackColor, 65535);
  EXPECT_EQ(s.ch[1].BackColor, 16711935);
  EXPECT_EQ(s.ch[2].BackColor, 16776960);
  EXPECT_EQ(s.ch[3].BackColor, 65280);
  EXPECT_EQ(s.ch[2].ForeColor, 0x00ABCDEF);
  EXPECT_EQ(s.ch[0].ForeColor, core::kColorButtonText);
}

}  // namespace
}  // namespace pm::display
