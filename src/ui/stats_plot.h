// SPDX-License-Identifier: GPL-3.0-or-later
// A plot area of the statistics window, drawn with QPainter straight onto the widget (so it is
// sharp at every device pixel ratio): black background like the waveform windows, dotted grid
// at round ticks, tick labels in the result grid's prefixed form, axis titles. Dragging a
// rectangle asks to zoom to it, a double-click to reset the zoom, a click without dragging and
// the mouse moving over the plot are passed on for the readout and the picks.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "display/axis_ticks.h"

namespace pm::ui {

namespace stats {
// Colours of the plots.
inline const QColor kBack{0, 0, 0};
inline const QColor kGrid{80, 80, 80};
inline const QColor kText{220, 220, 220};
inline const QColor kNg{255, 0, 0};  // the NG colour of the result grid
inline const QColor kMean{255, 255, 255};
inline const QColor kSigma{150, 150, 150};
}  // namespace stats

struct PlotAxis {
  display::AxisRange range;
  QString title;
  std::string unit;       // of the tick labels ("s", "V", "" for counts)
  bool integral = false;  // counts and numbers: steps of at least 1
};

class StatsPlot : public QWidget {
 public:
  StatsPlot(QWidget* parent, const QString& name, const QString& accessibleName);

  void setAxes(const PlotAxis& x, const PlotAxis& y);
  const PlotAxis& xAxis() const { return x_; }
  const PlotAxis& yAxis() const { return y_; }
  // A text shown in the middle of an empty plot (why there is nothing to draw).
  void setMessage(const QString& text);
  const QString& message() const { return message_; }

  // The plot area inside the widget (pixels) and the mapping of data to it.
  QRectF plotRect() const;
  QPointF toPixel(double x, double y) const;
  QPointF toData(const QPointF& px) const;

  std::function<void(const display::AxisRange& x, const display::AxisRange& y)> zoomed;
  std::function<void()> resetZoom;
  std::function<void(const QPointF& px)> hovered;
  std::function<void(const QPointF& px)> clicked;
  std::function<void()> mouseLeft;  // the mouse left the plot

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  // The content over the grid, clipped to the plot area.
  virtual void drawContent(QPainter& p) = 0;
  // A vertical or horizontal line across the plot at a data value, with a short label.
  void vLine(QPainter& p, double x, const QColor& c, Qt::PenStyle style, const QString& label,
             int slot = 0) const;
  void hLine(QPainter& p, double y, const QColor& c, Qt::PenStyle style, const QString& label) const;

 private:
  void drawAxes(QPainter& p) const;

  PlotAxis x_, y_;
  QString message_;
  std::optional<QPointF> pressAt_;
  QPointF dragTo_;
  bool dragging_ = false;
};

}  // namespace pm::ui
