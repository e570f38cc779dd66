// SPDX-License-Identifier: GPL-3.0-or-later
// Where a window restored from the resume file goes: the screens of the machine it runs on may
// not be those it was closed on (a monitor that is gone), and the file may hold any number.
#pragma once

#include <vector>

namespace pm::shell {

// A rectangle in pixels of the virtual desktop.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct PixelPoint {
  int x = 0, y = 0;
  bool operator==(const PixelPoint&) const = default;
};

// The strip along a window's top edge that must lie on a screen for the window to be taken by
// its title bar.
inline constexpr int kGrabbableHeight = 24;
inline constexpr int kGrabbableWidth = 48;

// The top-left corner, in pixels, for a window of width × height whose place the file gives as
// left, top (twips; pxPerTwip converts them). The place stands when the window's top edge lies on
// one of the screens (their usable areas; the primary screen first) with at least
// kGrabbableWidth × kGrabbableHeight of it there. Otherwise — and for a place that is no number
// or beyond the integer range — the window is moved onto the primary screen, by the shortest way
// that brings it wholly on (its top-left corner to the screen's when it is larger). Without any
// screen the place stands when it is in the integer range, else it becomes 0, 0.
PixelPoint placeOnScreens(double left, double top, double pxPerTwipX, double pxPerTwipY,
                          int width, int height, const std::vector<PixelRect>& screens);

}  // namespace pm::shell
