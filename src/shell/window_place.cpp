// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/window_place.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pm::shell {
namespace {

bool inIntRange(double v) {
  return std::isfinite(v) && v >= std::numeric_limits<int>::min() &&
         v <= std::numeric_limits<int>::max();
}

// The top edge of the window lies on the screen with a grabbable part of the window.
bool grabbableOn(const PixelRect& s, double x, double y, int width, int height) {
  const double rows = std::min(kGrabbableHeight, std::max(height, 1));
  const double cols = std::min(kGrabbableWidth, std::max(width, 1));
  const double overlap = std::min(x + width, static_cast<double>(s.x) + s.width) - std::max(x, static_cast<double>(s.x));
  return y >= s.y && y + rows <= static_cast<double>(s.y) + s.height && overlap >= cols;
}

// The coordinate that brings [v, v + size) into [from, from + room), moving it the least.
int clampInto(double v, int size, int from, int room) {
  const double last = static_cast<double>(from) + room - size;
  if (last <= from) return from;
  return static_cast<int>(std::clamp(v, static_cast<double>(from), last));
}

}  // namespace

PixelPoint placeOnScreens(double left, double top, double pxPerTwipX, double pxPerTwipY,
                          int width, int height, const std::vector<PixelRect>& screens) {
  const double x = std::round(left * pxPerTwipX);
  const double y = std::round(top * pxPerTwipY);
  const bool numbers = inIntRange(x) && inIntRange(y);
  if (screens.empty()) {
    if (!numbers) return {};
    return {static_cast<int>(x), static_cast<int>(y)};
  }
  if (numbers)
    for (const PixelRect& s : screens)
      if (grabbableOn(s, x, y, width, height)) return {static_cast<int>(x), static_cast<int>(y)};
  const PixelRect& primary = screens.front();
  return {clampInto(std::isnan(x) ? primary.x : x, width, primary.x, primary.width),
          clampInto(std::isnan(y) ? primary.y : y, height, primary.y, primary.height)};
}

}  // namespace pm::shell
