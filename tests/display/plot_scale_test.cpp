// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/plot_scale.h"

#include <gtest/gtest.h>

#include "core/model.h"
#include "core/settings.h"
#include "display/wave_view.h"

namespace pm::display {
namespace {

// The source names match exactly, case included; other text gives no source.
TEST(PlotScale, SourceDecidesTheVerticalRange) {
  EXPECT_EQ(waveSourceOf("DSO"), WaveSource::Instrument);
  EXPECT_EQ(waveSourceOf("FILE"), WaveSource::WaveFile);
  EXPECT_FALSE(waveSourceOf(""));
  EXPECT_FALSE(waveSourceOf("file"));

  const CodeScale dso = codeScaleFor(WaveSource::Instrument);
  EXPECT_EQ(dso.bottom, -32768);
  EXPECT_EQ(dso.top, 32767);
  // The plot is eight divisions high: 65536 / 8 = 8192 codes each for the instrument and 256 / 8 =
  // 32 for a file, so four divisions from the file's centre reach 0 and 256.
  EXPECT_EQ(codeAtDivisions(dso, 1), 8192);
  const CodeScale file = codeScaleFor(WaveSource::WaveFile);
  EXPECT_EQ(file.bottom, 0);
  EXPECT_EQ(file.top, 256);
  EXPECT_EQ(codeAtDivisions(file, -4), 0);
  EXPECT_EQ(codeAtDivisions(file, 4), 256);
}

TEST(PlotScale, UserCoordinatesToPixels) {
  // A plot of 1000 x 800 pixels over samples 0 .. 10000.
  const PlotCoords file = traceCoords(0, 10000, codeScaleFor(WaveSource::WaveFile));
  // Pixel y grows downwards while codes grow upwards, so the top code lands on y = 0 and the
  // bottom code on y = 800.
  EXPECT_EQ(toPixel(file, 1000, 800, 5000, 128).x, 500);
  EXPECT_EQ(toPixel(file, 1000, 800, 5000, 128).y, 400);
  EXPECT_EQ(toPixel(file, 1000, 800, 0, 256).y, 0);
  EXPECT_EQ(toPixel(file, 1000, 800, 10000, 0).x, 1000);
  EXPECT_EQ(toPixel(file, 1000, 800, 10000, 0).y, 800);
  EXPECT_EQ(toPixel(file, 1000, 800, 0, 160).y, 300);  // one division above the centre

  // The view starts at sample 4500, so x counts from there: 5000 is half way along and lands on
  // 500.
  const PlotCoords dso = traceCoords(4500, 5500, codeScaleFor(WaveSource::Instrument));
  EXPECT_EQ(toPixel(dso, 1000, 800, 4500, 32767).y, 0);
  EXPECT_EQ(toPixel(dso, 1000, 800, 5500, -32768).y, 800);
  // The top is 32767, not 32768, so code 0 lies slightly off the middle: 800 x 32767 / 65535 =
  // 399.994.
  EXPECT_NEAR(toPixel(dso, 1000, 800, 5000, 0).y, 400, 0.01);
  EXPECT_NEAR(toPixel(dso, 1000, 800, 5000, 8192).y, 300, 0.01);
  EXPECT_EQ(toPixel(dso, 1000, 800, 5000, 0).x, 500);

  // A scale with no extent would divide by zero; both coordinates come out as 0 instead.
  const PlotCoords flat{7, 7, 3, 3};
  EXPECT_EQ(toPixel(flat, 1000, 800, 9, 9).x, 0);
  EXPECT_EQ(toPixel(flat, 1000, 800, 9, 9).y, 0);
}

// A channel is drawn when three things hold: its index is below ChannelCount, its ChDisplay entry
// is "ON", and its DispOff is not set.
TEST(WaveView, DrawnChannels) {
  core::WaveSetup s;
  core::Settings settings;
  s.ChannelCount = 4;
  // The fifth entry is "ON" although there are four channels, so index 4 can be refused by the
  // count alone.
  s.ChDisplay = {"ON", "ON", "OFF", "on", "ON"};
  settings.ch[1].DispOff = true;
  EXPECT_TRUE(channelDrawn(s, settings, 0));
  EXPECT_FALSE(channelDrawn(s, settings, 1));  // ticked "OFF"
  EXPECT_FALSE(channelDrawn(s, settings, 2));  // off on the instrument
  EXPECT_FALSE(channelDrawn(s, settings, 3));  // only "ON" counts
  EXPECT_FALSE(channelDrawn(s, settings, 4));
  // With every display entry "ON" and the tick removed, the count is what decides between channels
  // 1 and 2.
  s.ChannelCount = 2;
  s.ChDisplay = {"ON", "ON", "ON", "ON", "ON"};
  settings.ch[1].DispOff = false;
  EXPECT_TRUE(channelDrawn(s, settings, 1));
  EXPECT_FALSE(channelDrawn(s, settings, 2));  // not a channel of a 2-channel instrument
}

}  // namespace
}  // namespace pm::display
