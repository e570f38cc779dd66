// SPDX-License-Identifier: GPL-3.0-or-later
// Limits typed into the result grid and the search bars that step through the marked cycles;
// the cycle-detail window with its comparator file, count limits and Go/NG colours.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "comparator/cycle_detail.h"
#include "results/grid.h"
#include "ui/detail_cycles_form.h"
#include "ui/grid_view.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

// The encoder wave read from a file: channel 4 the gate, channel 2 measured as "Duty".
struct LimitsFixture : FormFixture {
  // The order matters: the folders must exist before the wave is written, and both signals are
  // chosen before the input so that the analysis it runs already works with the gate and the duty.
  // The queued answer takes the place of the file dialog, which leaves one entry in fileAsks
  // before a test begins.
  LimitsFixture() : FormFixture(false) {
    fs::create_directories(data() / "Data");
    fs::create_directories(data() / "Comparator");
    const std::string wave = (data() / "Data" / "encoder.csv").string();
    writeEncoderWave(wave);
    form->findChild<QComboBox*>("ChInputSignal(3)")->setCurrentIndex(9);
    form->findChild<QComboBox*>("ChInputSignal(1)")->setCurrentIndex(2);
    dialogs.fileAnswers << QString::fromStdString(wave);
    form->InputFromFile_Click();
  }
  QLineEdit* edit() const { return find<QLineEdit>("GridEdit"); }
  // Double-click on a result cell, type, Enter.
  void typeLimit(int row, int col, const QString& text) {
    // BeginGridEdit() works on the current cell, so the cell is made current first.
    auto& view = form->resultView();
    view.setCurrentIndex(view.gridModel().index(row, col));
    form->BeginGridEdit();
    // isHidden() looks at the box's own flag, so the check also holds while the window is not
    // shown, when isVisible() is false.
    QVERIFY(edit()->isVisible() || !edit()->isHidden());
    edit()->setText(text);
    QTest::keyClick(edit(), Qt::Key_Return);
  }
  // Binary mode keeps the \r\n of the body as given. The temporary stream closes at the end of its
  // statement, so the file is complete before its path is handed out.
  std::string comparator(const std::string& name, const std::string& body) {
    const std::string p = (data() / "Comparator" / name).string();
    std::ofstream(p, std::ios::binary) << body;
    return p;
  }
};

}  // namespace

// Result rows come in pairs per channel from row 2 on, so row 5 is ChResult[1][1] and belongs to
// search bar 5 - 2 = 3. Column 7 holds the count, 8 the lower and 9 the upper limit. The tests
// type into these cells and then compare the model with the grid.
class LimitsTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyLimitCellsOpenTheEditBoxAndEscapeKeepsTheLimit() {
    LimitsFixture f;
    auto& view = f.form->resultView();
    // Column 7 shows the count, which is a result and not a limit, so the box must stay closed.
    view.setCurrentIndex(view.gridModel().index(4, 7));
    f.form->BeginGridEdit();
    QVERIFY(f.edit()->isHidden());
    f.form->model().ChResult[1][0].UpperLimit = 5;
    // The text is taken as it stands before the edit, so the last check does not depend on how a
    // limit of 5 is displayed.
    const std::string shown = f.form->resultGrid().text(4, 9);
    view.setCurrentIndex(view.gridModel().index(4, 9));
    f.form->BeginGridEdit();
    QVERIFY(!f.edit()->isHidden());
    f.edit()->setText(QStringLiteral("77"));
    QTest::keyClick(f.edit(), Qt::Key_Escape);
    QVERIFY(f.edit()->isHidden());
    QCOMPARE(f.form->model().ChResult[1][0].UpperLimit, 5.0f);
    QCOMPARE(f.form->resultGrid().text(4, 9), shown);
  }

  void rowFiveCommitLetsSearchBarThreeWalkTheMarkedCycles() {
    LimitsFixture f;
    int redraws = 0;
    f.form->setSearchRedraw([&] { ++redraws; });
    f.typeLimit(5, 8, QStringLiteral("40"));
    f.typeLimit(5, 9, QStringLiteral("45"));  // every 50 % cycle lies above
    QVERIFY(f.edit()->isHidden());
    auto& m = f.form->model();
    QCOMPARE(m.ChResult[1][1].LowerLimit, 40.0f);
    QCOMPARE(m.ChResult[1][1].UpperLimit, 45.0f);
    QCOMPARE(f.form->resultGrid().text(5, 9), std::string("45"));
    // A duty of 50 lies outside 40 to 45, so each cycle of the channel is marked and the NG count
    // equals the cycle count.
    const int ng = m.ChResult[1][1].NgCount;
    QVERIFY(ng > 0);
    QCOMPARE(ng, m.ChResult[1][1].CycleCount);
    auto* bar = f.find<QScrollBar>("SearchScroll(3)");
    QCOMPARE(bar->maximum(), ng);
    for (int i = 0; i < 8; ++i)
      if (i != 3) QCOMPARE(f.find<QScrollBar>(("SearchScroll(" + std::to_string(i) + ")").c_str())->maximum(), 0);
    // Bar positions count from 1 and cycles from 0, so position p picks cycle p - 1. This simple
    // mapping holds only because all cycles are marked here. The loop starts at 1 because a scroll
    // bar reports a value only when it changes.
    for (int p = 1; p <= ng; ++p) {
      bar->setValue(p);
      QCOMPARE(m.setup.SearchPoint, m.CycleData(1, p - 1).MidEdge);
      QCOMPARE(m.ChResult[1][1].SearchMark, m.CycleData(1, p - 1).MidEdge);
    }
    // One redraw per step; committing the two limits beforehand must not have caused one.
    QCOMPARE(redraws, ng);
    // Limits that take every cycle: the bar has nothing to walk.
    f.typeLimit(5, 9, QStringLiteral("60"));
    QCOMPARE(m.ChResult[1][1].NgCount, int16_t{0});
    QCOMPARE(bar->maximum(), 0);
  }

  void leavingTheCellCommits() {
    LimitsFixture f;
    auto& view = f.form->resultView();
    view.setCurrentIndex(view.gridModel().index(3, 9));
    f.form->BeginGridEdit();
    f.edit()->setText(QStringLiteral("10"));
    // No Enter here: making another cell current is what commits the text. Row 3, column 9 is the
    // upper limit of ChResult[0][1].
    view.setCurrentIndex(view.gridModel().index(6, 3));
    QVERIFY(f.edit()->isHidden());
    QCOMPARE(f.form->model().ChResult[0][1].UpperLimit, 10.0f);
    QCOMPARE(f.form->resultGrid().text(3, 9), std::string("10"));
  }

  void typedCountLimitsColourBothGrids() {
    LimitsFixture f;
    auto& m = f.form->model();
    const int32_t total = m.ChResult[0][0].TotalCount;
    QVERIFY(total > 10);
    // The checks sit inside the runner, so without this flag the test would pass even if the
    // runner were not called.
    bool ran = false;
    f.form->setDetailFormRunner([&](pm::ui::DetailCyclesForm& d) {
      ran = true;
      auto& g = d.cycleGrid();
      QCOMPARE(g.text(1, 2), std::to_string(total));
      QCOMPARE(g.text(4, 2), std::string());  // the gate
      // The position is set in the view and in the grid behind it before the edit begins. Columns
      // 3 and 4 take the lower and upper count limit, column 5 shows the judgement.
      auto type = [&](int row, int col, const std::string& text) {
        d.DetailCycleGrid().setCurrentIndex(d.DetailCycleGrid().gridModel().index(row, col));
        g.setCurrent(row, col);
        d.BeginCycleEdit();
        QVERIFY(!d.GridEdit().isHidden());
        d.GridEdit().setText(QString::fromStdString(text));
        QTest::keyClick(&d.GridEdit(), Qt::Key_Return);
      };
      // Enter runs CommAnaProcess, which reads the instrument codes (a file leaves none, so the
      // count drops to 0, judged like any other): the table follows its count.
      type(1, 3, "0");
      const int32_t now = m.ChResult[0][0].TotalCount;
      QCOMPARE(g.text(1, 2), std::to_string(now));
      // Both limits are inclusive: a count equal to the upper limit is still Go. With a count of 0
      // the range is 0 to 0.
      type(1, 4, std::to_string(now));
      QCOMPARE(m.ChResult[0][0].TotalCount, now);
      QCOMPARE(g.text(1, 5), std::string("Go"));
      QCOMPARE(g.backColor(1, 5), pm::comparator::kGreen);
      // The main window's grid has to follow while the detail window is still open, as these
      // checks run inside the runner.
      QCOMPARE(f.form->resultGrid().text(2, 7), std::to_string(now));
      QCOMPARE(f.form->resultGrid().backColor(2, 7), pm::comparator::kGreen);
      QCOMPARE(f.form->resultGrid().foreColor(2, 7), pm::comparator::kBlack);
      // A lower limit one above the count is the smallest change that turns the judgement, for
      // example 1 against a count of 0.
      type(1, 3, std::to_string(now + 1));
      QCOMPARE(g.text(1, 5), std::string("NG"));
      QCOMPARE(g.backColor(1, 5), pm::comparator::kRed);
      QCOMPARE(g.foreColor(1, 5), pm::comparator::kWhite);
      QCOMPARE(f.form->resultGrid().backColor(2, 7), pm::comparator::kRed);
      QCOMPARE(f.form->resultGrid().foreColor(2, 7), pm::comparator::kWhite);
    });
    // The button is hidden and cannot be clicked by a user, so its handler is called directly.
    QVERIFY(f.find<QPushButton>("CyclesDetail")->isHidden());
    f.form->CyclesDetail_Click();
    QVERIFY(ran);
  }

  void aDamagedComparatorFileKeepsTheEarlierLimits() {
    LimitsFixture f;
    auto& m = f.form->model();
    // After the heading line, the row names channel 1, then its count limits 100 and 200; the
    // closing 60 arrives as the upper limit of ChResult[0][1].
    const std::string good = f.comparator("LotA.txt", "% ch,LL,UL\r\n1,100,200,500,1500,40,60\r\n");
    // The first line offers 7 and 8 for channel 1. Had the reader applied it before refusing the
    // file, the count limits at the end would no longer be 100 and 200.
    const std::string bad = f.comparator("bad.csv", "1,7,8\r\n0,5\r\n");
    f.form->setDetailFormRunner([&](pm::ui::DetailCyclesForm& d) {
      QCOMPARE(d.objectName(), QStringLiteral("DetailCyclesForm"));
      QCOMPARE(d.windowTitle(), QStringLiteral("Cycle's Detail Data / Select Comparator"));
      f.dialogs.fileAnswers << QString::fromStdString(good);
      d.SelectComparator_Click();
      QCOMPARE(d.cycleGrid().text(1, 3), std::string("100"));
      QCOMPARE(d.ComparatorFile().text(), QString::fromStdString(good));
      f.dialogs.fileAnswers << QString::fromStdString(bad);
      d.SelectComparator_Click();
      f.dialogs.fileAnswers << QString::fromStdString((f.data() / "none.txt").string());
      d.SelectComparator_Click();
    });
    f.form->CyclesDetail_Click();
    // Entry 0 is the wave file asked for by the fixture, so the first comparator dialog is entry
    // 1.
    QCOMPARE(f.dialogs.fileAsks.at(1).title, QStringLiteral("Select Comparator file"));
    QVERIFY(f.dialogs.fileAsks.at(1).folder.endsWith(QStringLiteral("/Comparator")));
    // One message each for the damaged and the absent file; the good one is loaded without any.
    QCOMPARE(f.dialogs.messages.size(), size_t{2});
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Illegal Character."));
    QCOMPARE(f.dialogs.messages[0].title, QString::fromStdString(bad));
    QCOMPARE(f.dialogs.messages[1].text, QStringLiteral("No File."));
    QCOMPARE(m.ChResult[0][0].CountLowerLimit, 100);
    QCOMPARE(m.ChResult[0][0].CountUpperLimit, 200);
    QCOMPARE(m.ChResult[0][1].UpperLimit, 60.0f);
  }

  // The sample name is the file name up to its first dot, so "a.b.c" gives "a". Where nothing
  // stands before that dot, as in ".txt", the whole name is kept.
  void theSampleNameFollowsTheComparatorFileOnClose_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sample");
    QTest::newRow("extension") << "LotA.txt" << "LotA";
    QTest::newRow("two dots") << "a.b.c" << "a";
    QTest::newRow("leading dot") << ".txt" << ".txt";
    QTest::newRow("no extension") << "noext" << "noext";
  }
  void theSampleNameFollowsTheComparatorFileOnClose() {
    QFETCH(QString, file);
    QFETCH(QString, sample);
    FormFixture f(false);
    f.form->setComparatorFilePath((f.data() / file.toStdString()).string());
    // The runner returns at once, which stands for closing the window without a choice. The file
    // is not created by the test: the path alone decides the name.
    f.form->setDetailFormRunner([](pm::ui::DetailCyclesForm&) {});
    f.form->CyclesDetail_Click();
    QCOMPARE(f.find<QLineEdit>("SampleNo")->text(), sample);
  }
};

PM_UI_TEST(LimitsTest);
#include "limits_test.moc"
