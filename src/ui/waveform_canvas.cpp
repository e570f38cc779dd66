// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/waveform_canvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace pm::ui {

WaveCanvas::WaveCanvas(QWidget* parent, const QString& name, QRect place) : QWidget(parent) {
  setObjectName(name);
  setGeometry(place);
  setAttribute(Qt::WA_OpaquePaintEvent);
  fitPicture();
  image_.fill(Qt::black);
}

void WaveCanvas::fitPicture() {
  const qreal dpr = std::max<qreal>(1.0, devicePixelRatioF());
  const QSize device(static_cast<int>(std::lround(width() * dpr)), static_cast<int>(std::lround(height() * dpr)));
  if (image_.size() == device && image_.devicePixelRatio() == dpr) return;
  image_ = QImage(device.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.setDevicePixelRatio(dpr);
  image_.fill(Qt::black);
}

QPointF WaveCanvas::toPixel(double x, double y) const {
  const QSizeF logical = image_.deviceIndependentSize();
  const display::PixelPoint p = display::toPixel(coords_, logical.width(), logical.height(), x, y);
  return {p.x, p.y};
}

void WaveCanvas::DrawGrid(int xDivs, int yDivs, const QColor& back, const QColor& grid,
                          Qt::PenStyle style) {
  fitPicture();
  image_.fill(back);
  coords_ = {0, static_cast<double>(xDivs), 0, static_cast<double>(yDivs)};
  QPainter p(&image_);
  p.setPen(QPen(grid, 0, Qt::SolidLine));
  p.drawRect(QRectF(toPixel(0, yDivs), toPixel(xDivs - 0.027, 0.017)));
  p.setPen(QPen(grid, 0, style));
  for (int i = 1; i < xDivs; ++i) p.drawLine(toPixel(i, 0), toPixel(i, yDivs));
  for (int j = 1; j < yDivs; ++j) p.drawLine(toPixel(0, j), toPixel(xDivs, j));
  update();
}

bool WaveCanvas::PlotTrace(std::span<const int16_t> codes, int32_t start, int32_t end,
                           const display::CodeScale& scale, const QColor& colour) {
  coords_ = display::traceCoords(start, end, scale);
  if (!display::PlotTracePoints(codes, start, end, points_)) return false;
  // The mapping of display::toPixel, with its factors taken once for the whole list.
  const double spanX = coords_.right - coords_.left;
  const double spanY = coords_.top - coords_.bottom;
  const double sx = spanX != 0 ? image_.width() / spanX : 0;
  const double sy = spanY != 0 ? image_.height() / spanY : 0;
  pixels_.resize(points_.size());
  QPointF* out = pixels_.data();
  for (const display::TracePoint& t : points_)
    *out++ = QPointF((t.x - coords_.left) * sx, (coords_.top - t.y) * sy);
  // Two pixels of the screen's DPI wide: twice as many device pixels at a ratio of 2.
  raster_.draw(image_, pixels_, colour.rgb(),
               std::max(1, static_cast<int>(std::lround(image_.devicePixelRatio()))));
  update();
  return true;
}

void WaveCanvas::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect r = e->rect();
  // The picture at its own device pixel ratio, one device pixel to one (the painter clips to the
  // exposed part): no scaling on the way.
  p.setClipRect(r);
  p.drawImage(QPointF(0, 0), image_);
  // A canvas grown past its picture shows black beside it.
  const QRect own(QPoint(0, 0), image_.deviceIndependentSize().toSize());
  if (!own.contains(r)) {
    for (const QRect& o : QRegion(r).subtracted(QRegion(own))) p.fillRect(o, Qt::black);
  }
}

}  // namespace pm::ui
