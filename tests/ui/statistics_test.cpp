// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Cycle Statistics": opened by "Statistics" and Ctrl+H; its histogram, trend and
// series trend of the last analysis; the NG colour of out-of-limit bins; the readout, zoom and
// reset; a picked cycle moving the waveform view; "Save"; a series from dso-sim.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <random>

#include "core/model.h"
#include "core/number_text.h"
#include "display/cycle_trend.h"
#include "results/grid.h"
#include "sources/wave_file.h"
#include "ui/grid_view.h"
#include "ui/sim_process.h"
#include "ui/statistics_form.h"
#include "ui/stats_plots.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"
#include "ui/waveform_all.h"
#include "ui/waveform_canvas.h"
#include "ui/waveform_support.h"
#include "ui/window_acquisition.h"

using namespace pm::ui::testing;
using pm::ui::StatisticsForm;
namespace fs = std::filesystem;

namespace {

// Channel 1: pulses whose low and high parts last 40 .. 60 samples each and whose high level
// lies between 4.5 and 5.5 V (seeded), so periods and amplitudes spread; channel 2 a steady
// square of 100 samples; channels 3 and 4 low. 20000 points at 1 us.
void writeJitteredWave(const std::string& path) {
  const int32_t n = 20000;
  std::vector<float> ch[4];
  for (auto& c : ch) c.assign(static_cast<size_t>(n), 0.0f);
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> len(40, 60);
  std::uniform_real_distribution<float> high(4.5f, 5.5f);
  for (int32_t i = 0; i < n;) {
    i += len(rng);
    const int32_t h = len(rng);
    const float v = high(rng);
    for (int32_t k = i; k < std::min(n, i + h); ++k) ch[0][static_cast<size_t>(k)] = v;
    i += h;
  }
  for (int32_t i = 0; i < n; ++i) ch[1][static_cast<size_t>(i)] = (i % 100) < 50 ? 0.0f : 5.0f;
  pm::core::WaveSetup su;
  su.ModelName = "DS-5354";
  su.ChannelCount = 4;
  su.FileVersion = "1.0";
  su.AcqTime = " 2026/12/18 10:00:00";
  su.TimePerDiv = 2e-3f;
  su.Delta = 1e-6f;
  su.Points = n;
  su.AcqMode = "AUTO";
  for (size_t c = 0; c < 4; ++c) {
    su.ChDisplay[c] = "ON";
    su.VoltPerDiv[c] = 2.0f;
  }
  const float* const tables[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
  if (pm::sources::WriteWaveFile(path, su, tables) != 0) throw std::runtime_error("cannot write " + path);
}

struct StatsFixture : FormFixture {
  std::string wave;
  StatsFixture() : FormFixture(false) {
    fs::create_directories(data() / "Data");
    wave = (data() / "Data" / "jitter.csv").string();
    writeJitteredWave(wave);
    form->show();
  }
  void type(int ch, int index) {
    find<QComboBox>(("ChInputSignal(" + std::to_string(ch) + ")").c_str())->setCurrentIndex(index);
  }
  void inputFile() {
    dialogs.fileAnswers << QString::fromStdString(wave);
    form->InputFromFile_Click();
  }
  StatisticsForm* open() {
    form->Statistics_Click();
    return form->statisticsForm();
  }
  template <class T>
  T* inStats(const char* name) {
    return form->statisticsForm()->findChild<T*>(QString::fromUtf8(name));
  }
};

int countColour(const QImage& img, QColor c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == c;
  return n;
}

// Where trend point t lies in the trend plot.
QPoint pixelOf(pm::ui::TrendPlot& p, const pm::display::TracePoint& t) {
  return p.toPixel(p.xOf(t.x), t.y).toPoint();
}

}  // namespace

class StatisticsTest : public QObject {
  Q_OBJECT

 private slots:
  void opensFromTheButtonAndCtrlHWithNamedControls() {
    StatsFixture f;
    auto* button = f.find<QPushButton>("Statistics");
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Statistics"));
    QCOMPARE(button->accessibleName(), QStringLiteral("Statistics"));
    QVERIFY(!f.form->statisticsForm());
    QTest::mouseClick(button, Qt::LeftButton);
    StatisticsForm* s = f.form->statisticsForm();
    QVERIFY(s && s->isVisible());
    QCOMPARE(s->windowTitle(), QStringLiteral("Cycle Statistics"));
    s->hide();
    f.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QTest::keyClick(f.form.get(), Qt::Key_H, Qt::ControlModifier);
    QVERIFY(s->isVisible());
    const std::pair<const char*, const char*> named[] = {
        {"StatChannel", "Channel"},       {"StatBins", "Bins"},       {"StatTrendAxis", "Trend against"},
        {"StatSave", "Save"},             {"StatHistogram", "Histogram"}, {"StatTrend", "Trend"},
        {"StatSeries", "Series trend"},   {"StatReadout", "Readout"},  {"StatQuantity", "Quantity"}};
    for (const auto& [name, accessible] : named) {
      QWidget* w = f.inStats<QWidget>(name);
      QVERIFY2(w, name);
      QCOMPARE(w->accessibleName(), QString::fromUtf8(accessible));
    }
    // Nothing analysed yet: the plots say so.
    QVERIFY(!s->histogramPlot().message().isEmpty());
    // The window opens beside the main window, not over it, where the screen has the room.
    const QRect screen = f.form->screen()->availableGeometry();
    if (screen.width() >= f.form->frameGeometry().width() + s->frameGeometry().width())
      QVERIFY(!s->frameGeometry().intersects(f.form->frameGeometry()));
  }

  void histogramAndTrendOfTheLastAnalysis() {
    StatsFixture f;
    f.inputFile();
    StatisticsForm* s = f.open();
    const pm::results::CycleSeries& cs = s->series();
    const int32_t count = f.form->model().ChResult[0][2].CycleCount;
    QVERIFY(count > 100);
    QCOMPARE(cs.count(), count);
    QCOMPARE(cs.unit, std::string("s"));
    QCOMPARE(s->histogram().total(), static_cast<int64_t>(count));
    const pm::display::BinLayout& l = s->histogram().layout;
    QVERIFY(l.bins >= 2 && l.bins <= 200);
    // Periods are whole samples: the bins are whole numbers of samples wide.
    const double perBin = l.width / static_cast<double>(1e-6f);
    QVERIFY(std::fabs(perBin - std::round(perBin)) < 1e-6);
    QCOMPARE(s->trendView().end, count);
    QVERIFY(!s->trendPlot().points().empty());
    // The quantity line names the channel, type, unit and count; the grid's mean is in it.
    const QString q = f.inStats<QLabel>("StatQuantity")->text();
    QVERIFY2(q.contains(QStringLiteral("Period in s, %1 cycles").arg(count)), qPrintable(q));
    QVERIFY2(q.contains(QString::fromStdString(f.form->resultGrid().text(2, 5))), qPrintable(q));

    // A typed bin count, a text that is none (the layout stays), and back to the rule.
    auto* bins = f.inStats<QLineEdit>("StatBins");
    bins->setText(QStringLiteral("7"));
    QTest::keyClick(bins, Qt::Key_Return);
    QCOMPARE(s->histogram().layout.bins, 7);
    QCOMPARE(s->histogram().total(), static_cast<int64_t>(count));
    bins->setText(QStringLiteral("seven"));
    QTest::keyClick(bins, Qt::Key_Return);
    QVERIFY2(s->readout().startsWith(QStringLiteral("Bins:")), qPrintable(s->readout()));
    QCOMPARE(s->histogram().layout.bins, 7);
    bins->clear();
    QTest::keyClick(bins, Qt::Key_Return);
    QCOMPARE(s->histogram().layout, l);

    // Channel 2: a steady square, one bin; channel 3 has no cycle and says so.
    f.inStats<QComboBox>("StatChannel")->setCurrentIndex(1);
    QCOMPARE(s->series().channel, 1);
    QCOMPARE(s->histogram().layout.bins, 1);
    f.inStats<QComboBox>("StatChannel")->setCurrentIndex(2);
    QCOMPARE(s->series().count(), 0);
    QCOMPARE(s->histogramPlot().message(), QString::fromUtf8(pm::results::kNoteNoCycle));
  }

  void outOfLimitCyclesShowInTheNgColour() {
    StatsFixture f;
    f.type(0, 3);  // "Ample"
    f.inputFile();
    StatisticsForm* s = f.open();
    QVERIFY(s->series().count() > 100);
    QVERIFY(!s->series().limits);
    QCOMPARE(countColour(s->histogramPlot().grab().toImage(), QColor(255, 0, 0)), 0);
    // Limits typed into the grid (mV): 4.8 V .. 5.2 V takes part of the cycles.
    auto& view = f.form->resultView();
    for (const auto& [col, text] : {std::pair{8, "4800"}, std::pair{9, "5200"}}) {
      view.setCurrentIndex(view.gridModel().index(2, col));
      f.form->BeginGridEdit();
      auto* edit = f.find<QLineEdit>("GridEdit");
      edit->setText(QString::fromUtf8(text));
      QTest::keyClick(edit, Qt::Key_Return);
    }
    const int16_t ng = f.form->model().ChResult[0][0].NgCount;
    QVERIFY(ng > 0);
    QTRY_VERIFY(s->series().limits.has_value());
    QCOMPARE(s->series().limits->lower, 4.8);
    int64_t flagged = 0;
    for (int64_t n : s->histogram().flagged) flagged += n;
    QCOMPARE(flagged, static_cast<int64_t>(ng));
    const QImage h = s->histogramPlot().grab().toImage();
    QVERIFY(countColour(h, QColor(255, 0, 0)) > 50);  // NG parts of bars and the LL/UL lines
    // The trend draws the limits as lines.
    QVERIFY(countColour(s->trendPlot().grab().toImage(), QColor(255, 0, 0)) > 20);
  }

  void readoutZoomAndResetOnTheTrend() {
    StatsFixture f;
    f.inputFile();
    StatisticsForm* s = f.open();
    pm::ui::TrendPlot& t = s->trendPlot();
    const int32_t count = s->series().count();
    const pm::display::TracePoint mid = t.points()[t.points().size() / 2];
    QTest::mouseMove(&t, pixelOf(t, mid));
    QTRY_VERIFY2(s->readout().startsWith(QStringLiteral("cycle ")), qPrintable(s->readout()));
    // Dragging over the middle fifth zooms to it; a double-click resets.
    const QRectF r = t.plotRect();
    const QPoint a(static_cast<int>(r.left() + 0.4 * r.width()), static_cast<int>(r.top() + 5));
    const QPoint b(static_cast<int>(r.left() + 0.6 * r.width()), static_cast<int>(r.bottom() - 5));
    QTest::mousePress(&t, Qt::LeftButton, {}, a);
    QTest::mouseMove(&t, (a + b) / 2);
    QTest::mouseMove(&t, b);
    QTest::mouseRelease(&t, Qt::LeftButton, {}, b);
    const pm::display::CycleRange v = s->trendView();
    QVERIFY2(v.first > count / 4 && v.end < count * 3 / 4, qPrintable(QStringLiteral("%1 .. %2").arg(v.first).arg(v.end)));
    QTest::mouseDClick(&t, Qt::LeftButton, {}, (a + b) / 2);
    QCOMPARE(s->trendView(), (pm::display::CycleRange{0, count}));
    // The same on the histogram: the bins are laid out again over the range dragged.
    pm::ui::HistogramPlot& h = s->histogramPlot();
    const QRectF hr = h.plotRect();
    const double lo = h.toData(QPointF(hr.left() + 0.3 * hr.width(), 0)).x();
    QTest::mousePress(&h, Qt::LeftButton, {}, QPoint(static_cast<int>(hr.left() + 0.3 * hr.width()), 10));
    QTest::mouseMove(&h, QPoint(static_cast<int>(hr.left() + 0.5 * hr.width()), 30));
    QTest::mouseRelease(&h, Qt::LeftButton, {}, QPoint(static_cast<int>(hr.left() + 0.7 * hr.width()), 40));
    QVERIFY(s->histogram().layout.lo >= lo - 1e-12);
    QVERIFY(s->histogram().outside > 0);
    QTest::mouseDClick(&h, Qt::LeftButton, {}, QPoint(static_cast<int>(hr.center().x()), 20));
    QCOMPARE(s->histogram().outside, 0);
    // Against time, the x axis is the middle edges' times.
    f.inStats<QComboBox>("StatTrendAxis")->setCurrentIndex(1);
    QCOMPARE(t.xAxis().unit, std::string("s"));
    QVERIFY(t.xAxis().range.hi <= 20000e-6 * 1.02);
  }

  // A click on a trend point takes the search bars' path: SearchPoint is its cycle's middle
  // edge and the expanded view is centred on it, the search mark in the NG colour at least 2
  // device pixels wide in the middle of the plot.
  void aPickedCycleCentresTheWaveformView() {
    StatsFixture f;
    f.inputFile();
    StatisticsForm* s = f.open();
    pm::ui::TrendPlot& t = s->trendPlot();
    const pm::display::TracePoint p = t.points()[t.points().size() / 3];
    QTest::mouseClick(&t, Qt::LeftButton, {}, pixelOf(t, p));
    const pm::core::WaveSetup& su = f.form->model().setup;
    const int32_t edge = s->series().edges[static_cast<size_t>(p.x)];
    QCOMPARE(su.SearchPoint, edge);
    QVERIFY(su.ExpandedView);
    QVERIFY(su.ViewStart < edge && su.ViewEnd > edge);
    QVERIFY(std::abs((su.ViewStart + su.ViewEnd) / 2 - edge) <= 1);
    QCOMPARE(su.ViewEnd - su.ViewStart, su.Points / 10);  // the zoom factor's width
    auto* line = f.form->waveFormAll().findChild<pm::ui::wave::LineMark*>("ErrorPointLine");
    QVERIFY(line->isVisible());
    QCOMPARE(line->colour(), QColor(255, 0, 0));
    QVERIFY(line->width() * line->devicePixelRatioF() >= 2);
    const auto& canvas = f.form->waveFormAll().dsoWave();
    QVERIFY(std::abs(line->geometry().center().x() - canvas.width() / 2) <= 2);
  }

  void theWindowFollowsEveryAnalysisAndEachRepetition() {
    StatsFixture f;
    f.inputFile();
    StatisticsForm* s = f.open();
    const int32_t before = s->series().count();
    // Enter in the margin box analyses again over a narrower window.
    auto* margin = f.find<QLineEdit>("LimitPoints");
    margin->setText(QStringLiteral("2"));
    QTest::keyClick(margin, Qt::Key_Return);
    QTRY_VERIFY(s->series().count() < before);
    QCOMPARE(s->series().count(), f.form->model().ChResult[0][2].CycleCount);
    // Repetitions add their points as each one ends.
    for (int n = 1; n <= 3; ++n) {
      f.form->repetitionEnded(n);
      QCOMPARE(s->repetitions().points.size(), static_cast<size_t>(n));
      QTRY_COMPARE(s->seriesPlot().xAxis().range.hi, n + 0.5);
      QCOMPARE(s->seriesPlot().message(), QString());
    }
    // Hidden, the window is brought up to date when it opens again.
    s->hide();
    margin->setText(QStringLiteral("0"));
    QTest::keyClick(margin, Qt::Key_Return);
    f.open();
    QCOMPARE(s->series().count(), before);
  }

  void saveWritesThePictureAndTheCsvFilesWithoutOverwriting() {
    StatsFixture f;
    f.inputFile();
    f.form->repetitionEnded(1);
    StatisticsForm* s = f.open();
    QCoreApplication::processEvents();
    const std::vector<std::string> first = s->Save_Click();
    QCOMPARE(first.size(), size_t{4});
    const fs::path out = f.data() / "OutputData";
    QCOMPARE(fs::path(first[0]), out / "Sample1_Ch1_Stats.png");
    const QImage png(QString::fromStdString(first[0]));
    QCOMPARE(png.width(), static_cast<int>(std::lround(s->width() * s->devicePixelRatioF())));
    QCOMPARE(png.height(), static_cast<int>(std::lround(s->height() * s->devicePixelRatioF())));
    const std::string hist = readFile(out / "Sample1_Ch1_Stats_histogram.csv");
    QCOMPARE(hist.substr(0, hist.find('\n')), std::string("lower,upper,unit,count,out_of_limits"));
    QCOMPARE(static_cast<int>(std::count(hist.begin(), hist.end(), '\n')), s->histogram().layout.bins + 1);
    const std::string trend = readFile(out / "Sample1_Ch1_Stats_trend.csv");
    QCOMPARE(static_cast<int>(std::count(trend.begin(), trend.end(), '\n')), s->series().count() + 1);
    QVERIFY(trend.rfind("channel,cycle,mid_edge,time_s,value,unit,out_of_limits\n1,1,", 0) == 0);
    const std::string series = readFile(out / "Sample1_Ch1_Stats_series.csv");
    QVERIFY(series.rfind("repetition,mean,min,max,unit\n1,", 0) == 0);
    // A second save takes new names; the first files stay.
    const std::vector<std::string> second = s->Save_Click();
    QCOMPARE(fs::path(second.at(0)), out / "Sample1_Ch1_Stats_2.png");
    QCOMPARE(readFile(out / "Sample1_Ch1_Stats_histogram.csv"), hist);
    // A folder that cannot be made: nothing written, the reason in the readout.
    s->outputFolder = [] { return std::string("/dev/null/OutputData"); };
    QVERIFY(s->Save_Click().empty());
    QVERIFY2(s->readout().startsWith(QStringLiteral("Failed to save")), qPrintable(s->readout()));
  }

  // A series from dso-sim with the window open: one point per repetition, the mean, minimum and
  // maximum the log grid shows.
  void seriesFromTheInstrumentFillsTheSeriesTrend() {
    FormFixture f(false);
    Sim sim{f.dir.path() / "commands.log"};
    // Host 150, or 151 in the run on the screen of ratio 2, which may run at the same time.
    QVERIFY(sim.start(qApp->devicePixelRatio() > 1 ? 151 : 150, {"--points", "10000"}));
    f.form->setAcquisition(pm::ui::makeWindowAcquisition({2000, 2000, 1500, 1500, 200}));
    f.find<QLineEdit>("IPAdressText")->setText(sim.address());
    f.find<QCheckBox>("RepeatCheck")->setChecked(true);
    f.find<QLineEdit>("TotalRepeats")->setText(QStringLiteral("3"));
    f.form->Statistics_Click();
    StatisticsForm* s = f.form->statisticsForm();
    QTest::mouseClick(f.find<QPushButton>("WFStartCommand"), Qt::LeftButton);
    QCOMPARE(f.form->logGrid().text(7, 0), std::string("3"));
    QTRY_COMPARE(s->seriesPlot().xAxis().range.hi, 3.5);
    QCOMPARE(s->series().count(), f.form->model().ChResult[0][2].CycleCount);
    const pm::results::RepetitionSeries& r = s->repetitions();
    QCOMPARE(r.points.size(), size_t{3});
    QCOMPARE(r.unit, std::string("s"));
    for (int n = 1; n <= 3; ++n) {
      const pm::results::RepetitionPoint& p = r.points[static_cast<size_t>(n - 1)];
      QCOMPARE(p.repeat, n);
      // Log row n + 4: channel 1's Min, Max and Mean as the log grid shows them (six digits).
      const auto logValue = [&](int col) { return pm::core::readLenient(f.form->logGrid().text(n + 4, col)); };
      QVERIFY(std::fabs(p.min - logValue(1)) <= p.min * 1e-4);
      QVERIFY(std::fabs(p.max - logValue(2)) <= p.max * 1e-4);
      QVERIFY(std::fabs(p.mean - logValue(3)) <= p.mean * 1e-4);
    }
  }
};

PM_UI_TEST(StatisticsTest);
#include "statistics_test.moc"
