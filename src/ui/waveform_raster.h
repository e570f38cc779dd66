// SPDX-License-Identifier: GPL-3.0-or-later
// The rasterizer of a trace: one polyline through the reduced points, 2 pixels wide, written
// straight into a 32-bit image. QPainter's wide-pen polyline strokes and fills the outline of
// the whole line, which for a dense trace (hundreds of full-height strokes on top of each
// other) takes seconds; its cosmetic pen still spends tens of nanoseconds per pixel. A trace
// runs left to right, so the part of it inside one pixel column is connected and covers one
// run of rows: the polyline becomes one run per column, each filled in one pass.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRgb>

#include <span>
#include <vector>

namespace pm::ui::wave {

class PolylineRaster {
 public:
  // Draws the polyline through points (pixel coordinates, x not decreasing from one point to
  // the next) 2 x reach pixels wide in colour into image (Format_RGB32 or Format_ARGB32*; other
  // formats are left untouched and false is returned). A pixel is set when its centre lies
  // within `reach` pixels horizontally and vertically of the line; a single point is a square
  // dot of 2 x reach. Points off the image are clipped; coordinates may be far off it. A picture
  // drawn at a device pixel ratio of 2 takes reach 2, so the trace keeps its width.
  bool draw(QImage& image, std::span<const QPointF> points, QRgb colour, int reach = 1);

 private:
  // Per column bin k (centres x in [k - 0.5, k + 0.5)): the smallest and largest y of the line.
  std::vector<double> lo_, hi_;
};

}  // namespace pm::ui::wave
