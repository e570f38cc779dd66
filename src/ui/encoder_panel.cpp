// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/encoder_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "results/encoder_grid.h"
#include "ui/caption_button.h"
#include "ui/form_builder.h"
#include "ui/grid_view.h"
#include "ui/main_form_texts.h"

namespace pm::ui {
namespace {

// Builds the encoder controls and the tab with the encoder grid, and moves values between them and
// plain structs. The controls start from the defaults of core::EncoderSettings; later settings()
// reads them as they stand and setSettings() writes to those that differ. Measures go the other
// way, through show() into the grid and the note. The channel lists hold "1" to "4" at indices 0
// to 3 and the off entry at index 4, which reads back as -1.
constexpr int kOffEntry = 4;  // "—"

QComboBox* channelList(QWidget* parent, const QString& name, QRect place, int channel,
                       const QString& accessibleName) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  for (int i = 1; i <= 4; ++i) list->addItem(QString::number(i));
  list->addItem(QString::fromUtf8(core::kEncoderChannelOff));
  // Channel 2 selects index 2, shown as "3"; -1 or 7 selects the off entry.
  list->setCurrentIndex(channel >= 0 && channel < 4 ? channel : kOffEntry);
  list->setGeometry(place);
  list->setAccessibleName(accessibleName);
  return list;
}

// The off entry (4) and a list with nothing selected (-1) both give -1, so an out-of-range channel
// passed to setSettings() comes back from settings() as -1.
int channelOf(const QComboBox* list) {
  const int i = list->currentIndex();
  return i >= 0 && i < 4 ? i : -1;
}

void select(QComboBox* list, int channel) {
  const int i = channel >= 0 && channel < 4 ? channel : kOffEntry;
  if (list->currentIndex() != i) list->setCurrentIndex(i);
}

// Compares first because QLineEdit::setText() moves the cursor to the end and drops the selection
// and undo history, even when the text is the same.
void setText(QLineEdit* e, const std::string& t) {
  const QString q = QString::fromStdString(t);
  if (e->text() != q) e->setText(q);
}

}  // namespace

// As a QObject child of the tab control, the panel is deleted with it. The grid gets its layout
// before buildPage() makes the view on it.
EncoderPanel::EncoderPanel(QWidget* mainPage, QTabWidget* tabs, int stripPx, double pxX,
                           double pxY, std::function<void(GridView&)> copy)
    : QObject(tabs), pxX_(pxX), pxY_(pxY), copy_(std::move(copy)), grid_(results::makeEncoderGrid()) {
  results::LayoutEncoderGrid(*grid_);
  buildFrame(mainPage, stripPx);
  buildPage(tabs);
}

EncoderPanel::~EncoderPanel() = default;

// Has to list the same controls that settings() reads; one added there and not here is missed by
// callers that go through this list.
std::vector<QWidget*> EncoderPanel::settingControls() const {
  return {a_, b_, z_, ppr_, phaseLow_, phaseHigh_, stateLow_, stateHigh_};
}

void EncoderPanel::buildFrame(QWidget* mainPage, int stripPx) {
  // Two scales: tp takes the tab strip's height off the top and places the frame on the main page;
  // tw does not, since the controls inside count from the frame's own corner.
  const Twips tp{pxX_, pxY_, stripPx};
  const Twips tw{pxX_, pxY_, 0};
  const core::EncoderSettings d;
  QGroupBox* f = frame_ = makeFrame(mainPage, QStringLiteral("EncoderFrame"), QStringLiteral("Encoder"),
                                    tp.rect(9480, 3960, 3810, 2200), QColor(255, 224, 192));
  const char* roles[3] = {"A", "B", "Z"};
  // Addresses of the members let one loop create all three lists. Each role sits 1200 twips right
  // of the one before, so the lists start at 360, 1560 and 2760.
  QComboBox** lists[3] = {&a_, &b_, &z_};
  const int channels[3] = {d.A, d.B, d.Z};
  for (int i = 0; i < 3; ++i) {
    const QString role = QString::fromLatin1(roles[i]);
    makeLabel(f, QStringLiteral("EncoderLabel") + role, role, tw.rect(120 + 1200 * i, 290, 220, 285));
    *lists[i] = channelList(f, QStringLiteral("Encoder") + role, tw.rect(360 + 1200 * i, 260, 760, 320),
                            channels[i], QStringLiteral("Encoder ") + role);
  }
  makeLabel(f, QStringLiteral("EncoderLabelPPR"), QStringLiteral("PPR"), tw.rect(120, 760, 760, 285));
  ppr_ = makeTextBox(f, QStringLiteral("EncoderPPR"), QString::fromStdString(d.PPR),
                     tw.rect(900, 740, 1000, 285), QStringLiteral("PPR"));
  ppr_->setToolTip(QStringLiteral("A cycles per index pulse; empty: not checked"));
  struct Limits {
    const char* name;
    const char* caption;
    const char* unit;
    QLineEdit** low;
    QLineEdit** high;
    std::string lowText, highText;
    double top;
  };
  // The last number is the top of the row in twips. Labels sit 20 twips lower than the boxes, so
  // the phase labels are at 1240.
  const Limits rows[2] = {{"Phase", "Phase", "°", &phaseLow_, &phaseHigh_, d.PhaseLow, d.PhaseHigh, 1220},
                          {"State", "State", "%", &stateLow_, &stateHigh_, d.StateLow, d.StateHigh, 1700}};
  for (const Limits& r : rows) {
    const QString name = QString::fromLatin1(r.name);
    const QString caption = QString::fromLatin1(r.caption);
    const QString unit = QString::fromUtf8(r.unit);
    makeLabel(f, QStringLiteral("EncoderLabel") + name, caption, tw.rect(120, r.top + 20, 760, 285));
    *r.low = makeTextBox(f, QStringLiteral("Encoder") + name + QStringLiteral("Low"),
                         QString::fromStdString(r.lowText), tw.rect(900, r.top, 900, 285),
                         caption + QStringLiteral(" LL (") + unit + QStringLiteral(")"));
    makeLabel(f, QStringLiteral("EncoderLabel") + name + QStringLiteral("To"), QStringLiteral("～"),
              tw.rect(1850, r.top + 20, 300, 285));
    *r.high = makeTextBox(f, QStringLiteral("Encoder") + name + QStringLiteral("High"),
                          QString::fromStdString(r.highText), tw.rect(2200, r.top, 900, 285),
                          caption + QStringLiteral(" UL (") + unit + QStringLiteral(")"));
    makeLabel(f, QStringLiteral("EncoderLabel") + name + QStringLiteral("Unit"), unit,
              tw.rect(3160, r.top + 20, 400, 285));
  }
}

void EncoderPanel::buildPage(QTabWidget* tabs) {
  const Twips tw{pxX_, pxY_, 0};
  page_ = new QWidget;
  page_->setObjectName(QStringLiteral("SSTab1_Page(3)"));
  tabs->addTab(page_, QString::fromUtf8(texts::kTabEncoder));
  copyButton_ = makeButton(page_, QStringLiteral("EncoderCopy"), QString::fromUtf8(texts::kResultCopy),
                           tw.rect(120, 120, 1300, 360), QColor(255, 255, 0));
  copyButton_->setToolTip(QString::fromUtf8(texts::kResultCopyTip));
  fixGridOff_ = makeCheckBox(page_, QStringLiteral("EncoderFixGridOff"), QString::fromUtf8(texts::kFixGridOff),
                             tw.rect(1560, 160, 1500, 285), false, QColor(0, 255, 0));
  fixGridOff_->setToolTip(QString::fromUtf8(texts::kFixGridOffTipEncoder));
  fixGridOff_->setAccessibleName(QString::fromUtf8(texts::kFixGridOff));
  note_ = makeLabel(page_, QStringLiteral("EncoderNote"), QString(), tw.rect(3200, 160, 9000, 285));
  view_ = new GridView(*grid_, pxX_, tw.py(240), page_);
  view_->setObjectName(QStringLiteral("EncoderGrid"));
  view_->setAccessibleName(QString::fromUtf8(texts::kTabEncoder));
  // The panel is no widget and gets no resize events of its own, so it watches the page's.
  page_->installEventFilter(this);
  placeGrid();
  connect(copyButton_, &QPushButton::clicked, this, [this] {
    // An empty std::function would throw when called, so without a copy function the button does
    // nothing.
    if (copy_) copy_(*view_);
  });
  connect(fixGridOff_, &QCheckBox::stateChanged, this, [this] { FixGridOff_Click(); });
}

// The grid fills the tab below the buttons.
void EncoderPanel::placeGrid() {
  const Twips tw{pxX_, pxY_, 0};
  // At 1/15 pixel per twip the margins are 8 pixels and the top is 40, so a page of 800 × 600
  // gives a grid of 784 × 552 at (8, 40).
  const QRect r(tw.px(120), tw.py(600), page_->width() - 2 * tw.px(120),
                page_->height() - tw.py(600) - tw.py(120));
  // While the page is too small to leave more than 50 pixels each way, a fixed place is used; the
  // next resize of the page computes it again.
  view_->setGeometry(r.width() > 50 && r.height() > 50 ? r : tw.rect(120, 600, 13050, 5300));
}

bool EncoderPanel::eventFilter(QObject* watched, QEvent* e) {
  // The resize is only observed: the base class returns false, so the page still handles the event
  // itself.
  if (watched == page_ && e->type() == QEvent::Resize) placeGrid();
  return QObject::eventFilter(watched, e);
}

// The texts are passed on as typed, neither trimmed nor parsed, so an empty or non-numeric limit
// reaches the caller unchanged.
core::EncoderSettings EncoderPanel::settings() const {
  core::EncoderSettings s;
  s.A = channelOf(a_);
  s.B = channelOf(b_);
  s.Z = channelOf(z_);
  s.PPR = ppr_->text().toStdString();
  s.PhaseLow = phaseLow_->text().toStdString();
  s.PhaseHigh = phaseHigh_->text().toStdString();
  s.StateLow = stateLow_->text().toStdString();
  s.StateHigh = stateHigh_->text().toStdString();
  return s;
}

// The controls change one after another, so a slot on their change signals that calls settings()
// midway sees a mix of old and new values.
void EncoderPanel::setSettings(const core::EncoderSettings& s) {
  select(a_, s.A);
  select(b_, s.B);
  select(z_, s.Z);
  setText(ppr_, s.PPR);
  setText(phaseLow_, s.PhaseLow);
  setText(phaseHigh_, s.PhaseHigh);
  setText(stateLow_, s.StateLow);
  setText(stateHigh_, s.StateHigh);
}

void EncoderPanel::show(const core::EncoderMeasures& e) {
  results::DispEncoder(*grid_, e);
  const QString n = QString::fromStdString(e.note);
  if (note_->text() != n) note_->setText(n);
}

void EncoderPanel::FixGridOff_Click() {
  const bool off = fixGridOff_->checkState() != Qt::Unchecked;
  // Lives until the function returns, so both changes to the fixed columns and rows fall inside
  // the one batch.
  GridModel::Batch batch(view_->gridModel());
  grid_->setFixedCols(off ? 0 : 1);
  grid_->setFixedRows(off ? 0 : 1);
}

}  // namespace pm::ui
