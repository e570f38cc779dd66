// SPDX-License-Identifier: GPL-3.0-or-later
// "Input from File" from a wave file to the result grid and the test-results file; the
// re-analysis on Enter in the margin box; the repaint; the search bars; the copy commands.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "results/grid.h"
#include "ui/grid_view.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

std::string cell(pm::ui::MainForm& w, int r, int c) { return w.resultGrid().text(r, c); }

// Channel 4 as the gate selects samples 1999 .. 6000: 39 whole periods of channel 1.
struct WaveFixture : FormFixture {
  std::string wave;
  WaveFixture() : FormFixture(false) {
    fs::create_directories(data() / "Data");
    wave = (data() / "Data" / "encoder.csv").string();
    writeEncoderWave(wave);
    form->findChild<QComboBox*>("ChInputSignal(3)")->setCurrentIndex(9);  // "Gate"
    form->findChild<QComboBox*>("ChInputSignal(1)")->setCurrentIndex(2);  // "Duty"
  }
  fs::path results() const { return data() / "OutputData" / "ResultData.csv"; }
  void inputFile() {
    dialogs.fileAnswers << QString::fromStdString(wave);
    form->InputFromFile_Click();
  }
};

}  // namespace

class MainFormInputTest : public QObject {
  Q_OBJECT

 private slots:
  void inputFromFileFillsTheResultGridAndTheResultsFile() {
    WaveFixture f;
    f.inputFile();
    QCOMPARE(f.dialogs.fileAsks.size(), size_t{1});
    const auto& ask = f.dialogs.fileAsks[0];
    QCOMPARE(ask.title, QStringLiteral("Select Input data file."));
    QCOMPARE(ask.proposed, QStringLiteral("Sample1.csv"));
    QCOMPARE(ask.filter, QStringLiteral("*.csv"));
    QVERIFY(ask.folder.endsWith(QStringLiteral("/Data")));

    auto& w = *f.form;
    QCOMPARE(cell(w, 2, 1), std::string("Signal Name"));
    QCOMPARE(cell(w, 2, 2), std::string("Period"));
    QCOMPARE(cell(w, 2, 3), std::string("100.00u s"));
    QCOMPARE(cell(w, 2, 4), std::string("100.00u s"));
    QCOMPARE(cell(w, 2, 5), std::string("100.00u s"));
    QCOMPARE(cell(w, 2, 6), std::string("0.0 s"));
    QCOMPARE(cell(w, 2, 7), std::string("39"));
    QCOMPARE(cell(w, 4, 2), std::string("Duty"));
    QCOMPARE(cell(w, 4, 3), std::string("50 %"));
    QCOMPARE(cell(w, 8, 2), std::string("Gate"));  // a gate shows its name and no values
    QCOMPARE(cell(w, 8, 3), std::string());
    QCOMPARE(f.find<QLineEdit>("TotalWaveDatas")->text(), QStringLiteral("Wave Length=10000"));
    // The view shows what the grid holds.
    const QModelIndex i = w.resultView().model()->index(2, 3);
    QCOMPARE(i.data().toString(), QStringLiteral("100.00u s"));

    const auto lines = fileLines(f.results());
    QCOMPARE(lines.size(), size_t{3});
    QCOMPARE(lines[0].rfind("Sample Name,Ch1,Period,", 0), size_t{0});
    QCOMPARE(lines[2].rfind("Sample1,", 0), size_t{0});
    QVERIFY(w.statusText(1).startsWith(QStringLiteral("Saved Test Results to the ")));
    QVERIFY(w.state().WavesLoaded);
    QCOMPARE(w.state().InputKind, std::string("FILE"));
    QVERIFY(w.state().IndexAdvancePending);
  }

  void secondInputAdvancesTheIndex() {
    WaveFixture f;
    f.inputFile();
    QCOMPARE(f.find<QLineEdit>("SampleIndex")->text(), QStringLiteral("1"));
    f.inputFile();
    QCOMPARE(f.find<QLineEdit>("SampleIndex")->text(), QStringLiteral("2"));
    // The name is proposed before the index advances.
    QCOMPARE(f.dialogs.fileAsks.back().proposed, QStringLiteral("Sample1.csv"));
    const auto lines = fileLines(f.results());
    QCOMPARE(lines.size(), size_t{4});
    QCOMPARE(lines[3].rfind("Sample2,", 0), size_t{0});
  }

  void cancelledDialogChangesNothing() {
    WaveFixture f;
    f.find<QLineEdit>("SmoothingNo")->setText("0");
    f.form->InputFromFile_Click();  // no answer: cancel
    QCOMPARE(f.form->statusText(1), QStringLiteral("Input from File canceled."));
    QVERIFY(!f.form->state().WavesLoaded);
    QVERIFY(!fs::exists(f.results()));
    QCOMPARE(f.find<QLineEdit>("SampleIndex")->text(), QStringLiteral("1"));
    QCOMPARE(f.find<QLineEdit>("SmoothingNo")->text(), QStringLiteral("1"));  // normalised first
    QCOMPARE(fs::canonical(fs::current_path()), fs::canonical(f.data()));
  }

  void damagedFileIsReportedAndLeavesTheResults() {
    WaveFixture f;
    f.inputFile();
    const std::string bad = (f.data() / "Data" / "bad.csv").string();
    std::ofstream(bad) << "ModelName,DS-5354\r\nCH1 Volt/div,abc\r\n";
    f.dialogs.fileAnswers << QString::fromStdString(bad);
    f.form->InputFromFile_Click();
    QVERIFY2(f.form->statusText(1).startsWith(QStringLiteral("Failed to read the wave file")),
             qPrintable(f.form->statusText(1)));
    QCOMPARE(cell(*f.form, 2, 7), std::string("39"));
    QCOMPARE(fileLines(f.results()).size(), size_t{3});  // no line for a file not read
  }

  void hiddenShortcutReachesTheCommand() {
    WaveFixture f;
    f.dialogs.fileAnswers << QString::fromStdString(f.wave);
    f.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QTest::keyClick(f.form.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.dialogs.fileAsks.size(), size_t{1});
    QCOMPARE(cell(*f.form, 2, 7), std::string("39"));
  }

  void marginEnterReanalysesAndAppends() {
    WaveFixture f;
    f.inputFile();
    auto* margin = f.find<QLineEdit>("LimitPoints");
    margin->setText("12");
    QTest::keyClick(margin, Qt::Key_Return);
    QCOMPARE(margin->text(), QStringLiteral("0"));
    QCOMPARE(fileLines(f.results()).size(), size_t{4});
    QCOMPARE(cell(*f.form, 2, 7), std::string("39"));
    // A click on the reject check box runs the same re-analysis.
    f.find<QCheckBox>("OmitRangeEffect")->click();
    QCOMPARE(fileLines(f.results()).size(), size_t{5});
  }

  void repaintRewritesTheFirstRowOfEveryChannel() {
    WaveFixture f;
    f.inputFile();
    auto& g = f.form->resultGrid();
    // Texts left in the limit columns give way to the limits in force, in both rows.
    f.form->model().ChResult[0][0].LowerLimit = 400;
    g.setText(2, 8, "123");
    g.setText(3, 8, "456");
    f.form->Form_Click();
    QCOMPARE(g.text(2, 8), std::string("400"));
    QCOMPARE(g.text(3, 8), std::string("0"));
    // Switching a channel off and repainting clears its name and type; its values are dashes.
    f.find<QCheckBox>("DispOffCheck(0)")->setChecked(true);
    f.form->Form_Paint();
    QCOMPARE(g.text(2, 1), std::string());
    QCOMPARE(g.text(2, 3), std::string("—"));
    QCOMPARE(g.text(2, 7), std::string("—"));
  }

  void searchBarsStepThroughTheMarks() {
    WaveFixture f;
    f.inputFile();
    auto& m = f.form->model();
    m.ChResult[1][1].NgCount = 3;  // channel 2, duty row: bar 3
    m.CycleMark(1, 0).Mark1 = 111;
    m.CycleMark(1, 1).Mark1 = 222;
    m.CycleMark(1, 2).Mark1 = 333;
    f.form->Form_Paint();
    auto* bar = f.find<QScrollBar>("SearchScroll(3)");
    QCOMPARE(bar->maximum(), 3);
    QCOMPARE(f.find<QScrollBar>("SearchScroll(2)")->maximum(), 0);
    bar->setValue(2);
    QCOMPARE(m.setup.SearchPoint, 222);
    QCOMPARE(m.ChResult[1][1].SearchMark, 222);
    bar->setValue(0);  // position 0 picks nothing
    QCOMPARE(m.setup.SearchPoint, 222);
    bar->setValue(5);  // beyond the marks: the bar stops at its last mark
    QCOMPARE(m.setup.SearchPoint, 333);
    // A new analysis puts every bar back to 0 and drops the marks.
    f.inputFile();
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), 0);
  }

  void copyOfALogSelection() {
    FormFixture f(false);
    f.find<QCheckBox>("FixGridOff(0)")->setChecked(true);  // the headers become selectable
    QCOMPARE(f.form->logGrid().fixedRows(), 0);
    f.form->logView().selectRange(0, 0, 1, 2);
    QTest::mouseClick(f.find<QPushButton>("ResultCopy(0)"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Channel\t1\t\rSig. Name\t\t"));
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("計算結果をクリップボードにコピーしました｡"));
    QCOMPARE(f.dialogs.messages[0].title, QStringLiteral("確認"));
    QVERIFY(f.dialogs.messages[0].buttons == pm::ui::Dialogs::Buttons::Ok);
    f.find<QCheckBox>("FixGridOff(0)")->setChecked(false);
    QCOMPARE(f.form->logGrid().fixedRows(), 5);
    QCOMPARE(f.form->logGrid().fixedCols(), 1);
  }

  void copyWithNothingSelectedTakesTheCurrentCell() {
    FormFixture f(false);
    auto& g = f.form->detailGrid();
    g.setText(7, 2, "1.5m");
    auto& v = f.form->detailView();
    v.setCurrentIndex(v.model()->index(7, 2));
    v.clearSelection();
    f.form->ResultCopy_Click(1);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1.5m"));
  }
};

PM_UI_TEST(MainFormInputTest);
#include "main_form_input_test.moc"
