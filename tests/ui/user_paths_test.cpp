// Paths a production test engineer takes through the window, checked against what the window
// itself reports elsewhere: a recorded analysis shown again in the statistics window carries the
// same cycles, statistics and limits as the analysis did.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <cmath>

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
};

PM_UI_TEST(UserPathsTest);
#include "user_paths_test.moc"
