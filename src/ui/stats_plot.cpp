// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/stats_plot.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/number_text.h"
#include "results/value_format.h"

namespace pm::ui {
namespace {

// Draws what the statistics plots share (background, grid, ticks, titles, drag rectangle) and
// turns mouse input into callbacks. Painting and hit testing use the same mapping, toPixel and its
// inverse toData, built from plotRect and the ranges last given to setAxes, so a pixel means the
// same in both. paintEvent draws the axes first and then hands a clipped painter to the subclass's
// drawContent. A press is remembered in pressAt_, movement decides whether it becomes a drag, and
// the release ends it as a zoom or a click. Each callback is tested before it is called, so it may
// stay unset.
constexpr double kDragPixels = 4;  // a press that moves less is a click

QString qstr(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

StatsPlot::StatsPlot(QWidget* parent, const QString& name, const QString& accessibleName)
    : QWidget(parent) {
  setObjectName(name);
  setAccessibleName(accessibleName);
  // Without tracking, Qt sends move events only while a button is held, and hovered would not fire
  // on plain movement.
  setMouseTracking(true);
  // Tells Qt not to clear the widget before painting, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(240, 120);
  setFocusPolicy(Qt::ClickFocus);
}

void StatsPlot::setAxes(const PlotAxis& x, const PlotAxis& y) {
  x_ = x;
  y_ = y;
  update();
}

void StatsPlot::setMessage(const QString& text) {
  if (message_ == text) return;
  message_ = text;
  update();
}

// The margins follow the font: a wide sample label plus the turned title on the left, two text
// lines below. Width and height are kept at 1 or more, which lets toData divide by them even in a
// tiny widget.
QRectF StatsPlot::plotRect() const {
  const QFontMetrics fm(font());
  const double l = fm.horizontalAdvance(QStringLiteral("-1000.5m Hz")) + fm.height() + 8;
  const double b = 2 * fm.height() + 8;
  const double t = fm.height() / 2.0 + 4;
  const double r = 12;
  return QRectF(l, t, std::max(1.0, width() - l - r), std::max(1.0, height() - t - b));
}

QPointF StatsPlot::toPixel(double x, double y) const {
  const QRectF r = plotRect();
  // An empty or reversed range gets scale 0, so its values land on the left or bottom edge instead
  // of dividing by zero.
  const double sx = x_.range.hi > x_.range.lo ? r.width() / (x_.range.hi - x_.range.lo) : 0;
  const double sy = y_.range.hi > y_.range.lo ? r.height() / (y_.range.hi - y_.range.lo) : 0;
  // Pixel y grows downwards, so data y is subtracted from the bottom edge.
  return {r.left() + (x - x_.range.lo) * sx, r.bottom() - (y - y_.range.lo) * sy};
}

QPointF StatsPlot::toData(const QPointF& px) const {
  const QRectF r = plotRect();
  const double x = x_.range.lo + (px.x() - r.left()) / r.width() * (x_.range.hi - x_.range.lo);
  const double y = y_.range.lo + (r.bottom() - px.y()) / r.height() * (y_.range.hi - y_.range.lo);
  return {x, y};
}

void StatsPlot::drawAxes(QPainter& p) const {
  const QRectF r = plotRect();
  const QFontMetrics fm(font());
  p.setPen(QPen(stats::kText, 1));
  p.drawRect(r);
  const auto axisTicks = [&](const PlotAxis& a, int target) {
    // Integral axes pass 1 as the smallest step, so that a short count range does not get
    // fractional ticks.
    const double step = display::tickStep(a.range, target, a.integral ? 1 : 0);
    const std::vector<double> t = display::ticks(a.range, step);
    if (!a.integral) return std::make_pair(t, results::axisLabels(t, step, a.unit));
    // Counts and numbers are whole: plain integers, no prefix.
    std::vector<std::string> labels;
    for (const double v : t) labels.push_back(core::generalText(static_cast<int64_t>(std::llround(v))));
    return std::make_pair(t, labels);
  };
  // The number of ticks aimed at follows the room for labels: with 600 px of plot and a 68 px
  // sample label, 600 / (68 + 12) gives 7. At least 2 are asked for.
  const int xTarget = std::max(2, static_cast<int>(r.width() / (fm.horizontalAdvance(QStringLiteral("-1000.5m Hz")) + 12)));
  const int yTarget = std::max(2, static_cast<int>(r.height() / (2.5 * fm.height())));
  const auto [xt, xl] = axisTicks(x_, xTarget);
  const auto [yt, yl] = axisTicks(y_, yTarget);
  for (size_t i = 0; i < xt.size(); ++i) {
    const double px = toPixel(xt[i], 0).x();
    p.setPen(QPen(stats::kGrid, 1, Qt::DotLine));
    p.drawLine(QPointF(px, r.top()), QPointF(px, r.bottom()));
    p.setPen(QPen(stats::kText, 1));
    p.drawLine(QPointF(px, r.bottom()), QPointF(px, r.bottom() + 3));
    const QString label = qstr(xl[i]);
    const double w = fm.horizontalAdvance(label);
    // Centred under its tick, but pushed inwards at the ends so the label is not cut off at the
    // widget's edge.
    p.drawText(QPointF(std::clamp(px - w / 2, 0.0, width() - w), r.bottom() + 4 + fm.ascent()), label);
  }
  for (size_t i = 0; i < yt.size(); ++i) {
    const double py = toPixel(0, yt[i]).y();
    p.setPen(QPen(stats::kGrid, 1, Qt::DotLine));
    p.drawLine(QPointF(r.left(), py), QPointF(r.right(), py));
    p.setPen(QPen(stats::kText, 1));
    p.drawLine(QPointF(r.left() - 3, py), QPointF(r.left(), py));
    const QString label = qstr(yl[i]);
    p.drawText(QPointF(r.left() - 5 - fm.horizontalAdvance(label), py + fm.ascent() / 2.0 - 1), label);
  }
  // Axis titles: below the x labels, and turned up beside the y labels.
  p.setPen(stats::kText);
  p.drawText(QRectF(r.left(), r.bottom() + 4 + fm.height(), r.width(), fm.height() + 2),
             Qt::AlignHCenter | Qt::AlignTop, x_.title);
  p.save();
  // After the turn by -90 degrees local x runs up the widget, so a rectangle as long as the plot
  // is high, centred on the origin, centres the title beside the y axis.
  p.translate(2, r.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-r.height() / 2, 0, r.height(), fm.height() + 2), Qt::AlignHCenter | Qt::AlignTop,
             y_.title);
  p.restore();
}

void StatsPlot::vLine(QPainter& p, double x, const QColor& c, Qt::PenStyle style,
                      const QString& label, int slot) const {
  const QRectF r = plotRect();
  const double px = toPixel(x, 0).x();
  // Half a pixel of tolerance keeps a line that sits exactly on the border despite rounding; NaN
  // and infinite positions are dropped here.
  if (!std::isfinite(px) || px < r.left() - 0.5 || px > r.right() + 0.5) return;
  p.setPen(QPen(c, 1.5, style));
  p.drawLine(QPointF(px, r.top()), QPointF(px, r.bottom()));
  if (label.isEmpty()) return;
  const QFontMetrics fm(font());
  p.setPen(c);
  const double w = fm.horizontalAdvance(label);
  // The label goes to the right of the line, or to the left when it would run past the plot edge.
  // The slot moves it down by whole text lines so that neighbouring lines can keep their labels
  // apart.
  const double lx = px + 3 + w <= r.right() ? px + 3 : px - 3 - w;
  p.drawText(QPointF(lx, r.top() + fm.ascent() + 2 + slot * fm.height()), label);
}

void StatsPlot::hLine(QPainter& p, double y, const QColor& c, Qt::PenStyle style,
                      const QString& label) const {
  const QRectF r = plotRect();
  const double py = toPixel(0, y).y();
  if (!std::isfinite(py) || py < r.top() - 0.5 || py > r.bottom() + 0.5) return;
  p.setPen(QPen(c, 1.5, style));
  p.drawLine(QPointF(r.left(), py), QPointF(r.right(), py));
  if (label.isEmpty()) return;
  const QFontMetrics fm(font());
  p.setPen(c);
  p.drawText(QPointF(r.right() - 3 - fm.horizontalAdvance(label), py - 3), label);
}

void StatsPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), stats::kBack);
  // A message replaces axes, content and drag rectangle alike.
  if (!message_.isEmpty()) {
    p.setPen(stats::kText);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, message_);
    return;
  }
  drawAxes(p);
  p.save();
  // One extra pixel on each side keeps strokes lying on the frame from being cut.
  p.setClipRect(plotRect().adjusted(-1, -1, 1, 1));
  drawContent(p);
  p.restore();
  if (dragging_ && pressAt_) {
    p.setPen(QPen(stats::kText, 1, Qt::DashLine));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRect(QRectF(*pressAt_, dragTo_).normalized());
  }
}

void StatsPlot::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !message_.isEmpty()) return;
  pressAt_ = e->position();
  dragTo_ = e->position();
  dragging_ = false;
}

void StatsPlot::mouseMoveEvent(QMouseEvent* e) {
  if (pressAt_ && (e->buttons() & Qt::LeftButton)) {
    dragTo_ = e->position();
    const QPointF d = dragTo_ - *pressAt_;
    // Once set, dragging_ stays set until the release, so moving back to the start does not turn a
    // drag into a click. A move of exactly 4 px is still a click.
    if (!dragging_ && (std::fabs(d.x()) > kDragPixels || std::fabs(d.y()) > kDragPixels)) dragging_ = true;
    if (dragging_) update();
    // While the left button is held after a press, hovered is not reported.
    return;
  }
  if (hovered && message_.isEmpty() && plotRect().contains(e->position())) hovered(e->position());
}

void StatsPlot::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressAt_) return;
  const QPointF from = *pressAt_;
  // Cleared before any callback runs, so the press is already finished when a handler is entered.
  pressAt_.reset();
  if (dragging_) {
    dragging_ = false;
    update();
    // Normalizing accepts drags in any direction, and the intersection cuts off what lies outside
    // the plot. A band 4 px wide or less is dropped without a zoom.
    const QRectF band = QRectF(from, e->position()).normalized().intersected(plotRect());
    if (band.width() > kDragPixels && zoomed) {
      // Bottom left and top right in pixels are the low and high ends in data, so both ranges are
      // passed on as lo, hi.
      const QPointF a = toData(band.bottomLeft()), b = toData(band.topRight());
      zoomed({a.x(), b.x()}, {a.y(), b.y()});
    }
    return;
  }
  if (clicked && plotRect().contains(from)) clicked(from);
}

// The base handler is not called, as it would treat the second press as a normal one. pressAt_
// therefore stays empty and the release that follows does nothing; the first click of the pair has
// already been reported through clicked.
void StatsPlot::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && resetZoom) resetZoom();
}

void StatsPlot::leaveEvent(QEvent*) {
  if (mouseLeft) mouseLeft();
}

}  // namespace pm::ui
