// SPDX-License-Identifier: GPL-3.0-or-later
// The frame "Encoder" and the tab "エンコーダ": the controls as the window starts, the grid and
// the encoder-data file after "Input from File", the settings through the resume file, the copy
// command and the note on settings that measure nothing.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "results/encoder_grid.h"
#include "sources/wave_file.h"
#include "ui/encoder_panel.h"
#include "ui/grid_view.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

// A: period 100 samples; B a quarter period later; Z every 10 cycles while A and B are high.
void writeQuadratureWave(const std::string& path) {
  const int32_t n = 10000;
  std::vector<float> ch[4];
  for (auto& c : ch) c.assign(n, 0.0f);
  // The first 50 samples stay low, so A's first rise lies inside the record, at sample 50, rather
  // than at its very start. The fourth channel is never written and stays flat at 0.
  for (int32_t i = 50; i < n; ++i) {
    const int32_t t = i - 50;
    ch[0][static_cast<size_t>(i)] = t % 100 < 50 ? 5.0f : 0.0f;
    // Adding 75 modulo 100 is a delay of 25: at t = 25 the sum is 100, the remainder 0, and B goes
    // high until t = 74. At t = 0 the remainder is 75, so B is still low when A rises. 25 of 100
    // samples is the 90° the grid test expects.
    ch[1][static_cast<size_t>(i)] = (t + 75) % 100 < 50 ? 5.0f : 0.0f;
    // The 25 samples from t = 25 to 49 are where A (0 to 49) and B (25 to 74) overlap. The next
    // pulse comes 1000 samples later, which is 10 periods of A.
    ch[2][static_cast<size_t>(i)] = t % 1000 >= 25 && t % 1000 < 50 ? 5.0f : 0.0f;
  }
  pm::core::WaveSetup su;
  su.ModelName = "DS-5354";
  su.ChannelCount = 4;
  su.FileVersion = "1.0";
  su.AcqTime = " 2026/12/18 10:00:00";
  su.TimePerDiv = 1e-3f;
  su.Delta = 1e-6f;
  su.Points = n;
  su.AcqMode = "AUTO";
  for (int c = 0; c < 4; ++c) {
    su.ChDisplay[static_cast<size_t>(c)] = "ON";
    su.VoltPerDiv[static_cast<size_t>(c)] = 2.0f;
  }
  // These pointers borrow the vectors' storage, so the vectors must stay alive and unresized until
  // the write returns.
  const float* const tables[4] = {ch[0].data(), ch[1].data(), ch[2].data(), ch[3].data()};
  // QVERIFY returns from this helper alone: a failed write marks the running test as failed, but
  // the caller carries on without a usable wave.
  QVERIFY(pm::sources::WriteWaveFile(path, su, tables) == 0);
}

struct EncoderFixture : FormFixture {
  std::string wave;
  explicit EncoderFixture(bool useResume = false) : FormFixture(useResume) {
    // The base class is built first, so the form already exists when the folder and the wave are
    // made; the form sees the wave once a test passes it to inputFromFile.
    fs::create_directories(data() / "Data");
    wave = (data() / "Data" / "quadrature.csv").string();
    writeQuadratureWave(wave);
  }
  fs::path encoderFile() const { return data() / "OutputData" / "EncoderData.csv"; }
  std::string cell(int row, int col) {
    // The row is a measure's index, which encoderGridRow turns into a grid row; the column goes to
    // the grid as it is.
    return form->encoderPanel().grid().text(pm::results::encoderGridRow(row), col);
  }
};

}  // namespace

// Each slot builds its own form, so the slots don't depend on their order. A failing check leaves
// its slot at once, which also protects the pointer uses that follow a QVERIFY on a lookup.
class EncoderPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void frameAndTabAsTheWindowStarts() {
    FormFixture f;
    auto* frame = f.find<QGroupBox>("EncoderFrame");
    QVERIFY(frame);
    QCOMPARE(frame->title(), QStringLiteral("Encoder"));
    // isVisibleTo asks whether the frame would show if the form did, so the answer doesn't depend
    // on the form being on screen.
    QVERIFY(frame->isVisibleTo(f.form.get()));
    QCOMPARE(frame->parentWidget()->objectName(), QStringLiteral("SSTab1_Page(0)"));
    const char* lists[3] = {"EncoderA", "EncoderB", "EncoderZ"};
    for (int i = 0; i < 3; ++i) {
      auto* l = f.find<QComboBox>(lists[i]);
      QVERIFY2(l, lists[i]);
      QStringList items;
      for (int k = 0; k < l->count(); ++k) items << l->itemText(k);
      QCOMPARE(items, (QStringList{"1", "2", "3", "4", "—"}));
      QCOMPARE(l->currentIndex(), i);  // A = 1, B = 2, Z = 3
      QCOMPARE(l->accessibleName(), QStringLiteral("Encoder %1").arg(QChar("ABZ"[i])));
    }
    // The default limits lie on both sides of an ideal encoder's values: 90° between 80 and 100,
    // and 25 % between 20 and 30.
    const std::pair<const char*, const char*> boxes[] = {
        {"EncoderPPR", ""}, {"EncoderPhaseLow", "80"}, {"EncoderPhaseHigh", "100"},
        {"EncoderStateLow", "20"}, {"EncoderStateHigh", "30"}};
    for (auto [name, text] : boxes) {
      auto* e = f.find<QLineEdit>(name);
      QVERIFY2(e, name);
      QCOMPARE(e->text(), QString::fromUtf8(text));
      QVERIFY2(!e->accessibleName().isEmpty(), name);
    }
    QCOMPARE(f.find<QLineEdit>("EncoderPhaseLow")->accessibleName(), QStringLiteral("Phase LL (°)"));
    QCOMPARE(f.find<QLineEdit>("EncoderStateHigh")->accessibleName(), QStringLiteral("State UL (%)"));

    auto* tabs = f.find<QTabWidget>("SSTab1");
    QCOMPARE(tabs->widget(3)->objectName(), QStringLiteral("SSTab1_Page(3)"));
    auto* grid = f.find<pm::ui::GridView>("EncoderGrid");
    QVERIFY(grid);
    QCOMPARE(grid->accessibleName(), QStringLiteral("エンコーダ"));
    QCOMPARE(f.find<QPushButton>("EncoderCopy")->text(), QStringLiteral("結果コピー"));
    QCOMPARE(f.find<QCheckBox>("EncoderFixGridOff")->text(), QStringLiteral("固定行なし"));
    QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("Phase (°)"));
    QCOMPARE(grid->model()->index(0, 8).data().toString(), QStringLiteral("Go/NG"));
  }

  void inputFromFileFillsTheGridAndTheEncoderFile() {
    EncoderFixture f;
    // Set before the file is read, because the analysis that follows judges the pulses per index
    // against it.
    f.find<QLineEdit>("EncoderPPR")->setText("10");
    QVERIFY(f.form->inputFromFile(f.wave));
    QCOMPARE(f.cell(pm::results::kEncPhase, 1), std::string("90"));
    QCOMPARE(f.cell(pm::results::kEncPhase, 8), std::string("Go"));
    // A and B pass through four states per period, each lasting 25 of its 100 samples, hence 25 %.
    QCOMPARE(f.cell(pm::results::kEncState00 + 2, 1), std::string("25 %"));
    QCOMPARE(f.cell(pm::results::kEncPulsesPerIndex, 1), std::string("10"));
    QCOMPARE(f.cell(pm::results::kEncPulsesPerIndex, 6), std::string("10"));
    QCOMPARE(f.cell(pm::results::kEncPulsesPerIndex, 8), std::string("Go"));
    QCOMPARE(f.cell(pm::results::kEncDirection, 1), std::string("A leads"));
    // The view shows what the grid holds.
    QCOMPARE(f.form->encoderPanel().view().model()->index(1, 1).data().toString(), QStringLiteral("90"));
    QVERIFY(f.form->encoderPanel().note()->text().isEmpty());
    const auto lines = fileLines(f.encoderFile());
    QCOMPARE(lines.size(), size_t{3});
    // With position 0, rfind tests for a prefix. Two lines stand before the first result line, and
    // the repeat below adds one line, not three.
    QCOMPARE(lines[2].rfind("Sample1,", 0), size_t{0});
    QVERIFY(f.form->statusText(1).startsWith(QStringLiteral("Saved Test Results to the ")));

    // Enter in the margin box analyses again and appends again.
    QTest::keyClick(f.find<QLineEdit>("LimitPoints"), Qt::Key_Return);
    QCOMPARE(fileLines(f.encoderFile()).size(), size_t{4});
  }

  void settingsThatMeasureNothingSayWhy() {
    EncoderFixture f;
    f.find<QComboBox>("EncoderB")->setCurrentIndex(0);  // B on channel 1, as A
    QVERIFY(f.form->inputFromFile(f.wave));
    QCOMPARE(f.form->encoderPanel().note()->text(),
             QStringLiteral("Encoder: A and B must be two different channels."));
    QCOMPARE(f.cell(pm::results::kEncPhase, 1), std::string());
    QVERIFY(!fs::exists(f.encoderFile()));  // no line without measures

    // B goes back to channel 2 first, as the clash with A would otherwise still be there. The
    // check box counts from 0, so its 1 is the channel 2 named in the note.
    f.find<QComboBox>("EncoderB")->setCurrentIndex(1);
    f.find<QCheckBox>("DispOffCheck(1)")->setChecked(true);
    QVERIFY(f.form->inputFromFile(f.wave));
    QCOMPARE(f.form->encoderPanel().note()->text(),
             QStringLiteral("Encoder: Channel 2 (B) was not analysed."));
  }

  void copyAndFixedRows() {
    EncoderFixture f;
    QVERIFY(f.form->inputFromFile(f.wave));
    auto& view = f.form->encoderPanel().view();
    view.selectRange(1, 0, 1, 2);
    f.find<QPushButton>("EncoderCopy")->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Phase (°)\t90\t90"));
    // A count of one also shows that reading the file recorded no message of its own.
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("計算結果をクリップボードにコピーしました｡"));
    f.find<QCheckBox>("EncoderFixGridOff")->setChecked(true);
    QCOMPARE(f.form->encoderPanel().grid().fixedRows(), 0);
    QCOMPARE(f.form->encoderPanel().grid().fixedCols(), 0);
    f.find<QCheckBox>("EncoderFixGridOff")->setChecked(false);
    QCOMPARE(f.form->encoderPanel().grid().fixedRows(), 1);
  }

  void settingsComeBackAtTheNextStart() {
    // The folder and the dialogs are declared before both windows and so outlive them; the options
    // hold a bare pointer to the dialogs.
    TempDir dir;
    FakeDialogs dialogs;
    pm::ui::MainFormOptions o;
    o.dataFolder = (dir.path() / "Ostrevan").string();
    o.dialogs = &dialogs;
    {
      // The inner block destroys the first window before the second is built on the same data
      // folder. The values set here differ from the starting ones, so a window that merely started
      // afresh would fail the checks.
      pm::ui::MainForm w(o);
      w.findChild<QComboBox*>("EncoderA")->setCurrentIndex(1);
      w.findChild<QComboBox*>("EncoderB")->setCurrentIndex(0);
      w.findChild<QComboBox*>("EncoderZ")->setCurrentIndex(4);  // "—"
      w.findChild<QLineEdit*>("EncoderPPR")->setText("1024");
      w.findChild<QLineEdit*>("EncoderPhaseLow")->setText("-100");
      w.findChild<QLineEdit*>("EncoderStateHigh")->setText("35");
      w.close();
    }
    pm::ui::MainForm w(o);
    const pm::core::EncoderSettings s = w.readSettings().Encoder;
    QCOMPARE(s.A, 1);
    QCOMPARE(s.B, 0);
    // The last list entry, index 4, reads back as -1, while the channel entries read back as their
    // index from 0.
    QCOMPARE(s.Z, -1);
    QCOMPARE(s.PPR, std::string("1024"));
    QCOMPARE(s.PhaseLow, std::string("-100"));
    // This box was left alone in the first window, so its starting value has to survive beside the
    // changed ones.
    QCOMPARE(s.PhaseHigh, std::string("100"));
    QCOMPARE(s.StateHigh, std::string("35"));
    QCOMPARE(w.findChild<QComboBox*>("EncoderZ")->currentText(), QStringLiteral("—"));
  }
};

// Q_OBJECT is used in a .cpp here, so the moc output is included at the end, where the class is
// already defined; without it the class's meta-object would be missing at link time.
PM_UI_TEST(EncoderPanelTest);
#include "encoder_panel_test.moc"
