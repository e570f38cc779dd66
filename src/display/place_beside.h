// SPDX-License-Identifier: GPL-3.0-or-later
// Where a window opens beside another one on the same screen: the waveform windows beside the
// main window, so that they do not cover its controls.
#pragma once

namespace pm::display {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int right() const { return x + w; }   // one past the last column
  int bottom() const { return y + h; }  // one past the last row
  bool intersects(const ScreenRect& o) const {
    return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
  }
  bool inside(const ScreenRect& o) const {
    return x >= o.x && y >= o.y && right() <= o.right() && bottom() <= o.bottom();
  }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The place of a window of w x h pixels (frame included) next to `main` (frame included)
// within `screen` (the screen's available area): to the right of main, top edges level, when
// it fits there; else to its left; else below it; else above it. When no side has the room,
// the side with the most room, the window kept inside the screen as far as it goes (it then
// covers part of main, as little as the screen allows). A screen without area leaves the window
// to the right of main.
ScreenRect placeBeside(const ScreenRect& main, int w, int h, const ScreenRect& screen);

}  // namespace pm::display
