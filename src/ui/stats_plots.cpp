// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/stats_plots.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pm::ui {
namespace {

// Draws the three kinds of content inside the frame of StatsPlot and finds the bin, cycle or
// repetition under a pixel. The plots keep plain pointers to the data passed to setData and read
// them again at each paint and hit test, so that data must stay alive until it is replaced.
// TrendPlot also stores its reduced points in setData, so a changed series or view needs another
// call. Hit tests use the axes in force, which should therefore be set to match the data.
constexpr double kPickPixels = 8;  // how far across a click may lie from the trend

// The sign is written separately from the absolute value, using a true minus sign: -3 gives "−3σ"
// and 3 gives "+3σ".
QString sigmaLabel(int n) { return QStringLiteral("%1%2σ").arg(n < 0 ? QStringLiteral("−") : QStringLiteral("+")).arg(std::abs(n)); }

}  // namespace

// ---- histogram

HistogramPlot::HistogramPlot(QWidget* parent, const QString& name, const QString& accessibleName)
    : StatsPlot(parent, name, accessibleName) {}

void HistogramPlot::setData(const display::Histogram* h, const results::CycleSeries* s,
                            const QColor& bar) {
  h_ = h;
  s_ = s;
  bar_ = bar;
  update();
}

int HistogramPlot::binAt(const QPointF& px) const {
  if (!h_) return -1;
  // Only the x of the pixel counts, so a point above a short bar still finds its bin.
  return display::binOf(h_->layout, toData(px).x());
}

void HistogramPlot::drawContent(QPainter& p) {
  if (!h_ || !s_) return;
  const display::BinLayout& l = h_->layout;
  p.setPen(Qt::NoPen);
  for (int k = 0; k < l.bins; ++k) {
    const int64_t n = h_->counts[static_cast<size_t>(k)];
    if (n == 0) continue;
    const int64_t ng = h_->flagged[static_cast<size_t>(k)];
    const QPointF a = toPixel(l.edge(k), 0);
    const QPointF top = toPixel(l.edge(k + 1), static_cast<double>(n));
    // The split is the height where the flagged part begins: with n = 10 and ng = 3 the bar colour
    // fills 0 to 7 and the NG colour 7 to 10.
    const QPointF split = toPixel(l.edge(k + 1), static_cast<double>(n - ng));
    // At least one pixel wide, with a gap of one pixel between wide bars.
    double x0 = a.x(), x1 = top.x();
    // An 8 px bar shrinks to 7 for the gap, while one of 0.4 px grows to 1 so that a sparsely
    // filled bin stays visible.
    if (x1 - x0 > 3) x1 -= 1;
    if (x1 - x0 < 1) x1 = x0 + 1;
    if (n > ng) p.fillRect(QRectF(QPointF(x0, split.y()), QPointF(x1, a.y())), bar_);
    if (ng > 0) p.fillRect(QRectF(QPointF(x0, top.y()), QPointF(x1, split.y())), stats::kNg);
  }
  // Drawn after the bars so the lines lie on top. Mean, sigma and limit labels use rows 0, 1 and
  // 2, which keeps them apart when the lines are close.
  if (s_->count() > 0) {
    vLine(p, s_->mean, stats::kMean, Qt::DashLine, QStringLiteral("mean"), 0);
    vLine(p, s_->mean - 3 * s_->sigma, stats::kSigma, Qt::DashLine, sigmaLabel(-3), 1);
    vLine(p, s_->mean + 3 * s_->sigma, stats::kSigma, Qt::DashLine, sigmaLabel(3), 1);
  }
  if (s_->limits) {
    vLine(p, s_->limits->lower, stats::kNg, Qt::SolidLine, QStringLiteral("LL"), 2);
    vLine(p, s_->limits->upper, stats::kNg, Qt::SolidLine, QStringLiteral("UL"), 2);
  }
}

// ---- trend

TrendPlot::TrendPlot(QWidget* parent, const QString& name, const QString& accessibleName)
    : StatsPlot(parent, name, accessibleName) {}

void TrendPlot::setData(const results::CycleSeries* s, bool byTime, display::CycleRange view,
                        const QColor& line) {
  s_ = s;
  byTime_ = byTime;
  line_ = line;
  // Cleared first, so a null or empty series leaves no old points to draw or pick. picked_ is not
  // touched here.
  points_.clear();
  if (s_ && s_->count() > 0) display::TrendPoints(s_->plotValues, view.first, view.end, points_);
  update();
}

double TrendPlot::xOf(int32_t cycle) const {
  if (!s_) return 0;
  // Cycle indices start at 0 but are shown from 1, so index 0 is drawn at x = 1.
  return byTime_ ? s_->timeOf(cycle) : static_cast<double>(cycle) + 1;
}

std::optional<int32_t> TrendPlot::cycleAt(const QPointF& px) const {
  std::optional<int32_t> best;
  double bestD = std::numeric_limits<double>::infinity();
  for (const display::TracePoint& t : points_) {
    const QPointF q = toPixel(xOf(t.x), t.y);
    const double dx = std::fabs(q.x() - px.x());
    if (dx > kPickPixels) continue;
    // Height counts for little: 10 px up or down weigh as much as 1 px across. A point 2 px across
    // and 50 px up scores 4 + 25 = 29 and loses to one 5 px across at the same height, which
    // scores 25. Height mainly decides between points that share nearly the same x.
    const double d = dx * dx + 0.01 * (q.y() - px.y()) * (q.y() - px.y());
    if (d < bestD) {
      bestD = d;
      best = t.x;
    }
  }
  return best;
}

void TrendPlot::setPicked(std::optional<int32_t> cycle) {
  picked_ = cycle;
  update();
}

void TrendPlot::drawContent(QPainter& p) {
  if (!s_ || points_.empty()) return;
  QPolygonF line;
  line.reserve(static_cast<qsizetype>(points_.size()));
  for (const display::TracePoint& t : points_) line << toPixel(xOf(t.x), t.y);
  p.setPen(QPen(line_, 1));
  // A polyline needs two points to show anything, so a single cycle is drawn as a dot.
  if (line.size() == 1) {
    p.setBrush(line_);
    p.drawEllipse(line.front(), 2, 2);
  } else {
    p.drawPolyline(line);
  }
  if (s_->limits) {
    hLine(p, s_->limits->lower, stats::kNg, Qt::SolidLine, QStringLiteral("LL"));
    hLine(p, s_->limits->upper, stats::kNg, Qt::SolidLine, QStringLiteral("UL"));
  }
  // The mark outlives setData, so its index may lie beyond a newly set, shorter series; the check
  // keeps xOf from being asked for such a cycle.
  if (picked_ && *picked_ >= 0 && *picked_ < s_->count())
    vLine(p, xOf(*picked_), stats::kNg, Qt::DotLine, QString());
}

// ---- series trend

SeriesPlot::SeriesPlot(QWidget* parent, const QString& name, const QString& accessibleName)
    : StatsPlot(parent, name, accessibleName) {}

void SeriesPlot::setData(const results::RepetitionSeries* s, const QColor& line) {
  s_ = s;
  line_ = line;
  update();
}

// Returns the index into points, not the repeat number. The nearest point is found by x alone and
// then accepted up to kPickPixels away.
int SeriesPlot::pointAt(const QPointF& px) const {
  if (!s_ || s_->points.empty()) return -1;
  int best = -1;
  double bestD = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < s_->points.size(); ++i) {
    const double d = std::fabs(toPixel(s_->points[i].repeat, 0).x() - px.x());
    if (d < bestD) {
      bestD = d;
      best = static_cast<int>(i);
    }
  }
  return bestD <= kPickPixels ? best : -1;
}

void SeriesPlot::drawContent(QPainter& p) {
  if (!s_ || s_->points.empty()) return;
  // The member pointer selects which value of each repetition is drawn, so one routine serves all
  // three curves. It relies on the return above for empty data, since it takes line.back().
  const auto draw = [&](double results::RepetitionPoint::*field, const QColor& c, const QString& label) {
    QPolygonF line;
    for (const results::RepetitionPoint& r : s_->points) line << toPixel(r.repeat, r.*field);
    p.setPen(QPen(c, 1));
    p.setBrush(c);
    if (line.size() > 1) p.drawPolyline(line);
    // Above 200 repetitions the dots are left out and the line alone is drawn.
    if (line.size() <= 200)
      for (const QPointF& q : line) p.drawEllipse(q, 2, 2);
    // The label beside the last point, kept inside the plot.
    const QFontMetrics fm(font());
    const QRectF r = plotRect();
    const double y = std::clamp(line.back().y() - 4, r.top() + fm.ascent(), r.bottom() - 2);
    const double x = std::max(r.left() + 2, line.back().x() - fm.horizontalAdvance(label) - 4);
    p.drawText(QPointF(x, y), label);
  };
  draw(&results::RepetitionPoint::max, stats::kSigma, QStringLiteral("max"));
  draw(&results::RepetitionPoint::min, stats::kSigma, QStringLiteral("min"));
  // Drawn last so that the mean lies over the grey curves where they meet.
  draw(&results::RepetitionPoint::mean, line_, QStringLiteral("mean"));
}

}  // namespace pm::ui
