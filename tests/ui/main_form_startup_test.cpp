// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the main window on an empty data folder, and every control with its name,
// kind, caption or initial value, visibility and accessible name.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTime>

#include <filesystem>

#include "results/grid.h"
#include "ui/test_registry.h"
#include "ui/ui_test_support.h"

using namespace pm::ui::testing;
namespace fs = std::filesystem;

namespace {

// Starts the main window on a fresh fixture and compares what it shows with fixed expectations.
// The expected controls come from a table built by controlCases: Kind selects the Qt widget class
// to demand, while Shown, the text and the tick value give the state.
// everyControlHasItsInitialState looks up each entry by object name and checks it against the live
// widget. The other slots check what the table can't hold, such as folders, list entries, colours,
// geometry and default file names. Every slot builds its own FormFixture, so the slots can run in
// any order.
enum class Kind { Text, Combo, Check, Button, Option, Frame, Label, Bar, Grid, Memo };
// Yes means that the control itself is not hidden. It can still be out of sight because a parent
// is hidden or its tab is not the current one.
enum class Shown { Yes, Hidden };

// One row of the expectation table. The strings are borrowed pointers, so whatever they point to
// must outlive the row: literals do, and the names built at run time are kept in static storage.
struct ControlCase {
  const char* name;
  // Decides which widget class the control must cast to and which of the remaining fields are
  // compared. Grid and Bar rows are checked for class and visibility alone.
  Kind kind;
  const char* text;  // caption or initial text; nullptr: not compared
  Shown shown = Shown::Yes;
  // The default -1 marks a control that has no tick. The check compares with 1, so a check box or
  // option button left at -1 would be expected unticked.
  int ticked = -1;   // check boxes and option buttons: 0 or 1
};

// Every named control of the window after start-up.
std::vector<ControlCase> controlCases() {
  // The rows are collected in four groups: the controls repeated per channel, the search bars, the
  // option buttons and the single controls. Their order has no effect on the checks, because each
  // control is found by name.
  std::vector<ControlCase> v;
  for (int i = 0; i < 4; ++i) {
    // Static, because the rows keep c_str() pointers into these strings after the function has
    // returned. Another call assigns the strings again, so rows from an earlier call must not be
    // used after it.
    static std::string n[4][8];
    // Control arrays are named with a zero-based index in brackets, while captions count from one:
    // for i = 2 the frame is "EachChTypeFrame(2)" and its title is "Ch3".
    const std::string k = "(" + std::to_string(i) + ")";
    n[i][0] = "EachChTypeFrame" + k;
    n[i][1] = "ColorSet" + k;
    n[i][2] = "Frame1" + k;
    n[i][3] = "VRate" + k;
    n[i][4] = "SigName" + k;
    n[i][5] = "DispOffCheck" + k;
    n[i][6] = "ChInputSignal" + k;
    static const char* ch[4] = {"Ch1", "Ch2", "Ch3", "Ch4"};
    v.push_back({n[i][0].c_str(), Kind::Frame, ch[i]});
    v.push_back({n[i][1].c_str(), Kind::Button, "Color"});
    v.push_back({n[i][2].c_str(), Kind::Frame, "V Rate"});
    v.push_back({n[i][3].c_str(), Kind::Text, "1"});
    v.push_back({n[i][4].c_str(), Kind::Text, "Signal Name"});
    v.push_back({n[i][5].c_str(), Kind::Check, "OFF", Shown::Yes, 0});
    v.push_back({n[i][6].c_str(), Kind::Combo, "Period"});
  }
  // Static for the same reason as the channel names: the rows point into these strings.
  static std::string bars[8], pp[4], duty[4];
  for (int i = 0; i < 8; ++i) {
    bars[i] = "SearchScroll(" + std::to_string(i) + ")";
    v.push_back({bars[i].c_str(), Kind::Bar, nullptr});
  }
  for (int i = 0; i < 4; ++i) {
    pp[i] = "PPCheck(" + std::to_string(i) + ")";
    duty[i] = "DutyCheck(" + std::to_string(i) + ")";
    // The P-P button of the last channel, PPCheck(3), is the one option in this group that starts
    // ticked. The matching DutyCheck(3) must therefore be off.
    v.push_back({pp[i].c_str(), Kind::Option, "P-P", Shown::Yes, i == 3 ? 1 : 0});
    // The first channel's second option is captioned "PW" and those of the other three "Duty",
    // although all four share the name DutyCheck.
    v.push_back({duty[i].c_str(), Kind::Option, i == 0 ? "PW" : "Duty", Shown::Yes, 0});
  }
  // Texts are compared exactly, so the trailing space in "Wave Save ", the run of spaces in "DIO
  // Address     <Enter>" and the final line break of the comment text all count. A control inside
  // a hidden frame is listed with its own state: OmitRangeEffect is Yes while OmitEnabled is
  // Hidden.
  const std::vector<ControlCase> fixed = {
      {"ChTypeFrame", Kind::Frame, "Ch Type"},
      {"SetupFrame", Kind::Frame, "Setup"},
      {"CyclesFrame", Kind::Frame, "Max Periods"},
      {"MaxCycles", Kind::Text, "1000"},
      {"HisterisisFrame", Kind::Frame, "Hysteresis"},
      {"Histerisis", Kind::Text, "10"},
      {"Label1", Kind::Label, "%"},
      {"LimitFrame", Kind::Frame, "Margin"},
      {"LimitPoints", Kind::Text, "0"},
      {"Label4", Kind::Label, "div"},
      {"LevelFrame", Kind::Frame, "Level"},
      {"PLevel", Kind::Text, "50"},
      {"Label12", Kind::Label, "%"},
      {"SampleNoFrame", Kind::Frame, "Sample Name"},
      {"SampleNo", Kind::Text, "Sample"},
      {"Label5", Kind::Label, "<Enter>"},
      {"SampleIndexFrame", Kind::Frame, "Index<Enter>"},
      {"SampleIndex", Kind::Text, "1"},
      {"CommentFrame", Kind::Frame, "Comment"},
      {"Comment", Kind::Memo, "Periods/Encoder Pulses Analyzing\n"},
      {"TCPIPAddressSet", Kind::Button, "IP Address"},
      {"ColorInit", Kind::Button, "Initialize Color Setup"},
      {"Operation", Kind::Frame, "Operation"},
      {"WFStartCommand", Kind::Button, "Input from DSO"},
      {"Stop", Kind::Button, "Stop"},
      {"DaqCheck", Kind::Check, "New Acquisition", Shown::Yes, 1},
      {"RepeatCheck", Kind::Check, "Repeat", Shown::Yes, 0},
      {"TotalRepeats", Kind::Text, "1000"},
      {"Label8", Kind::Label, "Max"},
      {"GridType", Kind::Frame, "Wave"},
      {"DispType(0)", Kind::Option, "Off", Shown::Yes, 0},
      {"DispType(1)", Kind::Option, "On", Shown::Yes, 1},
      {"DispType(2)", Kind::Option, "Each", Shown::Hidden, 0},
      {"SaveWave", Kind::Button, "Copy Screens"},
      {"SelDataSaveFile", Kind::Button, "Select Data File Path"},
      {"DDSaveCheck", Kind::Check, "On", Shown::Yes, 0},
      {"ZoomFrame", Kind::Frame, "Expansion"},
      {"Label9", Kind::Label, "×"},
      {"ZoomRate", Kind::Text, "10"},
      {"Label3", Kind::Label, "<2000"},
      {"Label10", Kind::Label, "中心"},
      {"ExpCenter", Kind::Text, "0"},
      {"Label11", Kind::Label, "(-5～5div)"},
      {"Expand", Kind::Button, "Expand"},
      {"XReset", Kind::Button, "Source"},
      {"IPADress", Kind::Frame, "DSO/IP Address", Shown::Hidden},
      {"IPAdressText", Kind::Text, nullptr},
      {"SetIPAddress", Kind::Button, "Set"},
      {"Smoothing", Kind::Frame, "Smoothing"},
      {"SmoothingNo", Kind::Text, "3"},
      {"Label7", Kind::Label, "(Odd)"},
      {"WDSaveCheck", Kind::Check, "Wave Save ", Shown::Yes, 0},
      {"InputFromFile", Kind::Button, "Input from File", Shown::Hidden},
      {"Result", Kind::Frame, "Test Results"},
      {"ResultGrid1", Kind::Grid, nullptr},
      {"TotalWaveDatas", Kind::Text, nullptr},
      {"Label2", Kind::Label, "Search"},
      {"GridEdit", Kind::Text, "", Shown::Hidden},
      {"CyclesDetail", Kind::Button, "Set Comparator", Shown::Hidden},
      {"LogGrid", Kind::Grid, nullptr},
      {"DetailDataGrid", Kind::Grid, nullptr},
      {"ResultCopy(0)", Kind::Button, "結果コピー"},
      {"ResultCopy(1)", Kind::Button, "結果コピー"},
      {"FixGridOff(0)", Kind::Check, "固定行なし", Shown::Yes, 0},
      {"FixGridOff(1)", Kind::Check, "固定行なし", Shown::Yes, 0},
      {"Frame2", Kind::Frame, "Frame2(非表示)", Shown::Hidden},
      {"WttransTime", Kind::Text, "波形転送時間", Shown::Hidden},
      {"DIOAddress", Kind::Text, "000", Shown::Hidden},
      {"Label6", Kind::Label, "DIO Address     <Enter>", Shown::Hidden},
      {"MemoryInput", Kind::Check, "Memory", Shown::Hidden, 0},
      {"DebugCheck", Kind::Check, "Debug", Shown::Hidden, 0},
      {"OmitEnabled", Kind::Frame, "Reject Range", Shown::Hidden},
      {"OmitRangeEffect", Kind::Check, "Effective", Shown::Yes, 0},
      {"ReadRejectRange", Kind::Button, "Read Range"},
      {"PIntFrame", Kind::Frame, "DO Int(s)", Shown::Hidden},
      {"PIntsec", Kind::Text, "0.1"},
      {"SaveWaveScreen", Kind::Frame, "Save", Shown::Hidden},
      {"WaveSave", Kind::Button, "Do"},
      {"SaveWavesCheck", Kind::Check, "Waves(csv)", Shown::Yes, 0},
      {"SaveScreenCheck", Kind::Check, "Screen(png)", Shown::Yes, 1},
  };
  v.insert(v.end(), fixed.begin(), fixed.end());
  return v;
}

// The table holds UTF-8 bytes, including Japanese captions and signs such as "×", so they are
// decoded explicitly before the comparison. A nullptr would become a null QString, which compares
// equal to an empty text.
QString caseText(const char* t) { return QString::fromUtf8(t); }

}  // namespace

// Qt Test runs the private slots as test functions. A failed QVERIFY or QCOMPARE returns from the
// slot at once, so the checks after it are not reached.
class MainFormStartupTest : public QObject {
  Q_OBJECT

 private slots:
  void emptyDataFolderGetsItsTree() {
    FormFixture f;
    // The folders must exist as soon as the window has been built; the test does nothing else to
    // create them.
    for (const char* sub : {"OutputData", "Parameter", "Debug"})
      QVERIFY2(fs::is_directory(f.data() / sub), sub);
    // Start-up also moves the process into the data folder. Both sides are made canonical, so a
    // temporary folder reached through a symbolic link still compares equal.
    QCOMPARE(fs::canonical(fs::current_path()), fs::canonical(f.data()));
    // Here the left side is not resolved first, so the window must report its folder in canonical
    // form already.
    QCOMPARE(fs::path(f.form->dataFolder()), fs::canonical(f.data()));
  }

  void titleTabsAndStatusBar() {
    FormFixture f;
    QVERIFY(f.form->windowTitle().endsWith(QStringLiteral("(Ver3.40)")));
    auto* tabs = f.find<QTabWidget>("SSTab1");
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(0), QStringLiteral("メーンパネル"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("ログ表示"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("詳細データ表示"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("エンコーダ"));
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(f.find<QStatusBar>("StatusBar1"));
    QCOMPARE(f.form->statusText(3), QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
    // Panel 4 shows hours and minutes only, so the parsed time has zero seconds and lies up to a
    // minute in the past.
    const QTime shown = QTime::fromString(f.form->statusText(4), QStringLiteral("H:mm"));
    QVERIFY2(shown.isValid(), qPrintable(f.form->statusText(4)));
    const int late = shown.secsTo(QTime::currentTime());
    // The limit of 120 seconds leaves room for the minute to change between start-up and this
    // check: "9:41" read at 9:42:10 gives 70 and passes.
    QVERIFY2(late >= 0 && late < 120, qPrintable(f.form->statusText(4)));
    QVERIFY(f.form->statusText(1).isEmpty());
  }

  void everyControlHasItsInitialState() {
    FormFixture f;
    for (const ControlCase& c : controlCases()) {
      const QString name = QString::fromUtf8(c.name);
      QWidget* w = f.form->findChild<QWidget*>(name);
      QVERIFY2(w, c.name);
      // isHidden() reports the widget's own flag, unlike isVisible(), which also depends on the
      // parents and on the window being shown.
      QCOMPARE(w->isHidden(), c.shown == Shown::Hidden);
      switch (c.kind) {
        case Kind::Text: {
          auto* e = qobject_cast<QLineEdit*>(w);
          QVERIFY2(e, c.name);
          // The only kind whose text may be skipped: IPAdressText and TotalWaveDatas have nullptr
          // because their contents are not fixed here.
          if (c.text) QCOMPARE(e->text(), caseText(c.text));
          break;
        }
        case Kind::Memo: {
          auto* e = qobject_cast<QPlainTextEdit*>(w);
          QVERIFY2(e, c.name);
          QCOMPARE(e->toPlainText(), caseText(c.text));
          break;
        }
        case Kind::Combo: {
          auto* e = qobject_cast<QComboBox*>(w);
          QVERIFY2(e, c.name);
          // An editable box can show typed text that belongs to no entry, so the index is checked
          // as well as the text.
          QVERIFY(e->isEditable());
          QCOMPARE(e->currentText(), caseText(c.text));
          QCOMPARE(e->currentIndex(), 1);  // start-up chooses the entry "Period"
          break;
        }
        case Kind::Check: {
          auto* b = qobject_cast<QCheckBox*>(w);
          QVERIFY2(b, c.name);
          QCOMPARE(b->text(), caseText(c.text));
          QCOMPARE(b->isChecked(), c.ticked == 1);
          break;
        }
        case Kind::Option: {
          auto* b = qobject_cast<QRadioButton*>(w);
          QVERIFY2(b, c.name);
          QCOMPARE(b->text(), caseText(c.text));
          QCOMPARE(b->isChecked(), c.ticked == 1);
          break;
        }
        case Kind::Button: {
          auto* b = qobject_cast<QPushButton*>(w);
          QVERIFY2(b, c.name);
          QCOMPARE(b->text(), caseText(c.text));
          break;
        }
        case Kind::Frame: {
          auto* g = qobject_cast<QGroupBox*>(w);
          QVERIFY2(g, c.name);
          QCOMPARE(g->title(), caseText(c.text));
          break;
        }
        case Kind::Label: {
          auto* l = qobject_cast<QLabel*>(w);
          QVERIFY2(l, c.name);
          QCOMPARE(l->text(), caseText(c.text));
          break;
        }
        case Kind::Bar: QVERIFY2(qobject_cast<QScrollBar*>(w), c.name); break;
        case Kind::Grid: QVERIFY2(qobject_cast<QTableView*>(w), c.name); break;
      }
    }
  }

  void channelListsHoldTheSignalTypes() {
    FormFixture f;
    // The order matters as much as the contents, since start-up selects "Period" by its position,
    // index 1.
    const QStringList types = {"P.W.(%)", "Period", "Duty", "Ample", "P.W.",
                               "Freq.",   "rms",    "Max",  "Min"};
    for (int i = 0; i < 4; ++i) {
      auto* list = f.form->findChild<QComboBox*>(QStringLiteral("ChInputSignal(%1)").arg(i));
      QStringList items;
      for (int k = 0; k < list->count(); ++k) items << list->itemText(k);
      // The fourth channel offers "Gate" as an additional last entry; the other three must not
      // have it.
      QCOMPARE(items, i == 3 ? types + QStringList{"Gate"} : types);
    }
  }

  void everyInputControlHasAnAccessibleName() {
    FormFixture f;
    // The search is recursive and also returns widgets Qt creates itself, such as the line edit
    // inside an editable combo box. These need an accessible name too.
    const QList<QWidget*> all = f.form->findChildren<QWidget*>();
    int checked = 0;
    for (QWidget* w : all) {
      const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) ||
                         qobject_cast<QTableView*>(w);
      if (!input) continue;
      ++checked;
      // The message adds the class name because an inner widget may have no object name to
      // identify it by.
      QVERIFY2(!w->accessibleName().trimmed().isEmpty(),
               qPrintable(w->objectName() + " " + w->metaObject()->className()));
    }
    // Keeps the loop from passing on an almost empty search result.
    QVERIFY(checked > 40);
    // Names come from the frame caption or the control's own caption.
    QCOMPARE(f.find<QLineEdit>("MaxCycles")->accessibleName(), QStringLiteral("Max Periods"));
    // Two captions are joined here: "Ch3" from the channel with index 2 and "V Rate" from the
    // inner frame.
    QCOMPARE(f.find<QLineEdit>("VRate(2)")->accessibleName(), QStringLiteral("Ch3 V Rate"));
    QCOMPARE(f.find<QCheckBox>("DaqCheck")->accessibleName(), QStringLiteral("New Acquisition"));
    QCOMPARE(f.find<QTableView>("ResultGrid1")->accessibleName(), QStringLiteral("Test Results"));
  }

  void colours() {
    FormFixture f;
    // Frames and check boxes are read through the Window role and push buttons through the Button
    // role, so a colour set under the other role would not be seen.
    auto back = [&](const char* n) { return f.form->findChild<QWidget*>(n)->palette().color(QPalette::Window); };
    auto face = [&](const char* n) { return f.form->findChild<QWidget*>(n)->palette().color(QPalette::Button); };
    QCOMPARE(back("EachChTypeFrame(0)"), QColor(255, 255, 0));
    QCOMPARE(back("EachChTypeFrame(1)"), QColor(255, 0, 255));
    QCOMPARE(back("EachChTypeFrame(2)"), QColor(0, 255, 255));
    QCOMPARE(back("EachChTypeFrame(3)"), QColor(0, 255, 0));
    QCOMPARE(f.form->palette().color(QPalette::Window), QColor(224, 224, 224));
    QCOMPARE(back("ChTypeFrame"), QColor(192, 255, 192));
    QCOMPARE(back("SetupFrame"), QColor(255, 224, 192));
    QCOMPARE(back("Result"), QColor(192, 192, 255));
    QCOMPARE(face("WFStartCommand"), QColor(255, 255, 0));
    QCOMPARE(face("Stop"), QColor(255, 128, 128));
    QCOMPARE(face("ResultCopy(0)"), QColor(255, 255, 0));
    QCOMPARE(back("FixGridOff(0)"), QColor(0, 255, 0));
    // The result grid's name cells carry the channel colours.
    const auto& g = f.form->resultGrid();
    // Grid colours are plain integers with red in the lowest byte. 65535 is 0x00FFFF, so red and
    // green are full, the yellow of EachChTypeFrame(0); 65280 is 0x00FF00, the green of
    // EachChTypeFrame(3). A cell without a colour yields -1, which matches neither.
    QCOMPARE(g.backColor(2, 1).value_or(-1), 65535);
    QCOMPARE(g.backColor(8, 1).value_or(-1), 65280);
  }

  void placesFollowTheTwipsAtTheScreenDpi() {
    FormFixture f;
    // A twip is 1/1440 inch, so this is the number of pixels per twip. At 96 dpi it is 1/15: 9255
    // twips become 617 pixels, and 5000 become 333.33, rounded to 333. Heights use the vertical
    // dpi instead.
    const double px = f.form->logicalDpiX() / 1440.0;
    auto* result = f.find<QGroupBox>("Result");
    QCOMPARE(result->width(), static_cast<int>(std::lround(9255 * px)));
    auto* ch = f.find<QGroupBox>("EachChTypeFrame(0)");
    QCOMPARE(ch->width(), static_cast<int>(std::lround(5000 * px)));
    QCOMPARE(ch->height(), static_cast<int>(std::lround(550 * f.form->logicalDpiY() / 1440.0)));
    // Left edges keep the layout's proportions across the main panel.
    QCOMPARE(f.find<QGroupBox>("SetupFrame")->x(), static_cast<int>(std::lround(5280 * px)));
    QCOMPARE(f.find<QGroupBox>("ZoomFrame")->x(), static_cast<int>(std::lround(11160 * px)));
  }

  void gridsAreLaidOut() {
    FormFixture f;
    const pm::results::Grid& r = f.form->resultGrid();
    QCOMPARE(r.rows(), 10);
    QCOMPARE(r.text(1, 3), std::string("Min"));
    QCOMPARE(r.text(1, 6), std::string("σ"));
    // Five rows more than the initial TotalRepeats, so a new default there changes this number as
    // well.
    QCOMPARE(f.form->logGrid().rows(), 1005);  // TotalRepeats 1000
    QCOMPARE(f.form->logGrid().text(0, 0), std::string("Channel"));
    QCOMPARE(f.form->detailGrid().rows(), 15005);
    QCOMPARE(f.form->detailGrid().text(3, 0), std::string("Total No."));
  }

  void detailNamesGetTheirDefaults() {
    FormFixture f;
    const auto& st = f.form->state();
    QCOMPARE(fs::path(st.DetailDataFolder), fs::canonical(f.data()) / "OutputData");
    // The stem is the initial Sample Name "Sample" followed by the initial index "1". Changing
    // either default in the control table changes the names expected here.
    QCOMPARE(st.DetailDataName, std::string("Sample1_Detail"));
    QCOMPARE(st.DetailDataFile, std::string("Sample1_Detail.csv"));
    QCOMPARE(st.WaveDataName, std::string("Sample1_Wave"));
    QVERIFY(!st.WavesLoaded);
    QVERIFY(!st.LinkOpen);
    QVERIFY(!st.IndexAdvancePending);
    // The smoothing count is held both in the window's state and in the model's setup. Both must
    // agree with the initial text "3" of SmoothingNo.
    QCOMPARE(st.SmoothCount, 3);
    QCOMPARE(f.form->model().setup.SmoothCount, 3);
  }

  void toolTips() {
    FormFixture f;
    // The text tells the user to open Excel or the like and paste. It ends in the half-width full
    // stop "｡", which differs from the usual "。" and must match exactly.
    QCOMPARE(f.find<QWidget>("ResultCopy(0)")->toolTip(), QStringLiteral("Excelなどを開いてペーストして下さい｡"));
    QCOMPARE(f.find<QWidget>("ResultCopy(1)")->toolTip(), QStringLiteral("Excelなどを開いてペーストして下さい｡"));
    // Index 0 speaks of copying the log and index 1 of copying the detailed data, so the two tips
    // must not be swapped.
    QCOMPARE(f.find<QWidget>("FixGridOff(0)")->toolTip(), QStringLiteral("ログをコピーする場合にレして下さい｡"));
    QCOMPARE(f.find<QWidget>("FixGridOff(1)")->toolTip(),
             QStringLiteral("詳細データをコピーする場合にレして下さい｡"));
  }
};

PM_UI_TEST(MainFormStartupTest);
#include "main_form_startup_test.moc"
