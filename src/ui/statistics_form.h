// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Cycle Statistics": for the channel chosen (1..4), the histogram of its per-cycle
// values, their trend against the cycle number or the time of the middle edge, and the series
// trend of the repetitions; a readout of what lies under the mouse, zoom by dragging a
// rectangle, a double-click to reset, and "Save" (PNG of the window and CSV of each plot into
// the output folder). Everything it shows comes from the CycleSource it is handed: the model
// after its last analysis, or a stored acquisition.
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/axis_ticks.h"
#include "display/cycle_trend.h"
#include "display/histogram.h"
#include "results/cycle_values.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pm::ui {

class HistogramPlot;
class SeriesPlot;
class TrendPlot;

class StatisticsForm : public QWidget {
 public:
  explicit StatisticsForm(QWidget* parent = nullptr);
  ~StatisticsForm() override;

  // The data; not owned, it must outlive the window (or be replaced first). Null shows nothing.
  void setSource(const results::CycleSource* source);
  // Colours of the four channels (their frames on the main window).
  void setChannelColours(const std::array<QColor, 4>& colours);
  // Reads the source again (after an analysis); the zoom is kept where it still fits.
  void refresh();

  void setChannel(int ch);  // 0..3, as choosing "Ch1".."Ch4"
  int channel() const { return ch_; }

  // What the window shows: "Last analysis" (choice 0) or one of the recorded acquisitions
  // listed after it. Setting the list keeps the choice made when its item is still there.
  void setRecordChoices(const QStringList& recorded, int current);
  int recordChoice() const;
  // The operator chose another entry of the list (0: the last analysis).
  std::function<void(int choice)> recordChosen;

  // A trend point was clicked: the middle edge (sample index) of its cycle, for the search
  // path of the main window. Only called when the source shows the current wave set.
  std::function<void(int32_t sample)> pickCycle;
  // Where "Save" writes and the start of its file names ("Sample1"): set by the main window.
  std::function<std::string()> outputFolder;
  std::function<std::string()> sampleName;

  // ---- what the window shows, for tests and benchmarks
  const results::CycleSeries& series() const { return series_; }
  const display::Histogram& histogram() const { return histogram_; }
  display::CycleRange trendView() const { return trendView_; }
  // The repetitions the series trend shows (empty without a source).
  const results::RepetitionSeries& repetitions() const;
  HistogramPlot& histogramPlot() { return *hist_; }
  TrendPlot& trendPlot() { return *trend_; }
  SeriesPlot& seriesPlot() { return *seriesPlot_; }
  QString readout() const;
  // "Save": the files written (empty and the reason in the readout when it failed).
  std::vector<std::string> Save_Click();

 private:
  void buildControls();
  void rebuild();  // histogram, trend and series from series_ and the zoom
  void rebuildHistogram();
  void rebuildTrend();
  void rebuildSeries();
  void showReadout(const QString& text);
  QString valueText(double v) const;
  void binsEdited();

  const results::CycleSource* source_ = nullptr;
  std::array<QColor, 4> colours_{};
  int ch_ = 0;
  results::CycleSeries series_;
  display::Histogram histogram_;
  std::vector<double> scratch_, subset_;
  std::optional<display::AxisRange> histZoom_;
  display::CycleRange trendView_;
  std::optional<display::CycleRange> trendZoom_;
  std::optional<display::AxisRange> trendZoomY_;
  std::optional<display::AxisRange> seriesZoomX_, seriesZoomY_;
  std::optional<int32_t> picked_;

  QComboBox* channelBox_ = nullptr;
  QComboBox* recordBox_ = nullptr;
  QLabel* quantity_ = nullptr;
  QLineEdit* bins_ = nullptr;
  QComboBox* trendAxis_ = nullptr;
  QPushButton* save_ = nullptr;
  HistogramPlot* hist_ = nullptr;
  TrendPlot* trend_ = nullptr;
  SeriesPlot* seriesPlot_ = nullptr;
  QLabel* readout_ = nullptr;
};

}  // namespace pm::ui
