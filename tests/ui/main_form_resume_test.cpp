// SPDX-License-Identifier: GPL-3.0-or-later
// The resume parameter file through the window: settings written at shutdown come back at the
// next start-up, a file cut short restores what it holds, and values set from the file run the
// controls' handlers. Built when the resume file's reader and writer are part of the tree
// (the build defines PM_UI_HAVE_RESUME_FILE then).
#if defined(PM_UI_HAVE_RESUME_FILE)

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "shell/resume_file.h"
#include "shell/resume_record.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"
#include "ui/waveform_all.h"
#include "ui/waveform_each.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

struct TwoStarts {
  TempDir dir;
  FakeDialogs dialogs;
  std::unique_ptr<pm::ui::MainForm> start() {
    pm::ui::MainFormOptions o;
    o.dataFolder = (dir.path() / "Ostrevan").string();
    o.dialogs = &dialogs;
    return std::make_unique<pm::ui::MainForm>(o);
  }
  fs::path file() const { return dir.path() / "Ostrevan" / "Parameter" / "Resume340.txt"; }
};

template <class T>
T* find(pm::ui::MainForm& w, const char* name) {
  return w.findChild<T*>(QString::fromUtf8(name));
}

}  // namespace

class MainFormResumeTest : public QObject {
  Q_OBJECT

 private slots:
  void settingsComeBackAtTheNextStart() {
    TwoStarts t;
    QString comment;
    for (int i = 0; i < 300; ++i) comment += QStringLiteral("line %1\n").arg(i);
    {
      auto w = t.start();
      find<QLineEdit>(*w, "MaxCycles")->setText("2500");
      find<QLineEdit>(*w, "SampleNo")->setText("Lot7");
      find<QLineEdit>(*w, "IPAdressText")->setText("127.0.0.5");
      find<QLineEdit>(*w, "SigName(2)")->setText("Z phase");
      find<QComboBox>(*w, "ChInputSignal(3)")->setCurrentIndex(9);
      find<QCheckBox>(*w, "DispOffCheck(1)")->setChecked(true);
      find<QCheckBox>(*w, "DaqCheck")->setChecked(false);
      find<QPlainTextEdit>(*w, "Comment")->setPlainText(comment);
      w->setChannelColors(0, static_cast<int32_t>(0x8000000F), 255);
      w->model().setup.RejectStart = 4700;
      w->model().setup.RejectEnd = 5200;
      w->model().setup.RejectRangeSet = true;
      w->close();
    }
    QVERIFY(fs::exists(t.file()));
    auto w = t.start();
    QCOMPARE(find<QLineEdit>(*w, "MaxCycles")->text(), QStringLiteral("2500"));
    QCOMPARE(find<QLineEdit>(*w, "SampleNo")->text(), QStringLiteral("Lot7"));
    QCOMPARE(find<QLineEdit>(*w, "IPAdressText")->text(), QStringLiteral("127.0.0.5"));
    QCOMPARE(find<QLineEdit>(*w, "SigName(2)")->text(), QStringLiteral("Z phase"));
    QCOMPARE(find<QComboBox>(*w, "ChInputSignal(3)")->currentText(), QStringLiteral("Gate"));
    QVERIFY(find<QCheckBox>(*w, "DispOffCheck(1)")->isChecked());
    QVERIFY(!find<QCheckBox>(*w, "DaqCheck")->isChecked());
    QCOMPARE(find<QPlainTextEdit>(*w, "Comment")->toPlainText(), comment);
    QCOMPARE(w->channelBack(0), static_cast<int32_t>(0x8000000F));
    QCOMPARE(w->channelFore(0), 255);
    QCOMPARE(w->model().setup.RejectStart, 4700);
    QCOMPARE(w->model().setup.RejectEnd, 5200);
    QVERIFY(w->model().setup.RejectRangeSet);
    // The result grid is laid out with the restored names and types.
    QCOMPARE(w->resultGrid().text(8, 2), std::string("Gate"));
    QCOMPARE(w->resultGrid().text(6, 1), std::string("Z phase"));
  }

  void countsFromTheFileAreLimitedAtStartUp_data() {
    QTest::addColumn<QString>("repeats");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0") << "0" << "1";
    QTest::newRow("-3") << "-3" << "1";
    QTest::newRow("20000") << "20000" << "16000";
    QTest::newRow("12.5") << "12.5" << "12";
    QTest::newRow("13.5") << "13.5" << "14";
    QTest::newRow("3000000000") << "3000000000" << "1";
  }
  void countsFromTheFileAreLimitedAtStartUp() {
    QFETCH(QString, repeats);
    QFETCH(QString, shown);
    TwoStarts t;
    pm::shell::ResumeRecord r;
    r.TotalRepeats = repeats.toStdString();
    r.MaxCycles = "600000";
    fs::create_directories(t.file().parent_path());
    QVERIFY(pm::shell::SaveResumeParam(t.file().string(), r).ok);
    auto w = t.start();
    QCOMPARE(find<QLineEdit>(*w, "TotalRepeats")->text(), shown);
    QCOMPARE(find<QLineEdit>(*w, "MaxCycles")->text(), QStringLiteral("500000"));
    QCOMPARE(w->logGrid().rows(), shown.toInt() + 5);
  }

  void fileCutAfterTheWindowPlacesKeepsTheRestAtInitialValues() {
    TwoStarts t;
    pm::shell::ResumeRecord r;
    r.SampleNo = "Cut";
    r.PLevel = "30";
    r.DaqCheck = pm::shell::kTickClear;
    fs::create_directories(t.file().parent_path());
    QVERIFY(pm::shell::SaveResumeParam(t.file().string(), r).ok);
    const std::string bytes = readFile(t.file());
    const size_t at = bytes.find("Screen Layout,");
    QVERIFY(at != std::string::npos);
    const size_t end = bytes.find("\r\n", at);
    std::ofstream(t.file(), std::ios::binary | std::ios::trunc) << bytes.substr(0, end + 2);
    auto w = t.start();
    QCOMPARE(find<QLineEdit>(*w, "SampleNo")->text(), QStringLiteral("Cut"));
    QCOMPARE(find<QLineEdit>(*w, "PLevel")->text(), QStringLiteral("50"));
    QVERIFY(find<QCheckBox>(*w, "DaqCheck")->isChecked());
    QCOMPARE(w->state().DetailDataName, std::string("Cut1_Detail"));
  }

  // Window places that lie off every screen (a monitor that is gone, 3e9 twips, -50000) come
  // onto the primary screen, and the next resume file holds where the windows were, not the
  // numbers from before.
  void windowsOffEveryScreenComeOntoThePrimaryScreen() {
    TwoStarts t;
    pm::shell::ResumeRecord r;
    r.MainForm = {3e9f, -50000};
    r.WaveForm = {-50000, 3e9f};
    r.WaveFormAll = {1e30f, -1e30f};
    fs::create_directories(t.file().parent_path());
    QVERIFY(pm::shell::SaveResumeParam(t.file().string(), r).ok);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    double pxX = 0, pxY = 0;
    {
      auto w = t.start();
      pxX = w->pxPerTwipX();
      pxY = w->pxPerTwipY();
      for (QWidget* win : {static_cast<QWidget*>(w.get()), static_cast<QWidget*>(&w->waveForm()),
                           static_cast<QWidget*>(&w->waveFormAll())}) {
        // The top-left corner on the screen (a window larger than it starts at its corner).
        QVERIFY2(screen.contains(win->pos()), qPrintable(win->objectName()));
      }
      w->close();
    }
    pm::shell::ResumeRecord back;
    QVERIFY(pm::shell::LoadResumeParam(t.file().string(), back).ok);
    for (const pm::shell::WindowPlace& p : {back.MainForm, back.WaveForm, back.WaveFormAll}) {
      const QPoint px(static_cast<int>(std::lround(p.Left * pxX)),
                      static_cast<int>(std::lround(p.Top * pxY)));
      QVERIFY2(screen.contains(px), qPrintable(QStringLiteral("%1, %2").arg(p.Left).arg(p.Top)));
    }
  }

  // A resume file not read whole says so in panel 1 once start-up is over: a comment cut at
  // 64 KiB (the box holds the first 64 KiB and wraps the unbroken line anywhere, so that its
  // layout stays short), a file over 1 MiB (not read: design values), a damaged line. A first
  // start without a file says nothing.
  void resumeFileNotReadWholeIsReportedAtStartUp() {
    {
      TwoStarts t;
      auto w = t.start();
      QVERIFY(!w->statusText(1).contains(QStringLiteral("esume")));
    }
    {
      TwoStarts t;
      pm::shell::ResumeRecord r;
      r.Comment = std::string(300 << 10, 'x');
      r.SampleNo = "Lot9";
      fs::create_directories(t.file().parent_path());
      QVERIFY(pm::shell::SaveResumeParam(t.file().string(), r).ok);
      auto w = t.start();
      auto* comment = find<QPlainTextEdit>(*w, "Comment");
      QCOMPARE(comment->toPlainText().size(), qsizetype{64 << 10});
      QCOMPARE(comment->wordWrapMode(), QTextOption::WrapAnywhere);
      QCOMPARE(find<QLineEdit>(*w, "SampleNo")->text(), QStringLiteral("Lot9"));
      QVERIFY2(w->statusText(1).contains(QStringLiteral("The comment is longer than 64 KiB")),
               qPrintable(w->statusText(1)));
    }
    {
      TwoStarts t;
      pm::shell::ResumeRecord r;
      r.Comment = "a comment of words\nthat wrap as words do";
      fs::create_directories(t.file().parent_path());
      QVERIFY(pm::shell::SaveResumeParam(t.file().string(), r).ok);
      auto w = t.start();
      QCOMPARE(find<QPlainTextEdit>(*w, "Comment")->wordWrapMode(),
               QTextOption::WrapAtWordBoundaryOrAnywhere);
      QCOMPARE(w->statusText(1).contains(QStringLiteral("esume")), false);
    }
    {
      TwoStarts t;
      pm::shell::ResumeRecord r;
      r.SampleNo = "TooBig";
      r.Comment = std::string(2 << 20, 'y');
      fs::create_directories(t.file().parent_path());
      QVERIFY(pm::shell::SaveResumeParam(t.file().string(), r).ok);
      auto w = t.start();
      QCOMPARE(find<QLineEdit>(*w, "SampleNo")->text(), QStringLiteral("Sample"));
      QCOMPARE(find<QPlainTextEdit>(*w, "Comment")->toPlainText(),
               QStringLiteral("Periods/Encoder Pulses Analyzing\n"));
      QVERIFY2(w->statusText(1).contains(QStringLiteral("is larger than 1 MiB and is not read")),
               qPrintable(w->statusText(1)));
    }
    {
      TwoStarts t;
      fs::create_directories(t.file().parent_path());
      std::ofstream(t.file(), std::ios::binary) << "Max周期数,many\r\n";
      auto w = t.start();
      QVERIFY2(w->statusText(1).contains(QStringLiteral("Reading stopped there")),
               qPrintable(w->statusText(1)));
    }
  }

  // A save killed part way in an earlier run left temporaries beside the files it was
  // replacing; the next start removes those whose process has ended, in every folder the
  // program saves into, and keeps everything else.
  void temporariesOfEndedSavesAreRemovedAtStartUp() {
    TwoStarts t;
    const fs::path data = t.dir.path() / "Ostrevan";
    const fs::path detail = t.dir.path() / "DetailHere";
    pm::shell::ResumeRecord r;
    r.DetailDataFolder = detail.string();
    r.DetailDataFile = "run.csv";
    fs::create_directories(t.file().parent_path());
    QVERIFY(pm::shell::SaveResumeParam(t.file().string(), r).ok);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);  // its process id now belongs to no process
    const std::string ended = std::to_string(child);
    const std::vector<fs::path> stale = {
        data / "Parameter" / ("Resume340.txt.tmp" + ended + "-0"),
        data / "OutputData" / ("Sample1_Detail.csv.tmp" + ended + "-2"),
        data / "Data" / ("Sample1.csv.tmp" + ended + "-0"),
        data / "VScreen" / ("Sample1.png.tmp" + ended + "-0"),
        detail / ("run_3.csv.tmp" + ended + "-5"),
    };
    const std::vector<fs::path> kept = {
        data / "Parameter" / ("Resume340.txt.tmp" + std::to_string(::getpid()) + "-0"),
        detail / "run_3.csv",
    };
    for (const auto& p : stale) {
      fs::create_directories(p.parent_path());
      std::ofstream(p) << "part";
    }
    for (const auto& p : kept) std::ofstream(p) << "keep";
    auto w = t.start();
    QCOMPARE(w->state().DetailDataFolder, detail.string());
    for (const auto& p : stale) QVERIFY2(!fs::exists(p), p.c_str());
    for (const auto& p : kept) QVERIFY2(fs::exists(p), p.c_str());
  }

  void theRejectTickFromTheFileRunsItsHandler() {
    TwoStarts t;
    pm::shell::ResumeRecord r;
    r.LimitPoints = "12";
    r.OmitRangeEffect = pm::shell::kTickTicked;
    fs::create_directories(t.file().parent_path());
    QVERIFY(pm::shell::SaveResumeParam(t.file().string(), r).ok);
    auto w = t.start();
    QVERIFY(find<QCheckBox>(*w, "OmitRangeEffect")->isChecked());
    // The click handling runs the re-analysis, whose margin check resets a margin beyond 9.
    QCOMPARE(find<QLineEdit>(*w, "LimitPoints")->text(), QStringLiteral("0"));
  }
};

PM_UI_TEST(MainFormResumeTest);
#include "main_form_resume_test.moc"

#endif
