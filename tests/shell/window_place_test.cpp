// SPDX-License-Identifier: GPL-3.0-or-later
// Windows restored from the resume file onto the screens there are now.
#include "shell/window_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pm::shell {
namespace {

// Two screens: the primary one, and one to its right. 15 twips to the pixel (96 dpi).
const std::vector<PixelRect> kScreens = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
constexpr double kPx = 1.0 / 15;
constexpr int kWidth = 600, kHeight = 400;

TEST(PlaceOnScreens, PlacesOnAScreenStandAndOthersComeOntoThePrimaryScreen) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double left, top;  // twips
    PixelPoint at;
  } cases[] = {
      {"on the primary screen", 1500, 3000, {100, 200}},
      {"on the second screen", 30000, 150, {2000, 10}},
      {"across both screens", 27000, 0, {1800, 0}},
      {"mostly off the right edge, title bar still there", 47280, 0, {3152, 0}},
      {"too little of the title bar left", 47400, 0, {1320, 0}},
      {"on a monitor that is gone (left of the primary)", -20000, 1500, {0, 100}},
      {"below every screen", 1500, 30000, {100, 640}},
      {"title bar above the screen", 1500, -15, {100, 0}},
      {"3e9 twips", 3e9, 3e9, {1320, 640}},
      {"-50000 twips", -50000, -50000, {0, 0}},
      {"beyond the integer range", 1e30, -1e30, {1320, 0}},
      {"no number", std::nan(""), inf, {0, 640}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PixelPoint p = placeOnScreens(c.left, c.top, kPx, kPx, kWidth, kHeight, kScreens);
    EXPECT_EQ(p.x, c.at.x);
    EXPECT_EQ(p.y, c.at.y);
  }
}

TEST(PlaceOnScreens, WindowLargerThanThePrimaryScreenGoesToItsCorner) {
  const std::vector<PixelRect> small = {{100, 50, 800, 600}};
  EXPECT_EQ(placeOnScreens(-99999, 99999, kPx, kPx, 1000, 700, small), (PixelPoint{100, 50}));
  // A large window whose title bar is on the screen stays where it is.
  EXPECT_EQ(placeOnScreens(3000, 1500, kPx, kPx, 1000, 700, small), (PixelPoint{200, 100}));
}

TEST(PlaceOnScreens, WithoutScreensOnlyNumbersInRangeStand) {
  EXPECT_EQ(placeOnScreens(-1500, 3000, kPx, kPx, kWidth, kHeight, {}), (PixelPoint{-100, 200}));
  EXPECT_EQ(placeOnScreens(1e30, 3000, kPx, kPx, kWidth, kHeight, {}), (PixelPoint{0, 0}));
}

}  // namespace
}  // namespace pm::shell
