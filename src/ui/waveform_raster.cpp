// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/waveform_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace pm::ui::wave {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

bool writable(QImage::Format f) {
  return f == QImage::Format_RGB32 || f == QImage::Format_ARGB32 ||
         f == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

bool PolylineRaster::draw(QImage& image, std::span<const QPointF> points, QRgb colour, int reach) {
  if (!writable(image.format())) return false;
  const int w = image.width(), h = image.height();
  if (points.empty() || w <= 0 || h <= 0) return true;
  reach = std::clamp(reach, 1, 16);

  // Bin k holds the line over x in [k - 0.5, k + 0.5); column c is drawn from bins
  // c + 1 - reach .. c + reach (centres within reach of it). Bins 1 - reach .. w - 1 + reach
  // are stored from index 0.
  const int shift = reach - 1;
  const int bins = w + 2 * reach - 1;
  lo_.assign(static_cast<size_t>(bins), kInf);
  hi_.assign(static_cast<size_t>(bins), -kInf);
  const auto take = [&](int k, double y0, double y1) {
    if (y0 > y1) std::swap(y0, y1);
    lo_[static_cast<size_t>(k)] = std::min(lo_[static_cast<size_t>(k)], y0);
    hi_[static_cast<size_t>(k)] = std::max(hi_[static_cast<size_t>(k)], y1);
  };
  // The stored index of the bin of x.
  const auto binOf = [shift](double x) { return std::floor(x + 0.5) + shift; };

  const auto segment = [&](QPointF a, QPointF b) {
    if (!(std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x()) &&
          std::isfinite(b.y())))
      return;
    if (b.x() < a.x()) std::swap(a, b);
    const double ka = binOf(a.x()), kb = binOf(b.x());
    if (kb < 0 || ka > bins - 1) return;  // wholly beside the image
    const int first = static_cast<int>(std::max(ka, 0.0));
    const int last = static_cast<int>(std::min(kb, static_cast<double>(bins - 1)));
    const double dx = b.x() - a.x();
    if (dx <= 0) {  // vertical: one bin, the rows between its ends
      take(first, a.y(), b.y());
      return;
    }
    const double slope = (b.y() - a.y()) / dx;
    for (int k = first; k <= last; ++k) {
      const double x0 = std::max(a.x(), k - shift - 0.5);
      const double x1 = std::min(b.x(), k - shift + 0.5);
      take(k, a.y() + (x0 - a.x()) * slope, a.y() + (x1 - a.x()) * slope);
    }
  };
  if (points.size() == 1) segment(points[0], points[0]);
  for (size_t i = 1; i < points.size(); ++i) segment(points[i - 1], points[i]);

  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int c = 0; c < w; ++c) {
    double top = kInf, bottom = -kInf;
    for (int k = c; k < c + 2 * reach; ++k) {  // stored bins of c + 1 - reach .. c + reach
      top = std::min(top, lo_[static_cast<size_t>(k)]);
      bottom = std::max(bottom, hi_[static_cast<size_t>(k)]);
    }
    if (top > bottom) continue;  // nothing in this column
    // Rows whose centres lie within reach of the run: ceil(top - reach - 0.5) ..
    // floor(bottom + reach - 0.5).
    const double r0 = std::max(std::ceil(top - reach - 0.5), 0.0);
    const double r1 = std::min(std::floor(bottom + reach - 0.5), static_cast<double>(h - 1));
    if (r0 > r1) continue;
    uchar* p = bits + static_cast<qsizetype>(r0) * stride + qsizetype{c} * 4;
    for (int r = static_cast<int>(r0); r <= static_cast<int>(r1); ++r, p += stride)
      *reinterpret_cast<QRgb*>(p) = colour;
  }
  return true;
}

}  // namespace pm::ui::wave
