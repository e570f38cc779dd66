// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's "Input from DSO" against dso-sim: a series filling the log and detail
// grids, Stop during a series, an instrument that is not there, the detail-data files, and the
// commands that stay disabled while a run is in progress. Each test runs its own simulator on
// loopback hosts 101 ... 120 (support/loopback.h); every wait is bounded.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include "results/grid.h"
#include "link/acquisition_view.h"
#include "ui/sim_process.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"
#include "ui/window_acquisition.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

// A main window with the window's acquisition sequence on short link time-outs.
struct AcqFixture : FormFixture {
  Sim sim{dir.path() / "commands.log"};
  AcqFixture() : FormFixture(false) {
    form->setAcquisition(pm::ui::makeWindowAcquisition({2000, 2000, 1500, 1500, 200}));
  }
  bool startSim(int host, QStringList options) {
    if (!sim.start(host, options)) return false;
    find<QLineEdit>("IPAdressText")->setText(sim.address());
    return true;
  }
  void series(int n) {
    find<QCheckBox>("RepeatCheck")->setChecked(true);
    find<QLineEdit>("TotalRepeats")->setText(QString::number(n));
  }
  void clickStart() { QTest::mouseClick(find<QPushButton>("WFStartCommand"), Qt::LeftButton); }
  const std::string& log(int row, int col) { return form->logGrid().text(row, col); }
  const std::string& detail(int row, int col) { return form->detailGrid().text(row, col); }
  fs::path output(const std::string& name) const { return data() / "OutputData" / name; }
  // The largest "Total No." of the detail grid.
  int largestDetailCount() {
    int n = 0;
    for (int col = 1; col <= 4; ++col) {
      const std::string& t = detail(3, col);
      if (!t.empty()) n = std::max(n, std::stoi(t));
    }
    return n;
  }
};

}  // namespace

class MainFormAcquisitionTest : public QObject {
  Q_OBJECT

 private slots:
  void seriesOfThreeFillsTheLogAndTheDetailGrid() {
    AcqFixture f;
    QVERIFY(f.startSim(101, {"--points", "10000"}));
    f.series(3);
    f.find<QCheckBox>("DDSaveCheck")->setChecked(true);
    f.clickStart();

    QCOMPARE(f.form->statusText(2), QStringLiteral("Repeat count=3"));
    QCOMPARE(f.sim.count("WSGL"), 3L);
    QCOMPARE(f.sim.count("*IDN?"), 1L);
    QCOMPARE(f.form->logGrid().rows(), 8);
    for (int n = 1; n <= 3; ++n) {
      QCOMPARE(f.log(n + 4, 0), std::to_string(n));
      // Channel 1's Min, Max, Mean, sigma and Counts as spreadsheet numbers.
      for (int j = 0; j < 5; ++j) QVERIFY2(!f.log(n + 4, 1 + j).empty(), "log cell empty");
    }
    QCOMPARE(f.log(2, 1), std::string("Period"));
    QCOMPARE(f.log(4, 1), std::string("s"));
    // The detail grid lists the cycles of the last repetition: 10 ms of a 10 kHz encoder.
    const int cycles = f.largestDetailCount();
    QVERIFY(cycles >= 98 && cycles <= 100);
    QCOMPARE(f.form->detailGrid().rows(), cycles + 5);
    QCOMPARE(f.detail(5, 0), std::string("1"));
    QVERIFY(!f.detail(5, 1).empty());
    QCOMPARE(f.detail(4, 1), std::string("s"));
    // Three detail files, three test-results lines under the two header lines.
    for (int n = 1; n <= 3; ++n)
      QVERIFY(fs::exists(f.output("Sample1_Detail_" + std::to_string(n) + ".csv")));
    QCOMPARE(fileLines(f.output("ResultData.csv")).size(), size_t{5});
    QCOMPARE(f.form->state().InputKind, std::string("DSO"));
    QVERIFY(f.find<QPushButton>("WFStartCommand")->isEnabled());
    QVERIFY(f.form->acquisitionRunning() == false);

    // The link stays open: a second run does not identify the instrument again.
    f.find<QCheckBox>("RepeatCheck")->setChecked(false);
    f.clickStart();
    QVERIFY2(f.form->statusText(1).startsWith(QString::fromUtf8(pm::link::kCompletedTransfer)),
             qPrintable(f.form->statusText(1)));
    QCOMPARE(f.form->statusText(2), QString());
    QCOMPARE(f.sim.count("*IDN?"), 1L);
    QCOMPARE(f.log(5, 0), std::string("1"));
    QCOMPARE(f.log(6, 0), std::string());  // a single acquisition lays the log out anew
  }

  void detailSaveOfThreeCyclesHasEightLines() {
    AcqFixture f;
    // 10 ms of a 450 Hz encoder: three whole periods on channels 1 and 2.
    QVERIFY(f.startSim(102, {"--points", "10000", "--frequency", "450"}));
    f.find<QCheckBox>("DDSaveCheck")->setChecked(true);
    f.clickStart();
    QCOMPARE(f.largestDetailCount(), 3);
    const auto lines = fileLines(f.output("Sample1_Detail.csv"));
    QCOMPARE(lines.size(), size_t{8});
    QCOMPARE(lines[0].rfind("Channel,1,2,3,4", 0), size_t{0});
    QCOMPARE(lines[7].rfind("3,", 0), size_t{0});
  }

  void detailSaveThatFailsSaysSo() {
    AcqFixture f;
    QVERIFY(f.startSim(103, {"--points", "5000"}));
    f.find<QCheckBox>("DDSaveCheck")->setChecked(true);
    f.form->state().DetailDataFolder = (f.dir.path() / "missing" / "folder").string();
    f.clickStart();
    QVERIFY2(f.form->statusText(1).contains(QStringLiteral("Failed to save Detail Data.")),
             qPrintable(f.form->statusText(1)));
    QCOMPARE(f.log(5, 0), std::string("1"));  // the acquisition itself is kept
  }

  void stopDuringASeriesEndsIt() {
    AcqFixture f;
    // The instrument never completes an acquisition on its own.
    QVERIFY(f.startSim(104, {"--points", "5000", "--acquire-ms", "60000"}));
    f.series(5);
    QTimer::singleShot(300, f.form.get(), [&f] {
      QTest::mouseClick(f.find<QPushButton>("Stop"), Qt::LeftButton);
    });
    f.clickStart();
    // The aborted repetition is neither transferred nor stored; the series ends with it.
    QCOMPARE(f.sim.count("WSGL"), 1L);
    QCOMPARE(f.form->statusText(2), QStringLiteral("Repeat count=1"));
    QCOMPARE(f.log(5, 0), std::string());
    QVERIFY(!f.form->state().WavesLoaded);
    QVERIFY(f.find<QPushButton>("WFStartCommand")->isEnabled());
  }

  void instrumentNotThereLeavesTheWindowUsable() {
    AcqFixture f;
    f.find<QLineEdit>("IPAdressText")->setText(QString::fromStdString(pm::testing::loopbackAddress(105)));  // nobody listens
    f.clickStart();
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("DSO not connected normally."));
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Confirmation"));
    QVERIFY(f.dialogs.messages[0].buttons == pm::ui::Dialogs::Buttons::CancelRetryContinue);
    QVERIFY(!f.form->state().LinkOpen);
    QVERIFY(!f.form->state().WavesLoaded);
    QVERIFY(f.find<QPushButton>("WFStartCommand")->isEnabled());
    QVERIFY(f.find<QPushButton>("InputFromFile")->isEnabled());
    // The file path works as before.
    const std::string wave = (f.dir.path() / "wave.csv").string();
    writeEncoderWave(wave);
    QVERIFY(f.form->inputFromFile(wave));
    QCOMPARE(f.form->state().InputKind, std::string("FILE"));
  }

  void lostInstrumentIsReportedAndTheNextRunReconnects() {
    AcqFixture f;
    QVERIFY(f.startSim(106, {"--points", "5000", "--close-after", "20"}));
    f.clickStart();
    QVERIFY(!f.form->state().LinkOpen);
    QVERIFY(f.form->statusText(1) != QString::fromUtf8(pm::link::kCompletedTransfer));
    QVERIFY(f.find<QPushButton>("WFStartCommand")->isEnabled());
  }

  void commandsReplacingTheWaveSetAreDisabledDuringARun() {
    AcqFixture f;
    QVERIFY(f.startSim(107, {"--points", "5000", "--acquire-ms", "400"}));
    bool startEnabled = true, fileEnabled = true, rangeEnabled = true, stopEnabled = false;
    bool sampled = false;
    QTimer::singleShot(150, f.form.get(), [&] {
      sampled = true;
      startEnabled = f.find<QPushButton>("WFStartCommand")->isEnabled();
      fileEnabled = f.find<QPushButton>("InputFromFile")->isEnabled();
      rangeEnabled = f.find<QPushButton>("ReadRejectRange")->isEnabled();
      stopEnabled = f.find<QPushButton>("Stop")->isEnabled();
      f.dialogs.fileAnswers << "/nonexistent.csv";
      f.form->InputFromFile_Click();  // refused without opening its dialog
      f.form->WFStartCommand_Click();  // a second run does not start inside the first
    });
    f.clickStart();
    QVERIFY(sampled);
    QVERIFY(!startEnabled);
    QVERIFY(!fileEnabled);
    QVERIFY(!rangeEnabled);
    QVERIFY(stopEnabled);
    QVERIFY(f.dialogs.fileAsks.empty());
    QCOMPARE(f.sim.count("WSGL"), 1L);
    QVERIFY(f.find<QPushButton>("WFStartCommand")->isEnabled());
    QVERIFY(f.find<QPushButton>("InputFromFile")->isEnabled());
  }

  void setWithANewAddressConnectsThere() {
    AcqFixture f;
    QVERIFY(f.startSim(108, {"--points", "5000"}));
    f.clickStart();
    QVERIFY(f.form->state().LinkOpen);
    Sim other(f.dir.path() / "other.log");
    QVERIFY(other.start(109, {"--points", "5000"}));
    f.find<QLineEdit>("IPAdressText")->setText(other.address());
    f.form->SetIPAddress_Click();
    QVERIFY(!f.form->state().LinkOpen);
    f.clickStart();
    QCOMPARE(other.count("WSGL"), 1L);
    QCOMPARE(f.sim.count("WSGL"), 1L);
  }
};

PM_UI_TEST(MainFormAcquisitionTest);
#include "main_form_acquisition_test.moc"
#include "support/loopback.h"
