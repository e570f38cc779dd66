// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a user expects it: it grows (the result grid and the tab pages take the
// room) and comes back at its size; the waveform windows open beside it; F5, Esc and Tab; the
// instrument indicator; "Wave" Off/On through the accessibility interface.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTest>

#include <set>

#include "display/place_beside.h"
#include "results/grid.h"
#include "ui/acquisition_port.h"
#include "ui/grid_view.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"
#include "ui/waveform_all.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

// An acquisition port that counts what the window asks of it and reports a given instrument.
class FakePort : public pm::ui::AcquisitionPort {
 public:
  int starts = 0, stops = 0;
  Instrument shown;
  void start(pm::ui::MainForm&) override { ++starts; }
  void stop(pm::ui::MainForm&) override { ++stops; }
  void readRejectRange(pm::ui::MainForm&) override {}
  void closeLink(pm::ui::MainForm&) override {}
  Instrument instrument() const override { return shown; }
};

std::unique_ptr<pm::ui::MainForm> formOn(FormFixture& f) {
  pm::ui::MainFormOptions o;
  o.dataFolder = f.data().string();
  o.dialogs = &f.dialogs;
  return std::make_unique<pm::ui::MainForm>(o);
}

void inputWave(FormFixture& f) {
  fs::create_directories(f.data() / "Data");
  const std::string wave = (f.data() / "Data" / "encoder.csv").string();
  writeEncoderWave(wave);
  f.dialogs.fileAnswers << QString::fromStdString(wave);
  f.form->InputFromFile_Click();
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void theResultGridTakesTheRoomAndTheSizeComesBack() {
    FormFixture f;
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    const QSize design = f.form->size();
    QCOMPARE(f.form->minimumSize(), design);  // the design's places are the smallest layout
    QWidget* frame = f.find<QGroupBox>("Result");
    QWidget* grid = f.find<QWidget>("ResultGrid1");
    QWidget* bar = f.find<QScrollBar>("SearchScroll(7)");
    QWidget* stats = f.find<QPushButton>("Statistics");
    QWidget* length = f.find<QLineEdit>("TotalWaveDatas");
    QWidget* setup = f.find<QGroupBox>("SetupFrame");
    QWidget* encoder = f.find<QGroupBox>("EncoderFrame");  // right of the result frame
    const QRect f0 = frame->geometry(), g0 = grid->geometry(), b0 = bar->geometry(),
                s0 = stats->geometry(), l0 = length->geometry(), u0 = setup->geometry();
    const QRect e0 = encoder ? encoder->geometry() : QRect();
    // Nothing right of the result frame covers the "Statistics" button.
    for (QWidget* w : f.find<QWidget>("SSTab1_Page(0)")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w != stats && w->isVisibleTo(f.form.get()))
        QVERIFY2(!w->geometry().intersects(s0), qPrintable(w->objectName()));
    const int dx = 300, dy = 200;
    f.form->resize(design + QSize(dx, dy));
    QTRY_COMPARE(frame->width(), f0.width() + dx);
    QCOMPARE(frame->height(), f0.height() + dy);
    QCOMPARE(grid->geometry(), g0.adjusted(0, 0, dx, dy));
    QCOMPARE(bar->geometry(), b0.translated(dx, 0));
    QCOMPARE(stats->geometry(), s0.translated(dx, 0));
    QCOMPARE(length->geometry(), l0.translated(dx, 0));
    QCOMPARE(setup->geometry(), u0);  // the controls above stay where designed
    if (encoder) {
      QCOMPARE(encoder->geometry(), e0.translated(dx, 0));
      QVERIFY(!encoder->geometry().intersects(frame->geometry()));
    }
    // The grids of the other tabs fill their pages.
    f.find<QTabWidget>("SSTab1")->setCurrentIndex(1);
    QTRY_VERIFY(f.find<QWidget>("LogGrid")->width() > f.form->width() - 50);
    f.find<QTabWidget>("SSTab1")->setCurrentIndex(0);

    // The size is kept in the resume file and restored (within the screen) at the next start.
    const QSize grown = f.form->size();
    f.form->close();
    f.form.reset();
    const std::string resume = readFile(f.data() / "Parameter" / "Resume340.txt");
    QVERIFY(resume.find("Main Window Size,") != std::string::npos);
    f.form = formOn(f);
    const QSize avail = f.form->screen()->availableSize();
    QCOMPARE(f.form->size(), grown.boundedTo(avail).expandedTo(design));
  }

  void waveformWindowsOpenBesideTheMainWindow() {
    FormFixture f(false);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    inputWave(f);
    pm::ui::WaveFormAll& w = f.form->waveFormAll();
    QVERIFY(w.isVisible());
    const QRect main = f.form->frameGeometry();
    const QRect screen = f.form->screen()->availableGeometry();
    const QRect wave(w.pos(), w.size());
    // Where the screen has room beside the main window, the window does not cover it.
    const bool room = screen.width() >= main.width() + wave.width() ||
                      screen.height() >= main.height() + wave.height();
    if (room) {
      QVERIFY(!wave.intersects(main));
      QVERIFY(screen.contains(wave));
    } else {
      const pm::display::ScreenRect r = pm::display::placeBeside(
          {main.x(), main.y(), main.width(), main.height()}, wave.width(), wave.height(),
          {screen.x(), screen.y(), screen.width(), screen.height()});
      QCOMPARE(wave.topLeft(), QPoint(r.x, r.y));
    }
  }

  // A search-bar step centres an expanded view of the zoom factor's width on the picked cycle
  // and marks it there in the NG colour.
  void aSearchStepCentresTheExpandedView() {
    FormFixture f(false);
    f.form->show();
    inputWave(f);
    auto& m = f.form->model();
    QVERIFY(!m.setup.ExpandedView);
    m.ChResult[1][1].NgCount = 2;  // channel 2, duty row: bar 3
    m.CycleMark(1, 0).Mark1 = 5000;
    m.CycleMark(1, 1).Mark1 = 9990;
    f.form->Form_Paint();
    auto* bar = f.find<QScrollBar>("SearchScroll(3)");
    bar->setValue(1);
    QVERIFY(m.setup.ExpandedView);
    QCOMPARE(m.setup.SearchPoint, 5000);
    QCOMPARE(m.setup.ViewStart, 4500);
    QCOMPARE(m.setup.ViewEnd, 5500);
    auto* line = f.form->waveFormAll().findChild<QWidget*>("ErrorPointLine");
    QVERIFY(line->isVisible());
    QVERIFY(std::abs(line->geometry().center().x() - f.form->waveFormAll().findChild<QWidget*>("DSOWave")->width() / 2) <= 2);
    // Near the end of the record the view keeps its width inside it.
    bar->setValue(2);
    QCOMPARE(m.setup.ViewEnd, 10000);
    QCOMPARE(m.setup.ViewStart, 9000);
  }

  void f5StartsEscStopsOnlyWhileRunningTabLeavesTheComment() {
    FormFixture f(false);
    auto port = std::make_unique<FakePort>();
    FakePort* p = port.get();
    f.form->setAcquisition(std::move(port));
    f.form->show();
    QVERIFY(QTest::qWaitForWindowActive(f.form.get()));
    QTest::keyClick(f.form.get(), Qt::Key_F5);
    QCOMPARE(p->starts, 1);
    auto* stop = f.form->findChild<QShortcut*>("StopShortcut");
    QVERIFY(stop && !stop->isEnabled());
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    QCOMPARE(p->stops, 0);
    f.form->setAcquisitionRunning(true);
    QTest::keyClick(f.form.get(), Qt::Key_Escape);
    QCOMPARE(p->stops, 1);
    QTest::keyClick(f.form.get(), Qt::Key_F5);  // the window's start is ignored while running
    QCOMPARE(p->starts, 1);
    f.form->setAcquisitionRunning(false);

    auto* comment = f.find<QPlainTextEdit>("Comment");
    const QString before = comment->toPlainText();
    comment->setFocus();
    QTRY_VERIFY(comment->hasFocus());
    QTest::keyClick(comment, Qt::Key_Tab);
    QVERIFY(!comment->hasFocus());
    QCOMPARE(comment->toPlainText(), before);

    // Tab reaches every button on the main panel that is shown.
    std::set<QWidget*> reached;
    for (int i = 0; i < 200; ++i) {
      QWidget* w = QApplication::focusWidget();
      if (!w) break;
      reached.insert(w);
      QTest::keyClick(w, Qt::Key_Tab);
    }
    for (QPushButton* b : f.form->findChildren<QPushButton*>()) {
      if (!b->isVisibleTo(f.form.get()) || !b->isEnabled() || !f.find<QWidget>("SSTab1_Page(0)")->isAncestorOf(b))
        continue;
      QVERIFY2(reached.count(b), qPrintable(b->objectName()));
    }
  }

  void aTabInTheCommentIsNotKept() {
    FormFixture f;
    f.find<QPlainTextEdit>("Comment")->setPlainText(QStringLiteral("a\tb"));
    f.form->close();
    const std::string resume = readFile(f.data() / "Parameter" / "Resume340.txt");
    QVERIFY(resume.find("a b\r\n") != std::string::npos);
    QVERIFY(resume.find('\t') == std::string::npos);
  }

  void theInstrumentIndicatorSaysWhatWasConnectedAndWhetherTheLinkIsOpen() {
    FormFixture f(false);
    auto* l = f.find<QLabel>("InstrumentIndicator");
    QVERIFY(l);
    QCOMPARE(l->accessibleName(), QStringLiteral("Instrument"));
    QCOMPARE(l->text(), QStringLiteral("DSO: not connected yet"));
    auto port = std::make_unique<FakePort>();
    FakePort* p = port.get();
    f.form->setAcquisition(std::move(port));
    // What the instrument replies is shown as plain text, on one line.
    p->shown = {QStringLiteral("127.8.0.9"), QStringLiteral("OSTREVAN,DS-5354,<b>SN1</b>\r\n"), true};
    f.form->setAcquisitionRunning(false);  // a run ended
    QCOMPARE(l->textFormat(), Qt::PlainText);
    QCOMPARE(l->toolTip(), QStringLiteral("DSO 127.8.0.9: OSTREVAN,DS-5354,<b>SN1</b> — link open"));
    p->shown.open = false;
    QTRY_VERIFY(l->toolTip().endsWith(QStringLiteral("link closed")));  // within a second
  }

  // Selecting "Off" and "On" through the accessibility interface (a screen reader, a test
  // driver) hides and shows the waveform window as a click does.
  void waveOffAndOnThroughTheAccessibilityInterface() {
    FormFixture f(false);
    f.form->show();
    inputWave(f);
    pm::ui::WaveFormAll& w = f.form->waveFormAll();
    QVERIFY(w.isVisible());
    const auto act = [&](const char* name) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f.find<QRadioButton>(name));
      QVERIFY(a && a->actionInterface());
      QAccessibleActionInterface* ai = a->actionInterface();
      const QStringList names = ai->actionNames();
      ai->doAction(names.contains(QAccessibleActionInterface::toggleAction())
                       ? QAccessibleActionInterface::toggleAction()
                       : QAccessibleActionInterface::pressAction());
    };
    act("DispType(0)");
    QTRY_VERIFY(w.isHidden());
    QVERIFY(f.find<QRadioButton>("DispType(0)")->isChecked());
    act("DispType(1)");
    QTRY_VERIFY(w.isVisible());
    // Closing the window selects "Off" as before.
    w.close();
    QVERIFY(f.find<QRadioButton>("DispType(0)")->isChecked());
    QVERIFY(w.isHidden());
    // A click on the option already selected redraws: the window stays hidden for "Off".
    QTest::mouseClick(f.find<QRadioButton>("DispType(0)"), Qt::LeftButton);
    QVERIFY(w.isHidden());
    QTest::mouseClick(f.find<QRadioButton>("DispType(1)"), Qt::LeftButton);
    QVERIFY(w.isVisible());
  }
};

PM_UI_TEST(MainWindowTest);
#include "main_window_test.moc"
