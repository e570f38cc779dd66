// SPDX-License-Identifier: GPL-3.0-or-later
// The key rules of the setting boxes on Enter, the address frame, and the acquisition buttons
// without and with an acquisition port.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QGroupBox>
#include <QTest>

#include "ui/acquisition_port.h"
#include "ui/grid_view.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"

using namespace pm::ui::testing;

namespace {

// Replaces the whole text in one go and sends Return straight to the box. The rules under test run
// on that key, so setting the text is not enough.
void typeAndEnter(QLineEdit* e, const QString& text) {
  e->setText(text);
  QTest::keyClick(e, Qt::Key_Return);
}

// Counts the calls it receives and, from inside start(), looks at the window the way a user would
// find it in the middle of a run.
struct FakePort : pm::ui::AcquisitionPort {
  int starts = 0, stops = 0, rejects = 0, closes = 0;
  bool runWhileStarting = false;
  // Both begin as true, so the test's checks for false fail if start() never took its readings.
  bool inputEnabledDuringRun = true, startEnabledDuringRun = true;
  void start(pm::ui::MainForm& w) override {
    ++starts;
    // The flag must be set before the two buttons are read, since it is what disables them.
    w.setAcquisitionRunning(true);
    inputEnabledDuringRun = w.findChild<QPushButton*>("InputFromFile")->isEnabled();
    startEnabledDuringRun = w.findChild<QPushButton*>("WFStartCommand")->isEnabled();
    // A file input asked for in the middle of a run is refused.
    w.InputFromFile_Click();
    if (!runWhileStarting) w.setAcquisitionRunning(false);
  }
  void stop(pm::ui::MainForm&) override { ++stops; }
  void readRejectRange(pm::ui::MainForm&) override { ++rejects; }
  void closeLink(pm::ui::MainForm&) override { ++closes; }
};

}  // namespace

// Each test and each data row builds its own window, so no text or row count carries over. The
// grids keep 5 header rows, which is why the expected row counts are the accepted number plus 5.
class MainFormKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void maxCyclesOnEnter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("detailRows");
    // Anything above the limit, empty or not a number falls back to 500000, and the box shows that
    // value.
    QTest::newRow("600000") << "600000" << "500000" << 500005;
    QTest::newRow("500000") << "500000" << "500000" << 500005;
    QTest::newRow("empty") << "" << "500000" << 500005;
    QTest::newRow("abc") << "abc" << "500000" << 500005;
    // Above 2147483647, so the range has to be checked before the value is narrowed to 32 bits.
    QTest::newRow("beyond int32") << "3000000000" << "500000" << 500005;
    QTest::newRow("20") << "20" << "20" << 25;
    // The rounded number sizes the grid while the typed text stays: 12.5 becomes 12, and 12 + 5
    // gives 17 rows.
    QTest::newRow("12.5 rounds to even") << "12.5" << "12.5" << 17;
    // A half goes to the even neighbour, here 500000. That reaches the limit, so this time the
    // text is replaced too; 499998.5 goes down to 499998 and keeps its text.
    QTest::newRow("499999.5 rounds to the limit") << "499999.5" << "500000" << 500005;
    QTest::newRow("499998.5 rounds down") << "499998.5" << "499998.5" << 500003;
  }
  void maxCyclesOnEnter() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, detailRows);
    FormFixture f(false);
    auto* box = f.find<QLineEdit>("MaxCycles");
    typeAndEnter(box, typed);
    QCOMPARE(box->text(), shown);
    QCOMPARE(f.form->detailGrid().rows(), detailRows);
    // The view's model must report the new size as well, or the view would show a different number
    // of rows than the grid holds.
    QCOMPARE(f.form->detailView().model()->rowCount(), detailRows);
  }

  void totalRepeatsOnEnter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("logRows");
    QTest::newRow("16000") << "16000" << "16000" << 16005;
    QTest::newRow("20") << "20" << "20" << 25;
    QTest::newRow("30000") << "30000" << "16000" << 16005;
    QTest::newRow("empty") << "" << "16000" << 16005;
    QTest::newRow("0 keeps its text") << "0" << "0" << 5;
    // -20 + 5 would be a negative row count; the log stops at its 5 header rows instead.
    QTest::newRow("-20 keeps the header rows") << "-20" << "-20" << 5;
  }
  void totalRepeatsOnEnter() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, logRows);
    FormFixture f(false);
    auto* box = f.find<QLineEdit>("TotalRepeats");
    typeAndEnter(box, typed);
    QCOMPARE(box->text(), shown);
    QCOMPARE(f.form->logGrid().rows(), logRows);
  }

  // The rounded value is compared with 50, but the text is rewritten only when it gets there: 49.5
  // rounds to 50 and is replaced, while 48.5 rounds to 48 and stays as typed.
  void hysteresisOnEnter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("49.6") << "49.6" << "50";
    QTest::newRow("49.5 to even 50") << "49.5" << "50";
    QTest::newRow("48.5 to even 48") << "48.5" << "48.5";
    QTest::newRow("49.4") << "49.4" << "49.4";
    QTest::newRow("75") << "75" << "50";
    QTest::newRow("abc stays") << "abc" << "abc";
  }
  void hysteresisOnEnter() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    FormFixture f(false);
    auto* box = f.find<QLineEdit>("Histerisis");
    typeAndEnter(box, typed);
    QCOMPARE(box->text(), shown);
    // Only the text that is not a number leaves a message; the box keeps it so the user can
    // correct it.
    if (typed == "abc") QCOMPARE(f.form->statusText(1), QStringLiteral("Hysteresis: not a number."));
  }

  void otherKeysChangeNothing() {
    FormFixture f(false);
    auto* cycles = f.find<QLineEdit>("MaxCycles");
    cycles->clear();
    QTest::keyClicks(cycles, "600000");
    QCOMPARE(cycles->text(), QStringLiteral("600000"));  // typed as it stands until Enter
    // Still the size from before typing, 15000 + 5; Enter on the same text would have made it
    // 500005.
    QCOMPARE(f.form->detailGrid().rows(), 15005);
    auto* index = f.find<QLineEdit>("SampleIndex");
    index->setText("7");
    // Set by hand so that a reset caused by mere typing in the name box would be noticed.
    f.form->state().IndexAdvancePending = true;
    QTest::keyClicks(f.find<QLineEdit>("SampleNo"), "Lot");
    QCOMPARE(index->text(), QStringLiteral("7"));
    QVERIFY(f.form->state().IndexAdvancePending);
  }

  void sampleNameOnEnterRestartsTheIndex() {
    FormFixture f(false);
    auto* index = f.find<QLineEdit>("SampleIndex");
    index->setText("7");
    f.form->state().IndexAdvancePending = true;
    typeAndEnter(f.find<QLineEdit>("SampleNo"), "LotB");
    QCOMPARE(index->text(), QStringLiteral("1"));
    // The pending advance has to go together with the old index, otherwise the next input would
    // number the new sample 2 instead of 1.
    QVERIFY(!f.form->state().IndexAdvancePending);
  }

  void marginOnEnterWithoutWavesOnlyChecksTheRange() {
    FormFixture f(false);
    auto* box = f.find<QLineEdit>("LimitPoints");
    // 9.5 rounds to the even 10, which is out of range just like 12, and both turn into 0. 9 is
    // accepted as it is.
    typeAndEnter(box, "9.5");
    QCOMPARE(box->text(), QStringLiteral("0"));
    typeAndEnter(box, "12");
    QCOMPARE(box->text(), QStringLiteral("0"));
    typeAndEnter(box, "9");
    QCOMPARE(box->text(), QStringLiteral("9"));
    QVERIFY(f.form->statusText(1).isEmpty());  // no wave set: nothing ran
    typeAndEnter(box, "x");
    QCOMPARE(f.form->statusText(1), QStringLiteral("Margin: not a number."));
  }

  void addressFrameToggles() {
    FormFixture f(false);
    auto* frame = f.find<QGroupBox>("IPADress");
    auto* toggle = f.find<QPushButton>("TCPIPAddressSet");
    QVERIFY(frame->isHidden());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!frame->isHidden());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(frame->isHidden());
    // Opens the frame again, so that the first "Set" has something to hide.
    QTest::mouseClick(toggle, Qt::LeftButton);
    f.form->SetIPAddress_Click();
    QVERIFY(frame->isHidden());
    f.form->SetIPAddress_Click();  // "Set" only hides
    QVERIFY(frame->isHidden());
  }

  void acquisitionButtonsWithoutASequence() {
    // No port is handed to the window, so Start can only report that and must leave its button
    // usable.
    FormFixture f(false);
    QTest::mouseClick(f.find<QPushButton>("WFStartCommand"), Qt::LeftButton);
    QVERIFY(f.form->statusText(1).startsWith(QStringLiteral("Input from DSO is not available")));
    QVERIFY(f.find<QPushButton>("WFStartCommand")->isEnabled());
  }

  void runningAcquisitionDisablesTheWaveSetCommands() {
    FormFixture f(false);
    auto port = std::make_unique<FakePort>();
    // The window owns the port after the move; the plain pointer is kept to read the counters and
    // is valid only as long as the window keeps the port.
    FakePort* p = port.get();
    f.form->setAcquisition(std::move(port));
    // An answer is waiting, so a dialog opened during the run would be recorded in fileAsks; the
    // empty list shows that the command was refused earlier.
    f.dialogs.fileAnswers << "/nonexistent.csv";
    QTest::mouseClick(f.find<QPushButton>("WFStartCommand"), Qt::LeftButton);
    QCOMPARE(p->starts, 1);
    QVERIFY(!p->inputEnabledDuringRun);
    QVERIFY(!p->startEnabledDuringRun);
    QVERIFY(f.dialogs.fileAsks.empty());  // the file command did not even open its dialog
    // The run ended inside start(), so both commands must be available again once the click
    // returns.
    QVERIFY(f.find<QPushButton>("WFStartCommand")->isEnabled());
    QVERIFY(f.find<QPushButton>("InputFromFile")->isEnabled());
    QTest::mouseClick(f.find<QPushButton>("Stop"), Qt::LeftButton);
    QCOMPARE(p->stops, 1);
    // Closing the window must also close the instrument link, exactly once.
    f.form->close();
    QCOMPARE(p->closes, 1);
  }
};

PM_UI_TEST(MainFormKeysTest);
#include "main_form_keys_test.moc"
