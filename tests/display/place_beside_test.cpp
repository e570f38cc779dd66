// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/place_beside.h"

#include <gtest/gtest.h>

namespace pm::display {
namespace {

TEST(PlaceBeside, BesideTheMainWindowOnItsScreen) {
  const ScreenRect screen{0, 0, 1920, 1040};
  struct Case {
    const char* what;
    ScreenRect main;
    int w, h;
    ScreenRect expected;
  } cases[] = {
      {"right, tops level", {0, 0, 900, 480}, 910, 690, {900, 0, 910, 690}},
      {"left when the right is short", {1000, 100, 900, 480}, 910, 690, {90, 100, 910, 690}},
      {"below when neither side has room", {500, 0, 900, 300}, 910, 690, {500, 300, 910, 690}},
      {"above", {500, 700, 900, 340}, 910, 690, {500, 10, 910, 690}},
      {"kept on the screen vertically", {0, 600, 900, 300}, 910, 690, {900, 350, 910, 690}},
      // No side has the room: the side with the most (the left, 300 pixels), inside the screen.
      {"most room", {300, 300, 1400, 500}, 910, 690, {0, 300, 910, 690}},
  };
  for (const auto& c : cases) {
    const ScreenRect r = placeBeside(c.main, c.w, c.h, screen);
    EXPECT_EQ(r, c.expected) << c.what;
    EXPECT_TRUE(r.inside(screen)) << c.what;
  }
  // The five that fit never cover the main window.
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(placeBeside(cases[i].main, cases[i].w, cases[i].h, screen).intersects(cases[i].main))
        << cases[i].what;
  // A second screen to the right of the first.
  const ScreenRect second{1920, 0, 1280, 1024};
  EXPECT_EQ(placeBeside({1920, 0, 900, 400}, 300, 300, second), (ScreenRect{2820, 0, 300, 300}));
  EXPECT_EQ(placeBeside({0, 0, 100, 100}, 50, 50, ScreenRect{}), (ScreenRect{100, 0, 50, 50}));
}

}  // namespace
}  // namespace pm::display
