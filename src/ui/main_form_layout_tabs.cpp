// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the log and detail tabs, the hidden controls outside the tab control, and the
// status bar.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "ui/caption_button.h"
#include "ui/form_builder.h"
#include "ui/grid_view.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"
#include "ui/main_form_texts.h"

namespace pm::ui {
namespace {

// Fills pages 1 and 2 with a copy button, a check box and a grid each, puts further controls
// straight on the central widget, and sets up the status bar panels with a one-second clock.
// Widgets are stored in c_, where the other parts of the form find them. buildGridPages creates
// the grids and leaves their geometry to placeGridPages, which only reads page sizes and moves
// grids and so can be called again at any size. The tab pages, the central widget, logGrid_ and
// detailGrid_ must exist first.
constexpr double kGridTopTwips = 600;  // the grids of the log and detail tabs start below their buttons

}  // namespace

// Index i of ResultCopy and FixGridOff stands for page 1 + i, so 0 is the log and 1 the detail
// tab; tips follows the same order. The buttons end at 120 + 360 = 480 twips, which leaves 120
// above the grids.
void MainForm::buildGridPages() {
  const Twips tw{pxX_, pxY_, 0};
  const int rowPx = tw.py(240);
  const char* tips[2] = {texts::kFixGridOffTipLog, texts::kFixGridOffTipDetail};
  for (int i = 0; i < 2; ++i) {
    QWidget* page = c_->page[1 + i];
    CaptionButton* copy = makeButton(page, arrayName("ResultCopy", i), QString::fromUtf8(texts::kResultCopy),
                                     tw.rect(120, 120, 1300, 360), QColor(255, 255, 0));
    copy->setToolTip(QString::fromUtf8(texts::kResultCopyTip));
    c_->ResultCopy[i] = copy;
    QCheckBox* fix = makeCheckBox(page, arrayName("FixGridOff", i), QString::fromUtf8(texts::kFixGridOff),
                                  tw.rect(1560, 160, 1500, 285), false, QColor(0, 255, 0));
    fix->setToolTip(QString::fromUtf8(tips[i]));
    c_->FixGridOff[i] = fix;
  }
  c_->LogGrid = new GridView(*logGrid_, pxX_, rowPx, c_->page[1]);
  c_->LogGrid->setObjectName(QStringLiteral("LogGrid"));
  c_->LogGrid->setAccessibleName(QString::fromUtf8(texts::kTabLog));
  c_->DetailDataGrid = new GridView(*detailGrid_, pxX_, rowPx, c_->page[2]);
  c_->DetailDataGrid->setObjectName(QStringLiteral("DetailDataGrid"));
  c_->DetailDataGrid->setAccessibleName(QString::fromUtf8(texts::kTabDetail));
  // Comes last because it skips a grid that has not been created yet.
  placeGridPages();
}

// The log and detail grids fill their tab below the buttons.
void MainForm::placeGridPages() {
  const Twips tw{pxX_, pxY_, 0};
  for (int i = 0; i < 2; ++i) {
    QWidget* page = c_->page[1 + i];
    GridView* g = i == 0 ? c_->LogGrid : c_->DetailDataGrid;
    // Allows a call before the grids have been built.
    if (!g) continue;
    // Leaves a margin of 120 twips at the left, right and bottom. At 15 twips to the pixel, a page
    // of 890 by 400 gives a grid at 8, 40 with a size of 874 by 352.
    const QRect r(tw.px(120), tw.py(kGridTopTwips), page->width() - 2 * tw.px(120),
                  page->height() - tw.py(kGridTopTwips) - tw.py(120));
    // A page without a useful size yet would give a tiny or negative rectangle: a height of 30
    // pixels ends up as 30 - 40 - 8 = -18. Unless both sides exceed 50 pixels, the fixed design
    // size is used.
    g->setGeometry(r.width() > 50 && r.height() > 50 ? r : tw.rect(120, kGridTopTwips, 13050, 5300));
  }
}

void MainForm::buildHiddenControls(QWidget* central) {
  const Twips tw{pxX_, pxY_, 0};
  QGroupBox* f2 = c_->Frame2 = makeFrame(central, QStringLiteral("Frame2"), QStringLiteral("Frame2(非表示)"),
                                         tw.rect(9500, 4000, 2400, 1400));
  for (int i = 0; i < 4; ++i) {
    // Radio buttons with the same parent exclude each other in Qt by default, and both columns
    // share this frame. PPCheck[3] is the one chosen at the start.
    c_->PPCheck[i] = makeOption(f2, arrayName("PPCheck", i), QStringLiteral("P-P"),
                                tw.rect(90, 240 + 280 * i, 1000, 255), i == 3);
    c_->DutyCheck[i] = makeOption(f2, arrayName("DutyCheck", i),
                                  i == 0 ? QStringLiteral("PW") : QStringLiteral("Duty"),
                                  tw.rect(1200, 240 + 280 * i, 1000, 255), false);
  }
  // Hides all the options at once; their states can still be read and set by code.
  f2->hide();
  c_->WttransTime = makeTextBox(central, QStringLiteral("WttransTime"), QStringLiteral("波形転送時間"),
                                tw.rect(9500, 5500, 1800, 285), QStringLiteral("波形転送時間"));
  c_->DIOAddress = makeTextBox(central, QStringLiteral("DIOAddress"), QStringLiteral("000"),
                               tw.rect(11200, 5800, 700, 285), QStringLiteral("DIO Address"));
  // Has no frame around it, so it is hidden by itself, as are its label and the two check boxes
  // below.
  c_->DIOAddress->hide();
  c_->Label6 = makeLabel(central, QStringLiteral("Label6"), QStringLiteral("DIO Address     <Enter>"),
                         tw.rect(9500, 5800, 1700, 285));
  c_->Label6->hide();
  c_->MemoryInput = makeCheckBox(central, QStringLiteral("MemoryInput"), QStringLiteral("Memory"),
                                 tw.rect(12000, 4000, 1200, 255), false);
  c_->MemoryInput->hide();
  c_->DebugCheck = makeCheckBox(central, QStringLiteral("DebugCheck"), QStringLiteral("Debug"),
                                tw.rect(12000, 4300, 1200, 255), false);
  c_->DebugCheck->hide();
  QGroupBox* om = c_->OmitEnabled = makeFrame(central, QStringLiteral("OmitEnabled"),
                                              QStringLiteral("Reject Range"), tw.rect(12000, 4600, 1400, 900),
                                              QColor(255, 224, 192));
  c_->OmitRangeEffect = makeCheckBox(om, QStringLiteral("OmitRangeEffect"), QStringLiteral("Effective"),
                                     tw.rect(90, 240, 1200, 255), false);
  c_->ReadRejectRange = makeButton(om, QStringLiteral("ReadRejectRange"), QStringLiteral("Read Range"),
                                   tw.rect(90, 540, 1200, 300));
  om->hide();
  QGroupBox* pi = c_->PIntFrame = makeFrame(central, QStringLiteral("PIntFrame"), QStringLiteral("DO Int(s)"),
                                            tw.rect(12000, 5500, 1200, 600));
  c_->PIntsec = makeTextBox(pi, QStringLiteral("PIntsec"), QStringLiteral("0.1"), tw.rect(90, 240, 900, 285),
                            QStringLiteral("DO Int(s)"));
  pi->hide();
  QGroupBox* sv = c_->SaveWaveScreen = makeFrame(central, QStringLiteral("SaveWaveScreen"), QStringLiteral("Save"),
                                                 tw.rect(9500, 3500, 2400, 450), QColor(255, 192, 128));
  c_->WaveSave = makeButton(sv, QStringLiteral("WaveSave"), QStringLiteral("Do"), tw.rect(90, 200, 500, 230));
  c_->SaveWavesCheck = makeCheckBox(sv, QStringLiteral("SaveWavesCheck"), QStringLiteral("Waves(csv)"),
                                    tw.rect(650, 200, 850, 230), false);
  // Starts checked while the waves box starts unchecked, so the initial choice is the screen only.
  c_->SaveScreenCheck = makeCheckBox(sv, QStringLiteral("SaveScreenCheck"), QStringLiteral("Screen(png)"),
                                     tw.rect(1500, 200, 880, 230), true);
  sv->hide();
}

// The order in which panels are added fixes their order on the bar, and buildInstrumentIndicator
// relies on it when it inserts at index 1. Panel numbers in object names count from 1, indexes in
// c_->panel from 0.
void MainForm::buildStatusBar() {
  const Twips tw{pxX_, pxY_, 0};
  c_->StatusBar1 = new QStatusBar(this);
  c_->StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  c_->StatusBar1->setSizeGripEnabled(false);
  setStatusBar(c_->StatusBar1);
  // Panel 1 takes the width the others leave; panels 2 to 4 keep theirs at the right.
  const double widths[4] = {0, 2400, 1500, 1100};
  for (int i = 0; i < 4; ++i) {
    auto* l = new QLabel(c_->StatusBar1);
    l->setObjectName(arrayName("StatusBar1_Panel", i + 1));
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setAccessibleName(QStringLiteral("Status panel %1").arg(i + 1));
    if (i == 0) {
      // An explicit minimum overrides the one a label derives from its text, so a long message is
      // cut off and does not force the window wider.
      l->setMinimumWidth(1);
      // A normal widget, which Qt hides while a temporary status message is shown; the permanent
      // panels stay visible. The stretch of 1 gives it the spare width.
      c_->StatusBar1->addWidget(l, 1);
    } else {
      l->setFixedWidth(tw.px(widths[i]));
      if (i >= 2) l->setAlignment(Qt::AlignCenter);
      c_->StatusBar1->addPermanentWidget(l);
    }
    c_->panel[i] = l;
  }
  c_->StatusBar1->setFixedHeight(tw.py(315));
  c_->clock = new QTimer(this);
  c_->clock->setInterval(1000);
  connect(c_->clock, &QTimer::timeout, this, [this] { refreshClock(); });
  c_->clock->start();
  // Fills the clock at once, as the timer fires for the first time only after a second. The panels
  // have to exist by now.
  refreshClock();
}

}  // namespace pm::ui
