// SPDX-License-Identifier: GPL-3.0-or-later
// Series of the main window through its AcquisitionPort against dso-sim: the sample index of
// every results line over failures, restarts and Stop, the settings a series reads (disabled
// while it runs, never reverted at its end), closing the window during a series, and the
// messages of a results file or a data folder that cannot be written. Loopback hosts 231 ...
// 249; every wait is bounded.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>

#include "link/acquisition_view.h"
#include "ui/sim_process.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"
#include "ui/window_acquisition.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

// Main windows on one data folder, one after the other, each with the window's acquisition
// sequence on short link time-outs; the resume file carries the settings from one to the next.
struct SeriesFixture {
  TempDir dir;
  FakeDialogs dialogs;
  Sim sim{dir.path() / "commands.log"};
  std::unique_ptr<pm::ui::MainForm> form;

  SeriesFixture() { start(); }
  void start() {
    form.reset();
    pm::ui::MainFormOptions o;
    o.dataFolder = data().string();
    o.dialogs = &dialogs;
    form = std::make_unique<pm::ui::MainForm>(o);
    form->setAcquisition(pm::ui::makeWindowAcquisition({2000, 2000, 1500, 1500, 200}));
  }
  fs::path data() const { return dir.path() / "Ostrevan"; }
  fs::path results() const { return data() / "OutputData" / "ResultData.csv"; }
  template <class T>
  T* find(const char* name) const {
    return form->findChild<T*>(QString::fromUtf8(name));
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
  void single() { find<QCheckBox>("RepeatCheck")->setChecked(false); }
  void clickStart() { QTest::mouseClick(find<QPushButton>("WFStartCommand"), Qt::LeftButton); }
  QString index() const { return find<QLineEdit>("SampleIndex")->text(); }
  // The first field of every results line ("Sample3").
  std::vector<std::string> lineNames() const {
    std::vector<std::string> names;
    const auto lines = fileLines(results());
    for (size_t i = 2; i < lines.size(); ++i) names.push_back(lines[i].substr(0, lines[i].find(',')));
    return names;
  }
};

// Runs check() every 10 ms while the form's run is in progress (the run lets events through in
// every wait on the instrument); counts the calls.
class WhileRunning {
 public:
  WhileRunning(pm::ui::MainForm& w, std::function<void()> check) : w_(w), check_(std::move(check)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!w_.acquisitionRunning()) return;
      ++calls;
      check_();
    });
    timer_.start(10);
  }
  int calls = 0;

 private:
  pm::ui::MainForm& w_;
  std::function<void()> check_;
  QTimer timer_;
};

}  // namespace

class MainFormSeriesTest : public QObject {
  Q_OBJECT

 private slots:
  // The Index box shows the index of the line just written while the series runs; the resume
  // file keeps the next one, so the first line after a restart does not repeat the last.
  void indexesRunOnWithoutGapsOrRepeatsOverARestart() {
    SeriesFixture f;
    QVERIFY(f.startSim(231, {"--points", "5000", "--acquire-ms", "150"}));
    f.series(3);
    {
      int mismatches = 0;
      WhileRunning probe(*f.form, [&] {
        const auto names = f.lineNames();
        const QString expected = names.empty() ? QStringLiteral("1")
                                               : QString::fromStdString(names.back().substr(6));
        if (f.index() != expected) ++mismatches;
      });
      f.clickStart();
      QVERIFY(probe.calls > 0);
      QCOMPARE(mismatches, 0);
    }
    QCOMPARE(f.index(), QStringLiteral("3"));
    QCOMPARE(f.lineNames(), (std::vector<std::string>{"Sample1", "Sample2", "Sample3"}));

    f.form->close();  // the resume file is written
    f.start();
    QCOMPARE(f.index(), QStringLiteral("4"));
    f.single();
    f.clickStart();
    QCOMPARE(f.lineNames(),
             (std::vector<std::string>{"Sample1", "Sample2", "Sample3", "Sample4"}));
    QCOMPARE(f.index(), QStringLiteral("4"));
    // A new sample name starts again at 1.
    f.find<QLineEdit>("SampleNo")->setText(QStringLiteral("Lot"));
    f.form->SampleNo_KeyPress(13);
    f.clickStart();
    QCOMPARE(f.lineNames().back(), std::string("Lot1"));
  }

  // A series reads its settings when it starts; they cannot be changed while it runs, and a text
  // changed meanwhile by the program itself is not reverted at its end.
  void settingsOfASeriesAreLockedWhileItRunsAndNeverReverted() {
    SeriesFixture f;
    QVERIFY(f.startSim(232, {"--points", "5000", "--acquire-ms", "150"}));
    f.series(2);
    f.find<QLineEdit>("PLevel")->setText(QStringLiteral("40"));
    QStringList enabledDuringRun;
    bool acted = false;
    WhileRunning probe(*f.form, [&] {
      for (QWidget* w : f.form->runSettingControls())
        if (w->isEnabled()) enabledDuringRun << w->objectName();
      if (acted) return;
      acted = true;
      QTest::keyClicks(f.find<QLineEdit>("PLevel"), QStringLiteral("5"));  // refused
      f.find<QLineEdit>("LimitPoints")->setText(QStringLiteral("2"));
      f.find<QPlainTextEdit>("Comment")->setPlainText(QStringLiteral("typed during the series"));
    });
    f.clickStart();
    QVERIFY(acted);
    QCOMPARE(enabledDuringRun, QStringList());
    for (const char* name : {"PLevel", "SampleIndex", "SigName(0)", "DispOffCheck(2)",
                             "ChInputSignal(1)", "TotalRepeats", "DaqCheck", "WDSaveCheck"})
      QVERIFY2(f.find<QWidget>(name)->isEnabled(), name);
    QCOMPARE(f.find<QLineEdit>("PLevel")->text(), QStringLiteral("40"));
    QCOMPARE(f.find<QLineEdit>("LimitPoints")->text(), QStringLiteral("2"));
    QCOMPARE(f.find<QPlainTextEdit>("Comment")->toPlainText(),
             QStringLiteral("typed during the series"));
    QCOMPARE(f.lineNames(), (std::vector<std::string>{"Sample1", "Sample2"}));
  }

  // The status bar counts the seconds of the wait, and Stop is the way out: nothing of that
  // acquisition is transferred or stored.
  void stopDuringTheWaitEndsTheSeriesAndTheStatusSaysSo() {
    SeriesFixture f;
    QVERIFY(f.startSim(233, {"--points", "5000", "--acquire-ms", "60000"}));
    f.series(3);
    QString seen;
    WhileRunning probe(*f.form, [&] {
      const QString t = f.form->statusText(1);
      if (seen.isEmpty() && t.contains(QStringLiteral("Waiting 1 s"))) {
        seen = t;
        QTest::mouseClick(f.find<QPushButton>("Stop"), Qt::LeftButton);
      }
    });
    f.clickStart();
    QCOMPARE(seen, QStringLiteral("Acquiring New Data. Waiting 1 s; Stop ends the wait."));
    QCOMPARE(f.form->statusText(1), QString::fromUtf8(pm::link::kStoppedInWait));
    QVERIFY(!fs::exists(f.results()));
    QCOMPARE(f.index(), QStringLiteral("1"));
    QCOMPARE(f.sim.count("DTWAVE?"), 0L);
    QCOMPARE(f.sim.countOnce("GTL", 1), 1L);
    QVERIFY(f.find<QPushButton>("WFStartCommand")->isEnabled());
  }

  // Closing the window ends the series at its next step, hands the instrument back ("GTL") and
  // keeps the index of the last line written for the next start.
  void closingTheWindowDuringASeriesEndsItAndSendsGtl() {
    SeriesFixture f;
    QVERIFY(f.startSim(234, {"--points", "5000", "--acquire-ms", "100"}));
    f.series(1000);
    bool closed = false;
    WhileRunning probe(*f.form, [&] {
      if (closed || f.lineNames().empty()) return;
      closed = true;
      f.form->close();
    });
    f.clickStart();
    QVERIFY(closed);
    // The window closes once the run has ended: its resume file is written then.
    const fs::path resumeFile = f.data() / "Parameter" / "Resume340.txt";
    QVERIFY(!fs::exists(resumeFile));
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(resumeFile), 5000);
    const auto names = f.lineNames();
    QVERIFY(!names.empty() && names.size() < 1000);
    QCOMPARE(f.sim.countOnce("GTL", 1), 1L);
    // The resume file holds the next index.
    const auto resume = fileLines(resumeFile);
    QVERIFY(resume.size() > 4);
    QCOMPARE(resume[3].substr(resume[3].find(',') + 1),
             std::to_string(std::stoi(names.back().substr(6)) + 1));
  }

  // A results file that cannot be written stops the series with a message box naming the file
  // and the reason; the index is not used up.
  void resultsFileThatCannotBeWrittenStopsTheSeries() {
    SeriesFixture f;
    QVERIFY(f.startSim(235, {"--points", "5000", "--acquire-ms", "0"}));
    fs::create_directories(f.results());  // a folder in the file's place
    f.series(5);
    f.clickStart();
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    const FakeDialogs::Message& m = f.dialogs.messages[0];
    QCOMPARE(m.title, QStringLiteral("Test Results"));
    QCOMPARE(m.text, QStringLiteral("Failed to save Test Results. Cannot open the file: Is a "
                                    "directory.\n%1\nThe series has been stopped.")
                         .arg(QString::fromStdString(f.results().string())));
    QCOMPARE(f.sim.countOnce("WSGL", 1), 1L);
    QCOMPARE(f.index(), QStringLiteral("1"));
  }

  // A data folder that cannot be made is reported at start-up, and the program's files do not
  // go to the current directory instead.
  void dataFolderThatCannotBeMadeIsReported() {
    TempDir dir;
    fs::create_directories(dir.path() / "cwd");
    std::ofstream(dir.path() / "file") << "x";
    fs::current_path(dir.path() / "cwd");
    FakeDialogs dialogs;
    pm::ui::MainFormOptions o;
    o.dataFolder = (dir.path() / "file" / "Ostrevan").string();
    o.dialogs = &dialogs;
    {
      pm::ui::MainForm w(o);
      QCOMPARE(dialogs.messages.size(), size_t{1});
      QCOMPARE(dialogs.messages[0].title, QStringLiteral("Data Folder"));
      QVERIFY2(dialogs.messages[0].text.startsWith(
                   QStringLiteral("The data folder %1 cannot be created: ").arg(QString::fromStdString(o.dataFolder))),
               qPrintable(dialogs.messages[0].text));
      QCOMPARE(w.dataFolder(), o.dataFolder);
      w.close();  // its resume file cannot be written either: said before the window goes
      QCOMPARE(dialogs.messages.size(), size_t{2});
      QCOMPARE(dialogs.messages[1].title, QStringLiteral("Settings"));
    }
    QVERIFY(fs::is_empty(dir.path() / "cwd"));
    fs::current_path(fs::temp_directory_path());
  }

  // A resume file that cannot be saved at close is reported before the window goes.
  void resumeFileThatCannotBeSavedIsReportedAtClose() {
    SeriesFixture f;
    fs::remove_all(f.data() / "Parameter");
    std::ofstream(f.data() / "Parameter") << "x";  // a file where its folder belongs
    f.form->close();
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("Settings"));
    QVERIFY2(f.dialogs.messages[0].text.startsWith(QStringLiteral("Failed to save the settings to ")),
             qPrintable(f.dialogs.messages[0].text));
  }

  // A comma or a line break would shift the columns of the files these texts go into: refused
  // where it is typed or pasted, and a run does not start with one set by the program.
  void namesThatWouldBreakTheFilesAreRefusedWhereTheyAreEntered() {
    SeriesFixture f;
    struct Case {
      const char* box;
      QString typed;
      QString kept;
      const char* message;
    };
    const Case cases[] = {
        {"SampleNo", QStringLiteral("Lot,7"), QStringLiteral("SampleLot7"),
         "Sample Name: no commas or line breaks."},
        {"SampleIndex", QStringLiteral("2,"), QStringLiteral("12"), "Index: no commas or line breaks."},
        {"SigName(2)", QStringLiteral(",Z"), QStringLiteral("Signal NameZ"),
         "Ch3 Signal Name: no commas or line breaks."},
    };
    for (const Case& c : cases) {
      auto* box = f.find<QLineEdit>(c.box);
      box->setFocus();
      box->end(false);
      f.form->setStatus(1, QString());
      QTest::keyClicks(box, c.typed);
      QCOMPARE(box->text(), c.kept);
      QCOMPARE(f.form->statusText(1), QString::fromUtf8(c.message));
    }
    // A pasted text with a line break is refused whole.
    auto* name = f.find<QLineEdit>("SigName(0)");
    name->selectAll();
    name->insert(QStringLiteral("A\nphase"));
    QCOMPARE(name->text(), QStringLiteral("Signal Name"));
    QCOMPARE(f.form->statusText(1), QStringLiteral("Ch1 Signal Name: no commas or line breaks."));

    // Set by the program (as the comparator's file name does): no run starts with it.
    QVERIFY(f.startSim(236, {"--points", "5000"}));
    f.find<QLineEdit>("SampleNo")->setText(QStringLiteral("a,b"));
    f.clickStart();
    QCOMPARE(f.form->statusText(1), QStringLiteral("Sample Name: no commas or line breaks."));
    const std::string wave = (f.dir.path() / "wave.csv").string();
    writeEncoderWave(wave);
    f.dialogs.fileAnswers << QString::fromStdString(wave);
    f.form->InputFromFile_Click();
    QCOMPARE(f.form->statusText(1), QStringLiteral("Sample Name: no commas or line breaks."));
    QVERIFY(f.dialogs.fileAsks.empty());
    QVERIFY(!fs::exists(f.results()));
    QCOMPARE(f.sim.count("*IDN?"), 0L);
  }

  // A channel without a measurement shows dashes, and the status bar says why.
  void channelsWithoutAMeasurementShowDashesAndTheStatusSaysWhy() {
    SeriesFixture f;
    const std::string wave = (f.dir.path() / "wave.csv").string();
    writeEncoderWave(wave);
    f.find<QCheckBox>("DispOffCheck(1)")->setChecked(true);
    f.find<QComboBox>("ChInputSignal(3)")->setCurrentIndex(2);  // "Duty" of the gate pulse: none
    f.find<QLineEdit>("MaxCycles")->setText(QStringLiteral("1000"));
    QVERIFY(f.form->inputFromFile(wave));
    const auto& g = f.form->resultGrid();
    QCOMPARE(g.text(4, 3), std::string("—"));  // channel 2, OFF
    QCOMPARE(g.text(4, 7), std::string("—"));
    QCOMPARE(g.text(2, 7), std::string("99"));  // channel 1 measured (no gate)
    QVERIFY2(f.form->statusText(1).endsWith(
                 QStringLiteral("No measurement: channel 2 is OFF; channel 4: no cycle found.")),
             qPrintable(f.form->statusText(1)));
    // The results file keeps its design values: zeros.
    const auto lines = fileLines(f.results());
    QCOMPARE(lines.size(), size_t{3});
    QVERIFY2(lines[2].find(",0,0,0,0,0,") != std::string::npos, lines[2].c_str());
  }
};

PM_UI_TEST(MainFormSeriesTest);
#include "main_form_series_test.moc"
