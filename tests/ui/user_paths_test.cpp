// SPDX-License-Identifier: GPL-3.0-or-later
// Paths a production test engineer takes through the window, checked against what the window
// itself reports elsewhere: a recorded analysis shown again in the statistics window carries the
// same cycles, statistics and limits as the analysis did; every repetition of a series against
// dso-sim (loopback host 251) says the same in its results line, its record, the log grid and
// the statistics window's series trend.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <map>

#include "core/number_text.h"
#include "results/grid.h"
#include "shell/recorder.h"
#include "sources/csv_line.h"
#include "ui/sim_process.h"
#include "ui/window_acquisition.h"

#include "results/cycle_values.h"
#include "ui/grid_view.h"
#include "ui/statistics_form.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"

using namespace pm::ui::testing;

namespace {

struct PathsFixture : FormFixture {
  std::string wave;
  PathsFixture() : FormFixture(false) {
    wave = (dir.path() / "wave.csv").string();
    writeEncoderWave(wave);
  }
  QComboBox* recordList(pm::ui::StatisticsForm* w) const {
    return w->findChild<QComboBox*>(QStringLiteral("StatRecord"));
  }
  void typeLimit(int row, int col, const QString& text) {
    auto& view = form->resultView();
    view.setCurrentIndex(view.gridModel().index(row, col));
    form->BeginGridEdit();
    auto* edit = find<QLineEdit>("GridEdit");
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
  }
};

// A copy of what the statistics window shows of one channel.
// A main window in a data folder of its own, acquiring from a dso-sim of its own (started by
// the test with the options it needs), message boxes answered by FakeDialogs.
struct SimWindow {
  TempDir dir;
  FakeDialogs dialogs;
  Sim sim{dir.path() / "commands.log"};
  std::unique_ptr<pm::ui::MainForm> form;
  SimWindow() {
    pm::ui::MainFormOptions o;
    o.dataFolder = (dir.path() / "Ostrevan").string();
    o.dialogs = &dialogs;
    o.useResumeFile = false;
    form = std::make_unique<pm::ui::MainForm>(o);
    form->setAcquisition(pm::ui::makeWindowAcquisition({2000, 2000, 1500, 1500, 200}));
  }
};

struct Shown {
  std::string unit;
  std::vector<double> values;
  std::vector<int32_t> edges;
  std::vector<uint8_t> out;
  std::optional<pm::results::CycleLimits> limits;
  double mean, sigma, min, max;
};

Shown shown(const pm::results::CycleSeries& s) {
  return {s.unit, s.values, s.edges, s.outOfLimits, s.limits, s.mean, s.sigma, s.min, s.max};
}

// Equal within float32 rounding of the stored values.
bool near32(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b));
}

// The per-channel results of every record in the data folder's database, by sample index.
struct RecordedChannel {
  double min, max, mean, sigma;
  int count;
  std::string reason;
  int repeat;
};
std::map<int, std::array<RecordedChannel, 4>> recordedResults(const std::filesystem::path& db) {
  std::map<int, std::array<RecordedChannel, 4>> out;
  {
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("paths"));
    d.setDatabaseName(QString::fromStdString(db.string()));
    if (d.open()) {
      QSqlQuery q(d);
      q.exec(QStringLiteral(
          "SELECT m.sample_index, c.channel, c.min, c.max, c.mean, c.sigma, c.total_count, m.reason,"
          " m.repeat_no FROM measurement m JOIN channel_result c ON c.uuid = m.uuid"));
      while (q.next())
        out[q.value(0).toInt()][static_cast<size_t>(q.value(1).toInt() - 1)] = {
            q.value(2).toDouble(), q.value(3).toDouble(), q.value(4).toDouble(),
            q.value(5).toDouble(), q.value(6).toInt(), q.value(7).toString().toStdString(),
            q.value(8).toInt()};
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("paths"));
  return out;
}

// The value of a prefixed grid text ("1.2345m s", "25k Hz", "100 %").
double prefixedValue(const std::string& cell) {
  std::string t = cell.substr(0, cell.find(' '));
  double scale = 1;
  if (!t.empty()) {
    switch (t.back()) {
      case 'n': scale = 1e-9; break;
      case 'u': scale = 1e-6; break;
      case 'm': scale = 1e-3; break;
      case 'k': scale = 1e3; break;
      case 'M': scale = 1e6; break;
      default: break;
    }
    if (scale != 1) t.pop_back();
  }
  return pm::core::readStrict(t).value_or(NAN) * scale;
}

}  // namespace

class UserPathsTest : public QObject {
  Q_OBJECT

 private slots:
  void aRecordShowsTheCyclesOfItsAnalysis_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("vrate");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<int>("limitRow");
    for (const char* t : {"Period", "P.W.", "P.W.(%)", "Duty", "Ample", "Freq.", "rms", "Max", "Min"})
      QTest::newRow(t) << QString::fromLatin1(t) << QStringLiteral("1") << QString() << QString() << -1;
    QTest::newRow("Ample, V Rate 10, limits") << QStringLiteral("Ample") << QStringLiteral("10")
                                              << QStringLiteral("40000") << QStringLiteral("49990") << 2;
    QTest::newRow("Duty, limits") << QStringLiteral("Duty") << QStringLiteral("1")
                                  << QStringLiteral("49") << QStringLiteral("49.9") << 3;
  }
  void aRecordShowsTheCyclesOfItsAnalysis() {
    QFETCH(QString, type);
    QFETCH(QString, vrate);
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(int, limitRow);
    PathsFixture f;
    QCOMPARE(f.form->setRecordSettings({"st", "", true}), std::string());
    f.find<QComboBox>("ChInputSignal(0)")->setCurrentText(type);
    f.find<QLineEdit>("VRate(0)")->setText(vrate);
    if (limitRow >= 0) {
      // Limits typed first, so that the file input's record carries them.
      QVERIFY(f.form->inputFromFile(f.wave));
      f.typeLimit(limitRow, 8, lower);
      f.typeLimit(limitRow, 9, upper);
    }
    QVERIFY(f.form->inputFromFile(f.wave));
    f.form->Statistics_Click();
    pm::ui::StatisticsForm* w = f.form->statisticsForm();
    QVERIFY(w);
    w->setChannel(0);
    const Shown live = shown(w->series());
    QVERIFY(!live.values.empty());
    if (limitRow >= 0) {
      QVERIFY(live.limits);
      QVERIFY(std::count(live.out.begin(), live.out.end(), 1) > 0);
    }
    QComboBox* list = f.recordList(w);
    QVERIFY(list && list->count() >= 2);
    list->setCurrentIndex(1);
    emit list->activated(1);
    QCOMPARE(w->recordChoice(), 1);
    const Shown rec = shown(w->series());
    QCOMPARE(rec.unit, live.unit);
    QCOMPARE(rec.values.size(), live.values.size());
    for (size_t k = 0; k < live.values.size(); ++k) {
      QVERIFY2(near32(rec.values[k], live.values[k]),
               qPrintable(QStringLiteral("cycle %1: recorded %2, analysed %3")
                              .arg(k)
                              .arg(rec.values[k], 0, 'g', 17)
                              .arg(live.values[k], 0, 'g', 17)));
      QCOMPARE(rec.edges[k], live.edges[k]);
      QCOMPARE(rec.out[k], live.out[k]);
    }
    QCOMPARE(rec.limits.has_value(), live.limits.has_value());
    if (live.limits) {
      QVERIFY(near32(rec.limits->lower, live.limits->lower));
      QVERIFY(near32(rec.limits->upper, live.limits->upper));
    }
    for (auto [a, b, what] : {std::tuple{rec.mean, live.mean, "mean"}, {rec.sigma, live.sigma, "sigma"},
                              {rec.min, live.min, "min"}, {rec.max, live.max, "max"}})
      QVERIFY2(near32(a, b), qPrintable(QStringLiteral("%1: recorded %2, analysed %3")
                                            .arg(QLatin1String(what))
                                            .arg(a, 0, 'g', 17)
                                            .arg(b, 0, 'g', 17)));
  }

  // A limit typed into the grid analyses the shown channels again with the same settings: the
  // statistics and counts they show stay as they were, whatever the type.
  void aLimitEditLeavesTheStatisticsAsTheyWere_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("gate");
    for (const char* t : {"Period", "P.W.", "P.W.(%)", "Duty", "Ample", "Freq.", "rms", "Max", "Min"}) {
      QTest::newRow(t) << QString::fromLatin1(t) << false;
      QTest::newRow((std::string(t) + ", gate and margin").c_str()) << QString::fromLatin1(t) << true;
    }
  }
  void aLimitEditLeavesTheStatisticsAsTheyWere() {
    QFETCH(QString, type);
    QFETCH(bool, gate);
    PathsFixture f;
    for (int ch = 0; ch < 3; ++ch)
      f.find<QComboBox>(("ChInputSignal(" + std::to_string(ch) + ")").c_str())->setCurrentText(type);
    if (gate) {
      f.find<QComboBox>("ChInputSignal(3)")->setCurrentText(QStringLiteral("Gate"));
      f.find<QLineEdit>("LimitPoints")->setText(QStringLiteral("1"));
    }
    QVERIFY(f.form->inputFromFile(f.wave));
    auto cells = [&] {
      std::vector<std::string> v;
      for (int row = 2; row < 10; ++row)
        for (int col = 3; col <= 7; ++col) v.push_back(f.form->resultGrid().text(row, col));
      return v;
    };
    const std::vector<std::string> before = cells();
    const int32_t total = f.form->model().ChResult[0][pm::core::kTime].TotalCount;
    QVERIFY(total > 0);
    f.typeLimit(2, 9, QStringLiteral("100"));
    f.typeLimit(3, 8, QStringLiteral("10"));
    QCOMPARE(cells(), before);
    for (int kind = 0; kind < pm::core::kKinds; ++kind)
      QCOMPARE(f.form->model().ChResult[0][static_cast<size_t>(kind)].TotalCount, total);
  }

  // The encoder frame is read by a run at its start like the other analysis settings: it stays
  // disabled while the run goes on, so that what the series measures and judges is what the
  // frame shows, and opens again when it ends.
  void theEncoderFrameIsLockedWhileASeriesRuns() {
    SimWindow window;
    Sim& sim = window.sim;
    auto& form = window.form;
    QVERIFY(sim.start(252, {"--points", "5000", "--acquire-ms", "200"}));
    form->findChild<QLineEdit*>(QStringLiteral("IPAdressText"))->setText(sim.address());
    form->findChild<QCheckBox*>(QStringLiteral("RepeatCheck"))->setChecked(true);
    form->findChild<QLineEdit*>(QStringLiteral("TotalRepeats"))->setText(QStringLiteral("2"));
    const QStringList names = {"EncoderA",        "EncoderB",         "EncoderZ",
                               "EncoderPPR",      "EncoderPhaseLow",  "EncoderPhaseHigh",
                               "EncoderStateLow", "EncoderStateHigh"};
    for (const QString& n : names) QVERIFY2(form->findChild<QWidget*>(n), qPrintable(n));
    QStringList enabledDuringRun;
    int probes = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!form->acquisitionRunning()) return;
      ++probes;
      for (const QString& n : names)
        if (form->findChild<QWidget*>(n)->isEnabled() && !enabledDuringRun.contains(n))
          enabledDuringRun << n;
    });
    timer.start(10);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("WFStartCommand")), Qt::LeftButton);
    timer.stop();
    QVERIFY(probes > 0);
    QCOMPARE(enabledDuringRun, QStringList());
    for (const QString& n : names) QVERIFY2(form->findChild<QWidget*>(n)->isEnabled(), qPrintable(n));
  }

  // A record setting that cannot be used (a database address of the wrong kind, a station file
  // that cannot be opened) is said at once, and then by every analysis that writes a results
  // line: its record is not lost without a word.
  void aRecordThatCannotBeWrittenIsSaidByEveryAnalysis_data() {
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("fileIsAFolder");
    QTest::newRow("database of another kind") << QStringLiteral("mysql://pm@127.0.0.1/line") << false;
    QTest::newRow("station file is a folder") << QString() << true;
  }
  void aRecordThatCannotBeWrittenIsSaidByEveryAnalysis() {
    QFETCH(QString, database);
    QFETCH(bool, fileIsAFolder);
    PathsFixture f;
    if (fileIsAFolder) {  // the window opened the file at its start
      const std::filesystem::path db = f.data() / "OutputData" / "pulsemeter.sqlite";
      for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(db.string() + end);
      std::filesystem::create_directories(db);
    }
    QVERIFY(!f.form->setRecordSettings({"st", database.toStdString(), false}).empty());
    const QString failed = QString::fromStdString(pm::shell::recordFailedText(""));
    QVERIFY(f.form->inputFromFile(f.wave));
    QCOMPARE(fileLines(f.data() / "OutputData" / "ResultData.csv").size(), size_t{3});
    QVERIFY2(f.form->statusText(1).startsWith(failed), qPrintable(f.form->statusText(1)));
    f.form->LimitPoints_KeyPress(13);  // the margin's re-analysis writes a line too
    QCOMPARE(fileLines(f.data() / "OutputData" / "ResultData.csv").size(), size_t{4});
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Record"));
    QVERIFY2(f.dialogs.messages[0].text.startsWith(failed), qPrintable(f.dialogs.messages[0].text));
  }

  // An acquisition saved with "Do" and read back as a file gives the same cycles, within one,
  // and the same statistics, within what one edge moved by a sample makes (the file path finds
  // its levels from the volts, the instrument path from the converter codes), whatever the type
  // and the transfer's code width.
  void aSavedAcquisitionReadBackGivesTheSameResults_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("host");
    const int host = 253;  // one case at a time
    for (const char* mode : {"NORMAL", "HIGH_RES"})
      for (const char* t : {"Period", "P.W.", "P.W.(%)", "Duty", "Ample", "Freq.", "rms", "Max", "Min"})
        QTest::newRow((std::string(t) + ", " + mode).c_str())
            << QString::fromLatin1(t) << QString::fromLatin1(mode) << host;
  }
  void aSavedAcquisitionReadBackGivesTheSameResults() {
    QFETCH(QString, type);
    QFETCH(QString, mode);
    QFETCH(int, host);
    SimWindow window;
    Sim& sim = window.sim;
    const TempDir& dir = window.dir;
    auto& form = window.form;
    QVERIFY(sim.start(host, {"--points", "20000", "--noise", "0.05", "--jitter", "1", "--seed", "7", "--mode", mode}));
    form->findChild<QLineEdit*>(QStringLiteral("IPAdressText"))->setText(sim.address());
    for (int ch = 0; ch < 3; ++ch)
      form->findChild<QComboBox*>(QStringLiteral("ChInputSignal(%1)").arg(ch))->setCurrentText(type);
    form->findChild<QLineEdit*>(QStringLiteral("VRate(1)"))->setText(QStringLiteral("10"));
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("WFStartCommand")), Qt::LeftButton);
    QCOMPARE(form->state().InputKind, std::string("DSO"));
    const int kind = pm::core::resultKind(pm::core::signalTypeFromText(0, type.toStdString()));
    QVERIFY(kind >= 0);
    std::array<pm::core::ChannelResult, 3> acquired;
    for (int ch = 0; ch < 3; ++ch) acquired[static_cast<size_t>(ch)] = form->model().ChResult[ch][kind];
    form->findChild<QCheckBox*>(QStringLiteral("SaveWavesCheck"))->setChecked(true);
    form->WaveSave_Click();
    const std::filesystem::path saved = dir.path() / "Ostrevan" / "Data" / "Sample1.csv";
    QVERIFY(std::filesystem::exists(saved));
    QVERIFY(form->inputFromFile(saved.string()));
    for (int ch = 0; ch < 3; ++ch) {
      const pm::core::ChannelResult& a = acquired[static_cast<size_t>(ch)];
      const pm::core::ChannelResult& r = form->model().ChResult[ch][kind];
      if (ch < 2) QVERIFY(a.TotalCount > 10);
      QVERIFY2(std::abs(r.TotalCount - a.TotalCount) <= 1,
               qPrintable(QStringLiteral("ch%1: file %2 cycles, instrument %3").arg(ch + 1).arg(r.TotalCount).arg(a.TotalCount)));
      const double scale = std::max(std::fabs(a.MinValue), std::fabs(a.MaxValue));
      for (auto [x, y, what] : {std::tuple{r.MinValue, a.MinValue, "min"}, {r.MaxValue, a.MaxValue, "max"},
                                {r.MeanValue, a.MeanValue, "mean"}, {r.SigmaValue, a.SigmaValue, "sigma"}})
        QVERIFY2(std::fabs(x - y) <= 1e-2 * scale,
                 qPrintable(QStringLiteral("ch%1 %2: file %3, instrument %4")
                                .arg(ch + 1).arg(QLatin1String(what)).arg(x, 0, 'g', 10).arg(y, 0, 'g', 10)));
    }
  }

  // A series of four with noise and jitter, channels 1-3 of three kinds of type, keeping cycles.
  void everyRepetitionOfASeriesSaysTheSameEverywhere() {
    SimWindow window;
    Sim& sim = window.sim;
    const TempDir& dir = window.dir;
    FakeDialogs& dialogs = window.dialogs;
    auto& form = window.form;
    QVERIFY(sim.start(251, {"--points", "20000", "--acquire-ms", "50", "--noise", "0.05",
                            "--jitter", "2"}));
    QCOMPARE(form->setRecordSettings({"st", "", true}), std::string());
    auto find = [&](const char* n) { return form->findChild<QWidget*>(QString::fromUtf8(n)); };
    qobject_cast<QLineEdit*>(find("IPAdressText"))->setText(sim.address());
    qobject_cast<QComboBox*>(find("ChInputSignal(1)"))->setCurrentText(QStringLiteral("Duty"));
    qobject_cast<QComboBox*>(find("ChInputSignal(2)"))->setCurrentText(QStringLiteral("P.W.(%)"));
    qobject_cast<QLineEdit*>(find("VRate(1)"))->setText(QStringLiteral("10"));
    qobject_cast<QCheckBox*>(find("RepeatCheck"))->setChecked(true);
    qobject_cast<QLineEdit*>(find("TotalRepeats"))->setText(QStringLiteral("4"));
    form->Statistics_Click();
    pm::ui::StatisticsForm* w = form->statisticsForm();
    QVERIFY(w);
    QTest::mouseClick(qobject_cast<QPushButton*>(find("WFStartCommand")), Qt::LeftButton);
    QVERIFY(!form->acquisitionRunning());
    QVERIFY2(dialogs.messages.empty(),
             qPrintable(dialogs.messages.empty() ? QString() : dialogs.messages.front().text));

    const auto lines = fileLines(dir.path() / "Ostrevan" / "OutputData" / "ResultData.csv");
    QCOMPARE(lines.size(), size_t{2 + 4});
    const auto recorded = recordedResults(dir.path() / "Ostrevan" / "OutputData" / "pulsemeter.sqlite");
    QCOMPARE(recorded.size(), size_t{4});
    const pm::results::Grid& log = form->logGrid();
    for (int rep = 1; rep <= 4; ++rep) {
      const std::vector<std::string> f = pm::sources::SplitCsvLine(lines[static_cast<size_t>(1 + rep)]);
      QCOMPARE(f.at(0), "Sample" + std::to_string(rep));
      QVERIFY(recorded.count(rep));
      for (int ch = 0; ch < 3; ++ch) {
        const RecordedChannel& r = recorded.at(rep)[static_cast<size_t>(ch)];
        QCOMPARE(r.reason, std::string("acquisition"));
        QCOMPARE(r.repeat, rep);
        const double line[5] = {*pm::core::readStrict(f.at(1 + 6 * ch)), *pm::core::readStrict(f.at(2 + 6 * ch)),
                                *pm::core::readStrict(f.at(3 + 6 * ch)), *pm::core::readStrict(f.at(4 + 6 * ch)),
                                *pm::core::readStrict(f.at(5 + 6 * ch))};
        const double rec[5] = {r.min, r.max, r.mean, r.sigma, static_cast<double>(r.count)};
        for (int k = 0; k < 5; ++k) {
          // The results line holds 15 digits; the record the double itself.
          QVERIFY2(std::fabs(line[k] - rec[k]) <= 1e-14 * std::fabs(rec[k]),
                   qPrintable(QStringLiteral("repetition %1 ch%2 value %3: line %4, record %5")
                                  .arg(rep).arg(ch + 1).arg(k).arg(line[k], 0, 'g', 17).arg(rec[k], 0, 'g', 17)));
          // The log grid row of the repetition shows the same, with five or six digits.
          const double shown = k == 4 ? *pm::core::readStrict(log.text(4 + rep, 1 + 5 * ch + k))
                                      : prefixedValue(log.text(4 + rep, 1 + 5 * ch + k));
          QVERIFY2(std::fabs(shown - rec[k]) <= 1e-4 * std::fabs(rec[k]) + 1e-12,
                   qPrintable(QStringLiteral("repetition %1 ch%2 value %3: log grid \"%4\", record %5")
                                  .arg(rep).arg(ch + 1).arg(k)
                                  .arg(QString::fromStdString(log.text(4 + rep, 1 + 5 * ch + k)))
                                  .arg(rec[k], 0, 'g', 17)));
        }
        // The series trend: the repetition's mean, min and max in the unit of the cycles.
        w->setChannel(ch);
        const auto& points = w->repetitions().points;
        QCOMPARE(points.size(), size_t{4});
        const pm::results::RepetitionPoint& p = points[static_cast<size_t>(rep - 1)];
        QCOMPARE(p.repeat, rep);
        const double mean = ch == 2 ? 100.0 : r.mean;
        QVERIFY2(p.mean == mean && p.min == r.min && p.max == r.max,
                 qPrintable(QStringLiteral("repetition %1 ch%2: trend %3 %4 %5, record %6 %7 %8")
                                .arg(rep).arg(ch + 1).arg(p.mean).arg(p.min).arg(p.max)
                                .arg(mean).arg(r.min).arg(r.max)));
      }
    }
  }
};

PM_UI_TEST(UserPathsTest);
#include "user_paths_test.moc"
