// SPDX-License-Identifier: GPL-3.0-or-later
// The three plots of the statistics window: the histogram of the per-cycle values, their trend
// against the cycle number or the time of the middle edge, and the series trend (mean, minimum
// and maximum of every repetition). The window computes what they show (src/display,
// src/results); the plots only draw it and find what lies under a pixel.
#pragma once

#include <QColor>

#include <cstdint>
#include <optional>
#include <vector>

#include "display/cycle_trend.h"
#include "display/histogram.h"
#include "results/cycle_values.h"
#include "ui/stats_plot.h"

namespace pm::ui {

// Bars of the histogram in the channel's colour, the part of each bar that lies outside the
// limits in the NG colour on top of it; lines for the mean, mean +- 3 sigma and the limits.
class HistogramPlot : public StatsPlot {
 public:
  HistogramPlot(QWidget* parent, const QString& name, const QString& accessibleName);
  void setData(const display::Histogram* h, const results::CycleSeries* s, const QColor& bar);
  // The bin under pixel px, -1 when there is none.
  int binAt(const QPointF& px) const;

 protected:
  void drawContent(QPainter& p) override;

 private:
  const display::Histogram* h_ = nullptr;
  const results::CycleSeries* s_ = nullptr;
  QColor bar_;
};

// The per-cycle values of the view's cycles as one polyline through the trace reduction, the
// limits as lines, and a mark on the cycle picked last.
class TrendPlot : public StatsPlot {
 public:
  TrendPlot(QWidget* parent, const QString& name, const QString& accessibleName);
  // x of a cycle: its number (index + 1), or with byTime the time of its middle edge.
  void setData(const results::CycleSeries* s, bool byTime, display::CycleRange view,
               const QColor& line);
  double xOf(int32_t cycle) const;
  // The cycle drawn nearest to pixel px (within a few pixels across), nullopt when none.
  std::optional<int32_t> cycleAt(const QPointF& px) const;
  void setPicked(std::optional<int32_t> cycle);
  const std::vector<display::TracePoint>& points() const { return points_; }

 protected:
  void drawContent(QPainter& p) override;

 private:
  const results::CycleSeries* s_ = nullptr;
  bool byTime_ = false;
  QColor line_;
  std::vector<display::TracePoint> points_;
  std::optional<int32_t> picked_;
};

// Mean (the channel's colour), minimum and maximum (grey) of every repetition.
class SeriesPlot : public StatsPlot {
 public:
  SeriesPlot(QWidget* parent, const QString& name, const QString& accessibleName);
  void setData(const results::RepetitionSeries* s, const QColor& line);
  // The repetition nearest to pixel px in x, -1 when there is none.
  int pointAt(const QPointF& px) const;

 protected:
  void drawContent(QPainter& p) override;

 private:
  const results::RepetitionSeries* s_ = nullptr;
  QColor line_;
};

}  // namespace pm::ui
