// SPDX-License-Identifier: GPL-3.0-or-later
// A drawing area of the waveform windows. It keeps its own user coordinates (set by the last
// grid or trace: x in samples, y in display codes) and its picture: everything is drawn into
// a retained image, and a repaint only copies that image, so an uncovered window shows what
// was drawn last. The image has the screen's device pixels (the widget's size times its device
// pixel ratio), so a HiDPI screen shows it sharp rather than pixel-doubled.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <span>
#include <vector>

#include "display/plot_scale.h"
#include "display/trace_reduction.h"
#include "ui/waveform_raster.h"

namespace pm::ui {

class WaveCanvas : public QWidget {
 public:
  WaveCanvas(QWidget* parent, const QString& name, QRect place);

  // DrawGrid: clears the picture to back, sets the coordinates to 0 .. xDivs (left to right)
  // and 0 .. yDivs (bottom to top), draws the solid outline from (0, yDivs) to
  // (xDivs - 0.027, 0.017) and the grid lines x = 1 .. xDivs - 1 and y = 1 .. yDivs - 1.
  void DrawGrid(int xDivs, int yDivs, const QColor& back, const QColor& grid, Qt::PenStyle style);

  // PlotTrace: sets the coordinates to samples start .. end and the scale's codes, and draws
  // the reduced point list of codes over that view as one polyline, 2 pixels wide
  // (wave::PolylineRaster). Only the
  // samples start .. end - 1 that lie in codes are read. False (nothing drawn, coordinates set
  // all the same) when the view has no first sample.
  bool PlotTrace(std::span<const int16_t> codes, int32_t start, int32_t end,
                 const display::CodeScale& scale, const QColor& colour);

  const display::PlotCoords& coords() const { return coords_; }
  // Position of a point in the current user coordinates, in the widget's (logical) pixels.
  QPointF toPixel(double x, double y) const;

  // The retained picture, in device pixels (its devicePixelRatio() says how many per pixel).
  const QImage& picture() const { return image_; }
  // Points of the last trace drawn.
  size_t lastTracePoints() const { return points_.size(); }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  // A fresh picture when the widget's size or device pixel ratio no longer match it.
  void fitPicture();

  QImage image_;
  display::PlotCoords coords_{0, 1, 0, 1};
  std::vector<display::TracePoint> points_;  // reused by every trace
  std::vector<QPointF> pixels_;              // the same points in pixels
  wave::PolylineRaster raster_;
};

}  // namespace pm::ui
