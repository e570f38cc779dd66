// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/place_beside.h"

#include <algorithm>

namespace pm::display {
namespace {

// Keeps [pos, pos + len) inside [lo, hi) as far as it goes (the start wins when it is longer).
int keepInside(int pos, int len, int lo, int hi) {
  pos = std::min(pos, hi - len);
  return std::max(pos, lo);
}

}  // namespace

ScreenRect placeBeside(const ScreenRect& main, int w, int h, const ScreenRect& screen) {
  const ScreenRect right{main.right(), main.y, w, h};
  if (screen.w <= 0 || screen.h <= 0) return right;
  const int y = keepInside(main.y, h, screen.y, screen.bottom());
  const int x = keepInside(main.x, w, screen.x, screen.right());
  const ScreenRect candidates[4] = {
      {main.right(), y, w, h},   // right
      {main.x - w, y, w, h},     // left
      {x, main.bottom(), w, h},  // below
      {x, main.y - h, w, h},     // above
  };
  for (const ScreenRect& c : candidates)
    if (c.inside(screen)) return c;
  // The side with the most room, clamped into the screen.
  const int room[4] = {screen.right() - main.right(), main.x - screen.x,
                       screen.bottom() - main.bottom(), main.y - screen.y};
  const int side = static_cast<int>(std::max_element(room, room + 4) - room);
  ScreenRect r = candidates[side];
  r.x = keepInside(r.x, w, screen.x, screen.right());
  r.y = keepInside(r.y, h, screen.y, screen.bottom());
  return r;
}

}  // namespace pm::display
