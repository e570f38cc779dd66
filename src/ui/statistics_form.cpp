// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/statistics_form.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/number_text.h"
#include "results/cycle_csv.h"
#include "results/value_format.h"
#include "ui/stats_plots.h"

namespace pm::ui {
namespace {

// Shows one channel's cycle values as a histogram, a trend and a plot over the repetitions, and
// saves them as a picture and CSV files. refresh() fetches the channel's series from the source
// into series_, drops a trend zoom or pick that no longer fits, and calls rebuild() for the
// heading and the three plots. The plots report the mouse through callbacks, which store a zoom
// and rebuild just that plot. histogram_ and trendView_ hold what was last drawn, and saving reads
// them again. The source is not owned and may be null.
QString qstr(const std::string& s) { return QString::fromStdString(s); }

// These are the positions of the two entries that buildControls() adds to trendAxis_. The index
// alone selects the axis, so a change of order there must be made here too.
constexpr int kTrendByNumber = 0;
constexpr int kTrendByTime = 1;

// Writes text to path in one piece (an older file is replaced whole or not at all).
bool writeWhole(const QString& path, const QByteArray& bytes, QString& why) {
  // The bytes go to a temporary file that takes the place of path at commit(). Returning before
  // that, after a short write for instance, throws the temporary file away. The chain stops at the
  // first step that fails, so errorString() belongs to that step.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    why = f.errorString();
    return false;
  }
  return true;
}

}  // namespace

// The controls have to exist before rebuild(), which writes to them. No source is set at this
// point, so this first pass puts the plots in their empty state.
StatisticsForm::StatisticsForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("StatisticsForm"));
  setWindowTitle(QStringLiteral("Cycle Statistics"));
  setAccessibleName(QStringLiteral("Cycle Statistics"));
  buildControls();
  // 9 x 7.5 inches at the screen's logical DPI.
  resize(logicalDpiX() * 9, logicalDpiY() * 15 / 2);
  rebuild();
}

StatisticsForm::~StatisticsForm() = default;

void StatisticsForm::buildControls() {
  auto* top = new QHBoxLayout;
  // The buddy is what makes the "&" in the label work: its Alt key moves the focus to the control.
  // The letters used, R, C, B and T, must stay different from each other.
  const auto caption = [&](const char* name, const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(QString::fromUtf8(name));
    l->setBuddy(buddy);
    return l;
  };
  channelBox_ = new QComboBox(this);
  channelBox_->setObjectName(QStringLiteral("StatChannel"));
  channelBox_->setAccessibleName(QStringLiteral("Channel"));
  // The entry's index, 0 to 3, is the channel number used inside the form; the text shows it plus
  // one, so index 0 reads "Ch1".
  for (int i = 1; i <= 4; ++i) channelBox_->addItem(QStringLiteral("Ch%1").arg(i));
  recordBox_ = new QComboBox(this);
  recordBox_->setObjectName(QStringLiteral("StatRecord"));
  recordBox_->setAccessibleName(QStringLiteral("Record"));
  recordBox_->setToolTip(QStringLiteral(
      "The last analysis, or an acquisition recorded with \"Keep cycles\""));
  // Entry 0 stays for good; setRecordChoices() replaces the entries after it.
  recordBox_->addItem(QStringLiteral("Last analysis"));
  recordBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  top->addWidget(caption("StatRecordLabel", "&Record", recordBox_));
  top->addWidget(recordBox_);
  top->addWidget(caption("StatChannelLabel", "&Channel", channelBox_));
  top->addWidget(channelBox_);
  quantity_ = new QLabel(this);
  quantity_->setObjectName(QStringLiteral("StatQuantity"));
  quantity_->setAccessibleName(QStringLiteral("Quantity"));
  quantity_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(quantity_, 1);
  bins_ = new QLineEdit(this);
  bins_->setObjectName(QStringLiteral("StatBins"));
  bins_->setAccessibleName(QStringLiteral("Bins"));
  bins_->setPlaceholderText(QStringLiteral("auto"));
  bins_->setToolTip(QStringLiteral("Number of bins (1 to %1); empty: the Freedman–Diaconis rule, at most %2")
                        .arg(display::kMaxTypedBins)
                        .arg(display::kMaxAutoBins));
  bins_->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
  top->addWidget(caption("StatBinsLabel", "&Bins", bins_));
  top->addWidget(bins_);
  trendAxis_ = new QComboBox(this);
  trendAxis_->setObjectName(QStringLiteral("StatTrendAxis"));
  trendAxis_->setAccessibleName(QStringLiteral("Trend against"));
  trendAxis_->addItem(QStringLiteral("Cycle number"));
  trendAxis_->addItem(QStringLiteral("Time of middle edge"));
  top->addWidget(caption("StatTrendAxisLabel", "&Trend against", trendAxis_));
  top->addWidget(trendAxis_);
  save_ = new QPushButton(QStringLiteral("Save"), this);
  save_->setObjectName(QStringLiteral("StatSave"));
  save_->setAccessibleName(QStringLiteral("Save"));
  top->addWidget(save_);

  hist_ = new HistogramPlot(this, QStringLiteral("StatHistogram"), QStringLiteral("Histogram"));
  trend_ = new TrendPlot(this, QStringLiteral("StatTrend"), QStringLiteral("Trend"));
  seriesPlot_ = new SeriesPlot(this, QStringLiteral("StatSeries"), QStringLiteral("Series trend"));
  readout_ = new QLabel(this);
  readout_->setObjectName(QStringLiteral("StatReadout"));
  readout_->setAccessibleName(QStringLiteral("Readout"));
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(hist_, 3);
  all->addWidget(trend_, 3);
  all->addWidget(seriesPlot_, 2);
  all->addWidget(readout_);

  // Connected after the boxes have been filled, because adding the first entry already changes the
  // current index and would call setChannel() on a half-built form.
  connect(channelBox_, &QComboBox::currentIndexChanged, this, [this](int i) { setChannel(i); });
  // activated is sent when the operator chooses an entry, also the one already shown, and not when
  // code sets the index.
  connect(recordBox_, &QComboBox::activated, this, [this](int i) {
    if (recordChosen) recordChosen(i);
  });
  connect(bins_, &QLineEdit::editingFinished, this, [this] { binsEdited(); });
  // The stored horizontal zoom is a range of cycles and holds for either axis, so it is kept; only
  // the vertical range starts afresh.
  connect(trendAxis_, &QComboBox::currentIndexChanged, this, [this] {
    trendZoomY_.reset();
    rebuildTrend();
  });
  connect(save_, &QPushButton::clicked, this, [this] { Save_Click(); });

  // Only the horizontal range is taken. The bins are laid out anew for it, so the old height in
  // cycles would no longer fit.
  hist_->zoomed = [this](const display::AxisRange& x, const display::AxisRange&) {
    histZoom_ = x;
    rebuildHistogram();
  };
  hist_->resetZoom = [this] {
    histZoom_.reset();
    rebuildHistogram();
  };
  hist_->hovered = [this](const QPointF& px) {
    const int k = hist_->binAt(px);
    if (k < 0) return showReadout(QString());
    const display::BinLayout& l = histogram_.layout;
    const int64_t n = histogram_.counts[static_cast<size_t>(k)];
    const int64_t ng = histogram_.flagged[static_cast<size_t>(k)];
    QString t = QStringLiteral("%1 … %2: %3 cycles")
                    .arg(valueText(l.edge(k)), valueText(l.edge(k + 1)))
                    .arg(n);
    if (ng > 0) t += QStringLiteral(", %1 out of limits").arg(ng);
    showReadout(t);
  };
  // The range dragged on the axis is turned into a range of cycle indexes, by time or by number as
  // the axis stands. Stored that way it survives a switch of the axis.
  trend_->zoomed = [this](const display::AxisRange& x, const display::AxisRange& y) {
    const display::CycleRange r = trendAxis_->currentIndex() == kTrendByTime
                                      ? display::cyclesInTime(series_.edges, series_.delta, x.lo, x.hi)
                                      : display::cyclesInNumbers(series_.count(), x.lo, x.hi);
    // A range between two points holds no cycle; it is ignored and the present view stays.
    if (r.end - r.first < 1) return;
    trendZoom_ = r;
    trendZoomY_ = y;
    rebuildTrend();
  };
  trend_->resetZoom = [this] {
    trendZoom_.reset();
    trendZoomY_.reset();
    rebuildTrend();
  };
  trend_->hovered = [this](const QPointF& px) {
    const std::optional<int32_t> c = trend_->cycleAt(px);
    if (!c) return showReadout(QString());
    // The index counts from 0 and the text from 1, so index 0 reads "cycle 1"; the value and the
    // edge are looked up with the index itself.
    showReadout(QStringLiteral("cycle %1: %2, middle edge at %3 (sample %4)")
                    .arg(*c + 1)
                    .arg(valueText(series_.values[static_cast<size_t>(*c)]))
                    .arg(qstr(results::FormatPrefixed(static_cast<float>(series_.timeOf(*c))) + " s"))
                    .arg(series_.edges[static_cast<size_t>(*c)]));
  };
  trend_->clicked = [this](const QPointF& px) {
    const std::optional<int32_t> c = trend_->cycleAt(px);
    if (!c) return;
    // Kept in the form as well as in the plot, because rebuildTrend() has to set the mark again
    // after new data.
    picked_ = c;
    trend_->setPicked(c);
    // The edge is a sample number and means something only in the waves it came from. For a source
    // that does not stand for the current waves the cycle is marked, but pickCycle is not called.
    if (pickCycle && source_ && source_->currentWaves())
      pickCycle(series_.edges[static_cast<size_t>(*c)]);
  };
  seriesPlot_->zoomed = [this](const display::AxisRange& x, const display::AxisRange& y) {
    seriesZoomX_ = x;
    seriesZoomY_ = y;
    rebuildSeries();
  };
  seriesPlot_->resetZoom = [this] {
    seriesZoomX_.reset();
    seriesZoomY_.reset();
    rebuildSeries();
  };
  seriesPlot_->hovered = [this](const QPointF& px) {
    const int i = seriesPlot_->pointAt(px);
    if (i < 0 || !source_) return showReadout(QString());
    // The plot gives an index into the points of the same channel, so the repetition is read from
    // the source again by that index; its own number, r.repeat, is what the text shows.
    const results::RepetitionPoint& r = source_->repetitions(ch_).points[static_cast<size_t>(i)];
    showReadout(QStringLiteral("repetition %1: mean %2, min %3, max %4")
                    .arg(r.repeat)
                    .arg(valueText(r.mean), valueText(r.min), valueText(r.max)));
  };
  // The casts give the list a single element type; three pointers to different plot classes would
  // not form one.
  for (StatsPlot* p : {static_cast<StatsPlot*>(hist_), static_cast<StatsPlot*>(trend_),
                       static_cast<StatsPlot*>(seriesPlot_)})
    p->mouseLeft = [this] { showReadout(QString()); };
}

// Only the pointer is kept, so the source has to outlive the form or be replaced by another call.
// Null is allowed and leads to the "not analysed" note.
void StatisticsForm::setSource(const results::CycleSource* source) {
  source_ = source;
  refresh();
}

void StatisticsForm::setRecordChoices(const QStringList& recorded, int current) {
  // Refilling moves the current index several times; the blocker keeps these passing selections
  // from being signalled.
  const QSignalBlocker quiet(recordBox_);
  while (recordBox_->count() > 1) recordBox_->removeItem(1);
  recordBox_->addItems(recorded);
  // An index outside the list falls back to entry 0, the last analysis. With two recorded entries
  // 0 to 2 are taken, while -1 or 3 gives 0.
  recordBox_->setCurrentIndex(current >= 0 && current < recordBox_->count() ? current : 0);
}

int StatisticsForm::recordChoice() const { return recordBox_->currentIndex(); }

void StatisticsForm::setChannelColours(const std::array<QColor, 4>& colours) {
  colours_ = colours;
  rebuild();
}

// A call for a channel the box does not show only moves the box. The box's signal then calls this
// method again, now with equal indexes, and that inner call does the work; the outer one returns.
// This way a choice by the operator and a call from code take the same path.
void StatisticsForm::setChannel(int ch) {
  if (ch < 0 || ch > 3) return;
  if (channelBox_->currentIndex() != ch) {
    channelBox_->setCurrentIndex(ch);  // comes back here
    return;
  }
  // Nothing to do for the channel already shown. Without a source it goes on, which merely puts up
  // the empty state again.
  if (ch == ch_ && source_) return;
  ch_ = ch;
  // The stored ranges are in the units and cycles of the channel just left, so none of them is
  // carried over.
  histZoom_.reset();
  trendZoom_.reset();
  trendZoomY_.reset();
  seriesZoomX_.reset();
  seriesZoomY_.reset();
  refresh();
}

// To be called whenever the source's data may have changed: the form works on its own series_ and
// does not notice a change by itself.
void StatisticsForm::refresh() {
  if (source_) {
    source_->cycles(ch_, series_);
  } else {
    series_ = results::CycleSeries{};
    series_.channel = ch_;
    series_.note = results::kNoteNotAnalysed;
  }
  // The end of the range is exclusive. A zoom on cycles 100 to 200 is dropped when the new series
  // has 150, since 200 > 150; one ending at 150 stays. The vertical range goes with it, as it was
  // chosen for the same view.
  if (trendZoom_ && trendZoom_->end > series_.count()) {
    trendZoom_.reset();
    trendZoomY_.reset();
  }
  // The last valid index is count() - 1, so a pick at 150 in a series of 150 is already outside.
  if (picked_ && *picked_ >= series_.count()) picked_.reset();
  rebuild();
}

void StatisticsForm::rebuild() {
  QString q = QStringLiteral("Ch%1").arg(ch_ + 1);
  if (!series_.signalName.empty()) q += QStringLiteral(" ") + qstr(series_.signalName);
  if (!series_.type.empty()) q += QStringLiteral(": ") + qstr(series_.type);
  // Mean and sigma are shown only when there are cycles to take them from; otherwise the note says
  // why there are none.
  if (series_.count() > 0) {
    q += QStringLiteral(" in %1, %2 cycles, mean %3, σ %4")
             .arg(qstr(series_.unit))
             .arg(series_.count())
             .arg(valueText(series_.mean), valueText(series_.sigma));
  } else if (!series_.note.empty()) {
    q += QStringLiteral(" — ") + qstr(series_.note);
  }
  quantity_->setText(q);
  rebuildHistogram();
  rebuildTrend();
  rebuildSeries();
}

// The unit is added with a blank in front, and both are left out for a series without a unit. The
// number passes through float, so a readout has less precision than the stored double.
QString StatisticsForm::valueText(double v) const {
  const std::string unit = series_.unit.empty() ? std::string() : " " + series_.unit;
  return qstr(results::FormatPrefixed(static_cast<float>(v)) + unit);
}

// This only checks the text and reports a wrong one; the number itself is read again by
// rebuildHistogram(). After a refusal the histogram on screen is left as it was.
void StatisticsForm::binsEdited() {
  const QString t = bins_->text().trimmed();
  if (!t.isEmpty()) {
    const std::optional<double> v = core::readStrict(t.toStdString());
    const std::optional<int32_t> n = v ? core::toInt32(*v) : std::nullopt;
    // The last comparison catches fractions: if 12.5 is converted to 12 or 13, it differs from the
    // typed value and is refused.
    if (!n || *n < 1 || *n > display::kMaxTypedBins || *v != *n) {
      showReadout(QStringLiteral("Bins: a whole number from 1 to %1, or empty for the automatic count.")
                      .arg(display::kMaxTypedBins));
      return;
    }
  }
  rebuildHistogram();
}

// Lays out the bins, counts the cycles into them and then sets the axes. It is also run by new
// data and by a zoom, so it cannot rely on binsEdited() having checked the text.
void StatisticsForm::rebuildHistogram() {
  const QColor colour = colours_[static_cast<size_t>(ch_)];
  if (series_.count() == 0) {
    histogram_ = display::Histogram{};
    hist_->setData(nullptr, nullptr, colour);
    hist_->setMessage(series_.note.empty() ? QString() : qstr(series_.note));
    return;
  }
  hist_->setMessage(QString());
  std::span<const double> values(series_.values);
  // With a zoom the bins are laid out over the values inside it, so zooming in gives finer bins
  // instead of a few wide ones. Both bounds belong to the range, and a NaN fails the comparison
  // and is left out.
  if (histZoom_) {
    subset_.clear();
    for (const double v : series_.values)
      if (v >= histZoom_->lo && v <= histZoom_->hi) subset_.push_back(v);
    // After new data the old zoom may hold no value at all; it is then given up and the whole
    // series is shown.
    if (subset_.empty()) {
      histZoom_.reset();
    } else {
      values = subset_;
    }
  }
  // 0 stands for the automatic count. An empty field ends there, and so does a text that
  // binsEdited() has refused but that is still in the field.
  int typed = 0;
  {
    const std::optional<double> v = core::readStrict(bins_->text().trimmed().toStdString());
    if (v && *v >= 1 && *v <= display::kMaxTypedBins && *v == std::floor(*v)) typed = static_cast<int>(*v);
  }
  const std::optional<display::BinLayout> layout =
      typed ? display::fixedBins(values, typed, series_.resolution)
            : display::autoBins(values, series_.resolution, scratch_);
  if (!layout) {
    histogram_ = display::Histogram{};
    hist_->setData(nullptr, nullptr, colour);
    hist_->setMessage(QStringLiteral("No finite values."));
    return;
  }
  // The layout may come from the zoomed values, but the counts are taken from the whole series,
  // because outOfLimits belongs to series_.values and not to subset_.
  display::fillHistogram(series_.values, series_.outOfLimits, *layout, histogram_);

  double lo = layout->lo, hi = layout->edge(layout->bins);
  if (histZoom_) {
    lo = histZoom_->lo;
    hi = histZoom_->hi;
  } else {
    // The lines belong in view: mean +- 3 sigma and the limits.
    lo = std::min(lo, series_.mean - 3 * series_.sigma);
    // Bins from 9.8 to 10.2 with mean 10 and sigma 0.1 give a view from 9.7 to 10.3; limits of 9.5
    // and 10.4 widen it to 9.5 to 10.4.
    hi = std::max(hi, series_.mean + 3 * series_.sigma);
    if (series_.limits) {
      // Both limits enter both comparisons, so the result does not depend on which of them is the
      // larger.
      lo = std::min({lo, series_.limits->lower, series_.limits->upper});
      hi = std::max({hi, series_.limits->lower, series_.limits->upper});
    }
  }
  // Starting at 1 keeps the axis from having no height when no bin has a count.
  int64_t top = 1;
  for (const int64_t c : histogram_.counts) top = std::max(top, c);
  PlotAxis x{display::paddedRange(lo, hi, histZoom_ ? 0 : 0.03),
             qstr(series_.type) + QStringLiteral(" (") + qstr(series_.unit) + QStringLiteral(")"),
             series_.unit, false};
  // The factor leaves room above the highest bin: with 50 cycles in it the axis ends at 54.
  PlotAxis y{{0, static_cast<double>(top) * 1.08}, QStringLiteral("Cycles"), "", true};
  hist_->setAxes(x, y);
  hist_->setData(&histogram_, &series_, colour);
}

void StatisticsForm::rebuildTrend() {
  const QColor colour = colours_[static_cast<size_t>(ch_)];
  const bool byTime = trendAxis_->currentIndex() == kTrendByTime;
  if (series_.count() == 0) {
    trendView_ = {};
    trend_->setData(nullptr, byTime, {}, colour);
    trend_->setMessage(series_.note.empty() ? QString() : qstr(series_.note));
    return;
  }
  trend_->setMessage(QString());
  // The range is half-open: for 150 cycles without a zoom it is 0 to 150, and the last cycle drawn
  // is 149. Save_Click() writes exactly this range.
  trendView_ = trendZoom_ ? *trendZoom_ : display::CycleRange{0, series_.count()};
  trend_->setData(&series_, byTime, trendView_, colour);
  trend_->setPicked(picked_);
  // The extremes come from the points the plot holds, so setData() has to run first; before it,
  // points() would still belong to the previous view.
  double lo = INFINITY, hi = -INFINITY;
  for (const display::TracePoint& t : trend_->points()) {
    lo = std::min<double>(lo, t.y);
    hi = std::max<double>(hi, t.y);
  }
  // The limits are brought into view only while the operator has not chosen a vertical range.
  if (series_.limits && !trendZoomY_) {
    lo = std::min({lo, series_.limits->lower, series_.limits->upper});
    hi = std::max({hi, series_.limits->lower, series_.limits->upper});
  }
  const display::AxisRange yr = trendZoomY_ ? *trendZoomY_ : display::paddedRange(lo, hi);
  // end is exclusive, so the last cycle in view is end - 1.
  const double x0 = trend_->xOf(trendView_.first), x1 = trend_->xOf(trendView_.end - 1);
  // By number, half a cycle is added on each side: positions 1 to 100 give an axis from 0.5 to
  // 100.5, and a single cycle still gets a width of 1.
  PlotAxis x{byTime ? display::paddedRange(x0, x1, 0.01) : display::paddedRange(x0 - 0.5, x1 + 0.5, 0),
             byTime ? QStringLiteral("Time of middle edge (s)") : QStringLiteral("Cycle"),
             byTime ? "s" : "", !byTime};
  PlotAxis y{yr, qstr(series_.type) + QStringLiteral(" (") + qstr(series_.unit) + QStringLiteral(")"),
             series_.unit, false};
  trend_->setAxes(x, y);
}

// This plot depends on the source's repetitions and not on series_ having cycles, so it can be
// filled while the other two are empty.
void StatisticsForm::rebuildSeries() {
  const QColor colour = colours_[static_cast<size_t>(ch_)];
  const results::RepetitionSeries* r = source_ ? &source_->repetitions(ch_) : nullptr;
  if (!r || r->points.empty()) {
    seriesPlot_->setData(nullptr, colour);
    seriesPlot_->setMessage(QStringLiteral("Series trend: no repetition has ended yet."));
    return;
  }
  seriesPlot_->setMessage(QString());
  double lo = INFINITY, hi = -INFINITY;
  for (const results::RepetitionPoint& p : r->points) {
    lo = std::min({lo, p.min, p.mean, p.max});
    hi = std::max({hi, p.min, p.mean, p.max});
  }
  // The axis runs half a step past the last repetition: 12 gives 0.5 to 12.5. The lower bound of 1
  // keeps it at least one step wide.
  const double last = r->points.back().repeat;
  PlotAxis x{seriesZoomX_ ? *seriesZoomX_ : display::AxisRange{0.5, std::max(last, 1.0) + 0.5},
             QStringLiteral("Repetition"), "", true};
  // The quantity's name comes from the current series and the unit from the repetitions; "Value"
  // takes the place of a name that is not known.
  PlotAxis y{seriesZoomY_ ? *seriesZoomY_ : display::paddedRange(lo, hi),
             qstr(series_.type.empty() ? std::string("Value") : series_.type) + QStringLiteral(" (") +
                 qstr(r->unit) + QStringLiteral(")"),
             r->unit, false};
  seriesPlot_->setAxes(x, y);
  seriesPlot_->setData(r, colour);
}

void StatisticsForm::showReadout(const QString& text) {
  // Hovering calls this again and again with the same text; the comparison spares the label those
  // updates.
  if (readout_->text() != text) readout_->setText(text);
}

QString StatisticsForm::readout() const { return readout_->text(); }

const results::RepetitionSeries& StatisticsForm::repetitions() const {
  // Gives the returned reference something lasting to refer to when there is no source.
  static const results::RepetitionSeries none;
  return source_ ? source_->repetitions(ch_) : none;
}

// Returns the paths of the files written. After a failure these are the ones finished before it,
// which stay on disk, and the readout names the file that failed.
std::vector<std::string> StatisticsForm::Save_Click() {
  std::vector<std::string> written;
  const QString folder = qstr(outputFolder ? outputFolder() : std::string());
  // mkpath() also succeeds for a folder that exists already, and it makes missing parent folders.
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    showReadout(QStringLiteral("Failed to save: the output folder %1 cannot be made.").arg(folder));
    return written;
  }
  // <sample>_Ch<n>_Stats, with _2, _3, ... when such files are there already: nothing older
  // is overwritten.
  const QString base = qstr(sampleName ? sampleName() : std::string()) + QStringLiteral("_Ch%1_Stats").arg(ch_ + 1);
  const QStringList suffixes = {QStringLiteral(".png"), QStringLiteral("_histogram.csv"),
                                QStringLiteral("_trend.csv"), QStringLiteral("_series.csv")};
  QString stem;
  // The files of one save share a stem, so a single old file is enough to skip it: if only
  // <base>_trend.csv exists, the picture and the tables go to <base>_2 as well.
  for (int n = 1; n < 10000 && stem.isEmpty(); ++n) {
    const QString candidate = QDir(folder).filePath(n == 1 ? base : base + QStringLiteral("_%1").arg(n));
    bool free = true;
    for (const QString& s : suffixes) free = free && !QFileInfo::exists(candidate + s);
    if (free) stem = candidate;
  }
  QString why;
  // Reads why at the moment of the call, so it has to be set before; returns a copy of the list as
  // it stands.
  const auto fail = [&](const QString& path) {
    showReadout(QStringLiteral("Failed to save %1: %2").arg(path, why));
    return written;
  };
  // The window's picture at its device pixel ratio.
  const QPixmap picture = grab();
  {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
      why = QStringLiteral("the picture cannot be encoded");
      return fail(stem + suffixes[0]);
    }
    if (!writeWhole(stem + suffixes[0], png, why)) return fail(stem + suffixes[0]);
    written.push_back((stem + suffixes[0]).toStdString());
  }
  // The tables hold what is on screen: the histogram as last binned and, for the trend, only the
  // cycles in view. With a trend zoomed to cycles 100 to 200 the CSV has those 100 rows and not
  // the whole series.
  if (series_.count() > 0) {
    const std::string h = display::histogramCsv(histogram_, series_.unit);
    if (!writeWhole(stem + suffixes[1], QByteArray::fromStdString(h), why)) return fail(stem + suffixes[1]);
    written.push_back((stem + suffixes[1]).toStdString());
    const std::string t = std::string(results::kCycleCsvHeader) + "\n" +
                          results::cycleCsvRows(series_, trendView_.first, trendView_.end);
    if (!writeWhole(stem + suffixes[2], QByteArray::fromStdString(t), why)) return fail(stem + suffixes[2]);
    written.push_back((stem + suffixes[2]).toStdString());
  }
  // Independent of the cycles above, and written with all repetitions even when the plot is
  // zoomed.
  if (source_ && !source_->repetitions(ch_).points.empty()) {
    const std::string s = results::repetitionCsv(source_->repetitions(ch_));
    if (!writeWhole(stem + suffixes[3], QByteArray::fromStdString(s), why)) return fail(stem + suffixes[3]);
    written.push_back((stem + suffixes[3]).toStdString());
  }
  QStringList names;
  for (const std::string& w : written) names << QFileInfo(qstr(w)).fileName();
  showReadout(QStringLiteral("Saved %1 in %2.").arg(names.join(QStringLiteral(", ")), folder));
  return written;
}

}  // namespace pm::ui
