// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the main panel's controls with their names, captions, initial values, colours and
// places (twips, relative to their container).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

#include "core/settings.h"
#include "ui/caption_button.h"
#include "ui/colors.h"
#include "ui/encoder_panel.h"
#include "ui/form_builder.h"
#include "ui/grid_view.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"
#include "ui/main_form_texts.h"

namespace pm::ui {
namespace {

// The tab strip of SSTab1: places on the tab count from the control's top edge, the
// pages of the tab widget from below the strip.
constexpr double kTabStripTwips = 330;

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

}  // namespace

// Builds the whole window in dependency order: the central widget, the three tab pages, the groups
// on each page, then the parts that reach into controls made earlier. Each builder stores its
// widgets in c_, and later builders read them from there without creating them, so moving a call
// up can leave a null pointer to be dereferenced. pxX_, pxY_ and the grid objects resultGrid_,
// logGrid_ and detailGrid_ have to be set before this runs.
void MainForm::buildControls() {
  const Twips tw{pxX_, pxY_, 0};
  c_->central = new QWidget(this);
  c_->central->setObjectName(QStringLiteral("MainFormClient"));
  setCentralWidget(c_->central);

  c_->SSTab1 = new QTabWidget(c_->central);
  c_->SSTab1->setObjectName(QStringLiteral("SSTab1"));
  c_->SSTab1->setGeometry(tw.rect(0, 0, 13410, 6375));
  const char* captions[3] = {texts::kTabMain, texts::kTabLog, texts::kTabDetail};
  for (int i = 0; i < 3; ++i) {
    // The page is created without a parent because addTab below hands it to the tab widget, which
    // then owns it.
    c_->page[i] = new QWidget;
    c_->page[i]->setObjectName(arrayName("SSTab1_Page", i));
    // Events of the page now go through the form's eventFilter first, from here on, even while the
    // builders below are still filling the page.
    c_->page[i]->installEventFilter(this);
    // Pages are added in index order, so tab index i and c_->page[i] stay the same thing: 0 main,
    // 1 log, 2 detail.
    c_->SSTab1->addTab(c_->page[i], QString::fromUtf8(captions[i]));
  }
  QWidget* main = c_->page[0];
  buildChannelFrames(main);
  buildSetupFrame(main);
  buildOperationFrame(main);
  buildRightFrames(main);
  buildResultFrame(main);
  buildStatistics(main);
  buildReview();
  buildGridPages();
  // Gets the strip height in pixels because its places on the page count from the tab control's
  // top edge, as in the other builders. The callback captures the form, so the panel may call it
  // only while the form lives.
  encoder_ = new EncoderPanel(main, c_->SSTab1, tw.py(kTabStripTwips), pxX_, pxY_,
                              [this](GridView& v) { copyGridSelection(v); });
  // Has to follow the setup, operation, result and grid page builders: it sets properties on
  // Comment, WFStartCommand and Stop without a null check and turns off Tab navigation in the
  // three grids.
  buildKeys();
  // These controls are children of the central widget and siblings of the tab control, so their
  // places need no correction for the tab strip.
  buildHiddenControls(c_->central);
  buildStatusBar();
  // Needs the status bar and its first panel, because the indicator is inserted into StatusBar1 at
  // index 1.
  buildInstrumentIndicator();
  buildRecords(main);
  // Installed after the builders, so the form's filter is not called for events sent to the
  // central widget while they add children to it.
  c_->central->installEventFilter(this);
}

// Lays out one row of controls per channel, where array index i belongs to channel i + 1. Two
// scales are in use: tp carries the height of the tab strip and is for direct children of the
// page, tw has no offset and is for children of a frame. With tp, a top of 360 lies 30 twips below
// the page's upper edge, since the strip takes 330.
void MainForm::buildChannelFrames(QWidget* page) {
  const Twips tp{pxX_, pxY_, Twips{pxX_, pxY_, 0}.py(kTabStripTwips)};
  const Twips tw{pxX_, pxY_, 0};
  c_->ChTypeFrame = makeFrame(page, QStringLiteral("ChTypeFrame"), QStringLiteral("Ch Type"),
                              tp.rect(120, 360, 5055, 2715), rgb(192, 255, 192));
  // Rows are 600 twips apart and 550 high, which leaves 50 between them. Channel 4 (i = 3) starts
  // at 270 + 1800 = 2070 and ends at 2620, inside the outer frame's 2715.
  for (int i = 0; i < 4; ++i) {
    const QString ch = QStringLiteral("Ch%1").arg(i + 1);
    QGroupBox* f = makeFrame(c_->ChTypeFrame, arrayName("EachChTypeFrame", i), ch,
                             tw.rect(28, 270 + 600 * i, 5000, 550));
    c_->EachChTypeFrame[i] = f;
    c_->ColorSet[i] = makeButton(f, arrayName("ColorSet", i), QStringLiteral("Color"),
                                 tw.rect(90, 205, 620, 300));
    c_->Frame1[i] = makeFrame(f, arrayName("Frame1", i), QStringLiteral("V Rate"),
                              tw.rect(780, 0, 840, 535));
    c_->VRate[i] = makeTextBox(c_->Frame1[i], arrayName("VRate", i), QStringLiteral("1"),
                               tw.rect(60, 225, 720, 285), ch + QStringLiteral(" V Rate"));
    c_->SigName[i] = makeTextBox(f, arrayName("SigName", i), QStringLiteral("Signal Name"),
                                 tw.rect(1700, 215, 1420, 285), ch + QStringLiteral(" Signal Name"));
    c_->DispOffCheck[i] = makeCheckBox(f, arrayName("DispOffCheck", i), QStringLiteral("OFF"),
                                       tw.rect(3190, 215, 640, 285), false);
    c_->DispOffCheck[i]->setAccessibleName(ch + QStringLiteral(" OFF"));
    auto* list = new QComboBox(f);
    list->setObjectName(arrayName("ChInputSignal", i));
    // The box must be editable before the code below sets its edit text or uses lineEdit(), which
    // returns null for a box that is not editable.
    list->setEditable(true);
    // Text typed by the user is not added as an entry on Enter, so entry k stays the text
    // kSignalTypeTexts[k].
    list->setInsertPolicy(QComboBox::NoInsert);
    // Channel 4 offers one entry more than the others, the tenth text. The table therefore needs
    // at least ten elements, and an entry that is only for channel 4 has to stay last.
    const int entries = i == 3 ? 10 : 9;
    for (int k = 0; k < entries; ++k)
      list->addItem(QString::fromUtf8(core::kSignalTypeTexts[static_cast<size_t>(k)].data(),
                                      static_cast<qsizetype>(core::kSignalTypeTexts[static_cast<size_t>(k)].size())));
    // As created: the text "Period" with no entry chosen; start-up chooses the entry.
    list->setCurrentIndex(-1);
    // Set after the index on purpose: adding the first entry selects it, and changing the index to
    // -1 empties the edit field, which would wipe out a text set earlier.
    list->setEditText(QStringLiteral("Period"));
    list->setGeometry(tw.rect(3850, 200, 1100, 300));
    list->setAccessibleName(ch + QStringLiteral(" Ch Type"));
    // The edit field inside the box is a widget of its own, so it gets the accessible name as
    // well.
    list->lineEdit()->setAccessibleName(ch + QStringLiteral(" Ch Type"));
    c_->ChInputSignal[i] = list;
    // Called at the end of the row, when all controls of channel i are already stored in c_.
    setChannelColors(i, core::kDefaultChannelBack[static_cast<size_t>(i)],
                     core::kDefaultChannelFore[static_cast<size_t>(i)]);
  }
}

// The upper row holds four equal frames at 90, 1260, 2430 and 3600, each 1130 wide with gaps of
// 40; the lower row starts at 900, below their end at 830. A new frame has to keep to this raster
// or the two buttons at 4780 move.
void MainForm::buildSetupFrame(QWidget* page) {
  const Twips tp{pxX_, pxY_, Twips{pxX_, pxY_, 0}.py(kTabStripTwips)};
  const Twips tw{pxX_, pxY_, 0};
  QGroupBox* s = c_->SetupFrame = makeFrame(page, QStringLiteral("SetupFrame"), QStringLiteral("Setup"),
                                            tp.rect(5280, 360, 6255, 1840), rgb(255, 224, 192));
  // Makes one captioned frame with an edit box in it. The frame and the edit box come back through
  // references to the c_ pointers, and the caption doubles as the accessible name of the box.
  // editW is separate from the frame width so that room is left for a unit: a box 700 wide ends at
  // 790 and the label starts at 830.
  auto box = [&](QGroupBox*& frame, const char* frameName, const char* caption, QLineEdit*& edit,
                 const char* editName, const char* text, double l, double t, double w, double h,
                 double editW) {
    frame = makeFrame(s, QString::fromUtf8(frameName), QString::fromUtf8(caption), tw.rect(l, t, w, h));
    edit = makeTextBox(frame, QString::fromUtf8(editName), QString::fromUtf8(text),
                       tw.rect(90, 235, editW, 285), QString::fromUtf8(caption));
  };
  box(c_->CyclesFrame, "CyclesFrame", "Max Periods", c_->MaxCycles, "MaxCycles", "1000", 90, 210,
      1130, 620, 940);
  box(c_->HisterisisFrame, "HisterisisFrame", "Hysteresis", c_->Histerisis, "Histerisis", "10", 1260,
      210, 1130, 620, 700);
  // Uses the frame that the call above has just stored, so each label has to follow its own box
  // call.
  c_->Label1 = makeLabel(c_->HisterisisFrame, QStringLiteral("Label1"), QStringLiteral("%"),
                         tw.rect(830, 255, 250, 255));
  box(c_->LimitFrame, "LimitFrame", "Margin", c_->LimitPoints, "LimitPoints", "0", 2430, 210, 1130,
      620, 700);
  c_->Label4 = makeLabel(c_->LimitFrame, QStringLiteral("Label4"), QStringLiteral("div"),
                         tw.rect(830, 255, 290, 255));
  box(c_->LevelFrame, "LevelFrame", "Level", c_->PLevel, "PLevel", "50", 3600, 210, 1130, 620, 700);
  c_->Label12 = makeLabel(c_->LevelFrame, QStringLiteral("Label12"), QStringLiteral("%"),
                          tw.rect(830, 255, 250, 255));
  box(c_->SampleNoFrame, "SampleNoFrame", "Sample Name", c_->SampleNo, "SampleNo", "Sample", 90,
      900, 2000, 620, 1150);
  c_->Label5 = makeLabel(c_->SampleNoFrame, QStringLiteral("Label5"), QStringLiteral("<Enter>"),
                         tw.rect(1280, 255, 700, 255));
  box(c_->SampleIndexFrame, "SampleIndexFrame", "Index<Enter>", c_->SampleIndex, "SampleIndex", "1",
      2130, 900, 1100, 620, 900);

  c_->CommentFrame = makeFrame(s, QStringLiteral("CommentFrame"), QStringLiteral("Comment"),
                               tw.rect(3270, 900, 2900, 880));
  c_->Comment = new QPlainTextEdit(c_->CommentFrame);
  c_->Comment->setObjectName(QStringLiteral("Comment"));
  // The trailing newline is part of the initial value: the box starts with an empty second line.
  c_->Comment->setPlainText(QStringLiteral("Periods/Encoder Pulses Analyzing\n"));
  c_->Comment->setGeometry(tw.rect(90, 215, 2720, 600));
  c_->Comment->setAccessibleName(QStringLiteral("Comment"));

  c_->TCPIPAddressSet = makeButton(s, QStringLiteral("TCPIPAddressSet"), QStringLiteral("IP Address"),
                                   tw.rect(4780, 250, 1380, 330), rgb(224, 224, 224));
  c_->ColorInit = makeButton(s, QStringLiteral("ColorInit"), QStringLiteral("Initialize Color Setup"),
                             tw.rect(4780, 620, 1380, 250 + 200));
}

void MainForm::buildOperationFrame(QWidget* page) {
  const Twips tp{pxX_, pxY_, Twips{pxX_, pxY_, 0}.py(kTabStripTwips)};
  const Twips tw{pxX_, pxY_, 0};
  QGroupBox* o = c_->Operation = makeFrame(page, QStringLiteral("Operation"), QStringLiteral("Operation"),
                                           tp.rect(5280, 2200, 5925, 1155), rgb(224, 224, 224));
  // Shared by the two check boxes and the Wave frame so that they look like one group.
  const QColor checkBack = rgb(255, 255, 128);
  c_->WFStartCommand = makeButton(o, QStringLiteral("WFStartCommand"), QStringLiteral("Input from DSO"),
                                  tw.rect(90, 230, 1250, 480), rgb(255, 255, 0));
  c_->Stop = makeButton(o, QStringLiteral("Stop"), QStringLiteral("Stop"), tw.rect(90, 750, 1250, 330),
                        rgb(255, 128, 128));
  c_->DaqCheck = makeCheckBox(o, QStringLiteral("DaqCheck"), QStringLiteral("New Acquisition"),
                              tw.rect(1420, 240, 1700, 270), true, checkBack);
  c_->RepeatCheck = makeCheckBox(o, QStringLiteral("RepeatCheck"), QStringLiteral("Repeat"),
                                 tw.rect(1420, 560, 1000, 270), false, checkBack);
  c_->Label8 = makeLabel(o, QStringLiteral("Label8"), QStringLiteral("Max"), tw.rect(1440, 820, 400, 285));
  c_->TotalRepeats = makeTextBox(o, QStringLiteral("TotalRepeats"), QStringLiteral("1000"),
                                 tw.rect(1850, 810, 800, 285), QStringLiteral("Repeat Max"));

  // The options get a frame of their own because radio buttons with the same parent exclude each
  // other in Qt by default.
  c_->GridType = makeFrame(o, QStringLiteral("GridType"), QStringLiteral("Wave"),
                           tw.rect(3200, 150, 900, 940), checkBack);
  const char* disp[3] = {"Off", "On", "Each"};
  for (int i = 0; i < 3; ++i)
    c_->DispType[i] = makeOption(c_->GridType, arrayName("DispType", i), QString::fromUtf8(disp[i]),
                                 tw.rect(90, 230 + 300 * i, 760, 270), i == 1);
  // The third option is created but not shown, so DispType keeps three valid pointers for code
  // that loops over it. Its row would end at 830 + 270 = 1100, below the frame's height of 940;
  // showing it again needs a taller frame.
  c_->DispType[2]->hide();

  c_->SaveWave = makeButton(o, QStringLiteral("SaveWave"), QStringLiteral("Copy Screens"),
                            tw.rect(4180, 200, 1650, 300), rgb(128, 255, 255));
  c_->SelDataSaveFile = makeButton(o, QStringLiteral("SelDataSaveFile"),
                                   QStringLiteral("Select Data File Path"),
                                   tw.rect(4180, 530, 1650, 300), rgb(128, 255, 128));
  c_->DDSaveCheck = makeCheckBox(o, QStringLiteral("DDSaveCheck"), QStringLiteral("On"),
                                 tw.rect(4180, 850, 700, 255), false, rgb(128, 255, 128));
}

// Mixes frames and loose controls. The check box and the file button at the end are direct
// children of the page and so take their places from tp, while everything inside a frame uses tw.
void MainForm::buildRightFrames(QWidget* page) {
  const Twips tp{pxX_, pxY_, Twips{pxX_, pxY_, 0}.py(kTabStripTwips)};
  const Twips tw{pxX_, pxY_, 0};
  QGroupBox* z = c_->ZoomFrame = makeFrame(page, QStringLiteral("ZoomFrame"), QStringLiteral("Expansion"),
                                           tp.rect(11160, 2160, 2130, 1155), rgb(192, 192, 255));
  c_->Label9 = makeLabel(z, QStringLiteral("Label9"), QStringLiteral("×"), tw.rect(90, 230, 200, 285));
  c_->ZoomRate = makeTextBox(z, QStringLiteral("ZoomRate"), QStringLiteral("10"),
                             tw.rect(300, 230, 700, 285), QStringLiteral("Expansion ×"));
  c_->Label3 = makeLabel(z, QStringLiteral("Label3"), QStringLiteral("<2000"), tw.rect(1060, 230, 600, 285));
  c_->Label10 = makeLabel(z, QStringLiteral("Label10"), QStringLiteral("中心"), tw.rect(90, 540, 420, 285));
  c_->ExpCenter = makeTextBox(z, QStringLiteral("ExpCenter"), QStringLiteral("0"),
                              tw.rect(520, 540, 480, 285), QStringLiteral("Expansion 中心"));
  c_->Label11 = makeLabel(z, QStringLiteral("Label11"), QStringLiteral("(-5～5div)"),
                          tw.rect(1040, 540, 1060, 285));
  c_->Expand = makeButton(z, QStringLiteral("Expand"), QStringLiteral("Expand"), tw.rect(90, 850, 940, 270),
                          rgb(255, 255, 0));
  c_->XReset = makeButton(z, QStringLiteral("XReset"), QStringLiteral("Source"), tw.rect(1100, 850, 940, 270),
                          rgb(128, 255, 255));

  QGroupBox* ip = c_->IPADress = makeFrame(page, QStringLiteral("IPADress"), QStringLiteral("DSO/IP Address"),
                                           tp.rect(11520, 360, 1530, 855), rgb(255, 224, 192));
  c_->IPAdressText = makeTextBox(ip, QStringLiteral("IPAdressText"), QStringLiteral("192.168.1.10"),
                                 tw.rect(70, 230, 1390, 285), QStringLiteral("DSO/IP Address"));
  c_->SetIPAddress = makeButton(ip, QStringLiteral("SetIPAddress"), QStringLiteral("Set"),
                                tw.rect(70, 550, 700, 270));
  // Hiding the frame hides its children too, but the address box still exists and its text can be
  // read and set.
  ip->hide();

  QGroupBox* sm = c_->Smoothing = makeFrame(page, QStringLiteral("Smoothing"), QStringLiteral("Smoothing"),
                                            tp.rect(11520, 1200, 1530, 615), rgb(255, 224, 192));
  c_->SmoothingNo = makeTextBox(sm, QStringLiteral("SmoothingNo"), QStringLiteral("3"),
                                tw.rect(70, 235, 700, 285), QStringLiteral("Smoothing"));
  c_->Label7 = makeLabel(sm, QStringLiteral("Label7"), QStringLiteral("(Odd)"), tw.rect(820, 235, 650, 285));

  c_->WDSaveCheck = makeCheckBox(page, QStringLiteral("WDSaveCheck"), QStringLiteral("Wave Save "),
                                 tp.rect(11520, 1860, 1530, 270), false, rgb(255, 255, 128));
  c_->InputFromFile = makeButton(page, QStringLiteral("InputFromFile"), QStringLiteral("Input from File"),
                                 tp.rect(9520, 3480, 1600, 420), rgb(128, 255, 128));
}

// Places the grid first and derives the search bars from the grid's real pixel geometry, so bars
// and rows keep together at any screen scale.
void MainForm::buildResultFrame(QWidget* page) {
  const Twips tp{pxX_, pxY_, Twips{pxX_, pxY_, 0}.py(kTabStripTwips)};
  const Twips tw{pxX_, pxY_, 0};
  QGroupBox* r = c_->Result = makeFrame(page, QStringLiteral("Result"), QStringLiteral("Test Results"),
                                        tp.rect(120, 3360, 9255, 2940), rgb(192, 192, 255));
  // The row height is rounded to pixels once and then multiplied. Converting 240 * n twips for
  // each row instead could round differently and let the search bars drift off their rows.
  const int rowPx = tw.py(240);
  auto* grid = c_->ResultGrid1 = new GridView(*resultGrid_, pxX_, rowPx, r);
  grid->setObjectName(QStringLiteral("ResultGrid1"));
  grid->setAccessibleName(QStringLiteral("Test Results"));
  // Ten rows and the bar of the columns beyond the eighth.
  const int frame = 2 * grid->frameWidth();
  // The height of a scroll bar depends on the widget style, so it is asked for and not written as
  // a number of twips.
  const int bar = grid->horizontalScrollBar()->sizeHint().height();
  const int gridH = results::kResultRows * rowPx + bar + frame;
  // Only the left, top and width of this rectangle are used; the height of 0 is replaced by gridH.
  const QRect gr = tw.rect(90, 225, 8520, 0);
  grid->setGeometry(gr.x(), gr.y(), gr.width(), gridH);
  // The bar is always on because gridH already reserves its height; all rows fit above it, so no
  // vertical bar is needed.
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // The search bars beside the grid, bar i on the row of channel i/2's row i%2.
  const int barsX = gr.right() + tw.px(60);
  // What is left of the frame's width of 9255 after the grid, less a margin of 80. At 15 twips to
  // the pixel the grid's right edge is 573, the bars start at 577 and are 617 - 577 - 5 = 35
  // pixels wide.
  const int barsW = tw.px(9255) - barsX - tw.px(80);
  c_->Label2 = makeLabel(r, QStringLiteral("Label2"), QStringLiteral("Search"),
                         QRect(barsX - tw.px(40), gr.y(), barsW + tw.px(80), 2 * rowPx));
  c_->Label2->setAlignment(Qt::AlignCenter);
  for (int i = 0; i < 8; ++i) {
    auto* sb = new QScrollBar(Qt::Horizontal, r);
    sb->setObjectName(arrayName("SearchScroll", i));
    // With an empty range the bar has a single position and cannot be moved until a real range is
    // set.
    sb->setRange(0, 0);
    sb->setSingleStep(1);
    // Two header rows come first, hence 2 + i, and one pixel stays free above and below each bar.
    // Bar 5 sits on row 7 and is named for channel 5 / 2 + 1 = 3, duty; bar 7 is on row 9, the
    // last one.
    sb->setGeometry(barsX, gr.y() + grid->frameWidth() + (2 + i) * rowPx + 1, barsW, rowPx - 2);
    sb->setAccessibleName(QStringLiteral("Search Ch%1 %2").arg(i / 2 + 1).arg(i % 2 == 0 ? "amplitude" : "duty"));
    c_->SearchScroll[i] = sb;
  }

  c_->TotalWaveDatas = makeTextBox(r, QStringLiteral("TotalWaveDatas"), QStringLiteral("Wave Length="),
                                   tw.rect(5600, 0, 2900, 255), QStringLiteral("Wave Length"));
  c_->TotalWaveDatas->setReadOnly(true);
  setBackColor(c_->TotalWaveDatas, rgb(192, 255, 255));
  {
    // A line edit paints its field with the Base role of the palette. The palette is changed as a
    // copy and has to be set again to take effect.
    QPalette p = c_->TotalWaveDatas->palette();
    p.setColor(QPalette::Base, rgb(192, 255, 255));
    c_->TotalWaveDatas->setPalette(p);
  }
  // Created after the grid with the same parent, so it is stacked above the grid when shown. Its
  // place here is only a start value that lies over the cells.
  c_->GridEdit = makeTextBox(r, QStringLiteral("GridEdit"), QString(), tw.rect(3000, 1200, 1200, 255),
                             QStringLiteral("Limit"));
  c_->GridEdit->hide();
  c_->CyclesDetail = makeButton(r, QStringLiteral("CyclesDetail"), QStringLiteral("Set Comparator"),
                                tw.rect(7000, 2500, 1500, 330));
  c_->CyclesDetail->hide();
  c_->PBforPrint = new QWidget(r);
  c_->PBforPrint->setObjectName(QStringLiteral("PBforPrint"));
  c_->PBforPrint->setGeometry(tw.rect(100, 2500, 600, 300));
  c_->PBforPrint->hide();
}

}  // namespace pm::ui
