// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: construction, the settings snapshot, the status bar, window events, start-up and
// shutdown.
#include "ui/main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTime>

#include <algorithm>
#include <vector>

#include "core/number_text.h"
#include "display/save_names.h"
#include "core/version.h"
#include "results/grid_layout.h"
#include "shell/data_folder.h"
#include "shell/helpers.h"
#include "ui/acquisition_port.h"
#include "ui/caption_button.h"
#include "ui/colors.h"
#include "ui/dialogs.h"
#include "ui/encoder_panel.h"
#include "ui/form_builder.h"
#include "ui/grid_view.h"
#include "ui/main_form_controls.h"
#include "ui/main_form_texts.h"
#include "ui/main_form_parts.h"
#include "ui/waveform_all.h"
#include "ui/waveform_commands.h"
#include "ui/waveform_each.h"

namespace pm::ui {
namespace {

std::string str(const QString& s) { return s.toStdString(); }
QString qstr(const std::string& s) { return QString::fromStdString(s); }

void setTextIfChanged(QLineEdit* e, const std::string& text) {
  const QString t = qstr(text);
  if (e->text() != t) e->setText(t);
}

// Column 0 of the result grid as the window creates it (twips): the base of its layout.
constexpr int32_t kResultColBaseTwips = 850;

}  // namespace

QFont defaultWindowFont() {
  QFont f;
  f.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("DejaVu Sans")});
  f.setPointSizeF(8);
  return f;
}

MainForm::MainForm(MainFormOptions options)
    : options_(std::move(options)),
      model_(std::make_unique<core::Model>()),
      resultGrid_(results::makeResultGrid(kResultColBaseTwips)),
      logGrid_(results::makeLogGrid()),
      detailGrid_(results::makeDetailGrid()),
      c_(std::make_unique<MainFormControls>()) {
  setObjectName(QStringLiteral("MainForm"));
  if (options_.dialogs) {
    dialogs_ = options_.dialogs;
  } else {
    ownDialogs_ = std::make_unique<Dialogs>();
    dialogs_ = ownDialogs_.get();
  }
  setFont(defaultWindowFont());
  pxX_ = logicalDpiX() / 1440.0;
  pxY_ = logicalDpiY() / 1440.0;
  {
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(p);
  }
  buildControls();
  connectHandlers();
  createWaveformWindows();
  const Twips tw{pxX_, pxY_, 0};
  resize(tw.px(13425), tw.py(6705));
  // "Input from File" is hidden; the command stays reachable from the keyboard.
  auto* fileKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
  fileKey->setObjectName(QStringLiteral("InputFromFileShortcut"));
  connect(fileKey, &QShortcut::activated, this, [this] { InputFromFile_Click(); });
  Form_Load();
  startWaveformWindows();
  startGrowth();
}

MainForm::~MainForm() {
  // The grid views listen to the grids this window owns: they go first.
  delete takeCentralWidget();
  stats_.reset();
  waveCommands_.reset();
  waveForm_.reset();
  waveFormAll_.reset();
}

GridView& MainForm::resultView() { return *c_->ResultGrid1; }
GridView& MainForm::logView() { return *c_->LogGrid; }
GridView& MainForm::detailView() { return *c_->DetailDataGrid; }

core::Settings MainForm::readSettings() const {
  core::Settings s;
  s.PLevel = str(c_->PLevel->text());
  s.Histerisis = str(c_->Histerisis->text());
  s.SmoothingNo = str(c_->SmoothingNo->text());
  s.MaxCycles = str(c_->MaxCycles->text());
  s.LimitPoints = str(c_->LimitPoints->text());
  s.OmitRangeEffect = c_->OmitRangeEffect->checkState() == Qt::Checked;
  s.SampleNo = str(c_->SampleNo->text());
  s.SampleIndex = str(c_->SampleIndex->text());
  for (int ch = 0; ch < core::kChannels; ++ch) {
    core::ChannelSettings& cs = s.ch[static_cast<size_t>(ch)];
    cs.InputSignal = str(c_->ChInputSignal[ch]->currentText());
    cs.VRate = str(c_->VRate[ch]->text());
    cs.DispOff = c_->DispOffCheck[ch]->checkState() != Qt::Unchecked;  // value 0 = in use
    cs.SigName = str(c_->SigName[ch]->text());
    cs.BackColor = chBack_[static_cast<size_t>(ch)];
    cs.ForeColor = chFore_[static_cast<size_t>(ch)];
  }
  s.Encoder = encoder_->settings();
  return s;
}

void MainForm::writeBack(const core::Settings& s) {
  setTextIfChanged(c_->SmoothingNo, s.SmoothingNo);
  setTextIfChanged(c_->SampleIndex, s.SampleIndex);
  setTextIfChanged(c_->LimitPoints, s.LimitPoints);
}

void MainForm::setChannelColors(int ch, int32_t back, int32_t fore) {
  if (ch < 0 || ch >= core::kChannels) return;
  chBack_[static_cast<size_t>(ch)] = back;
  chFore_[static_cast<size_t>(ch)] = fore;
  QGroupBox* f = c_->EachChTypeFrame[static_cast<size_t>(ch)];
  if (!f) return;
  QPalette p = f->palette();
  p.setColor(QPalette::Window, vbColor(back));
  p.setColor(QPalette::WindowText, vbColor(fore));
  f->setPalette(p);
  f->setAutoFillBackground(true);
}

// ---- status bar

void MainForm::setStatus(int panel, const QString& text) {
  if (panel < 1 || panel > 4) return;
  QLabel* l = c_->panel[static_cast<size_t>(panel - 1)];
  if (l->text() != text) l->setText(text);
}

QString MainForm::statusText(int panel) const {
  if (panel < 1 || panel > 4) return {};
  return c_->panel[static_cast<size_t>(panel - 1)]->text();
}

void MainForm::refreshClock() {
  setStatus(3, QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")));
  setStatus(4, QTime::currentTime().toString(QStringLiteral("H:mm")));
}

// ---- window events

void MainForm::paintEvent(QPaintEvent* e) {
  QMainWindow::paintEvent(e);
  Form_Paint();
}

void MainForm::mousePressEvent(QMouseEvent* e) {
  QMainWindow::mousePressEvent(e);
  Form_Click();
}

void MainForm::closeEvent(QCloseEvent* e) {
  if (acquisitionRunning_ && acquisition_) {
    // The run ends at its next step and hands the instrument back ("GTL"); the window closes
    // as soon as it has (setAcquisitionRunning), with the index of the last line written.
    closeAfterRun_ = true;
    acquisition_->abort(*this);
    e->ignore();
    return;
  }
  Form_Unload();
  e->accept();
}

bool MainForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      // The handlers act on Enter; the key then goes on to the box as usual.
      if (watched == c_->MaxCycles) MaxCycles_KeyPress(13);
      else if (watched == c_->TotalRepeats) TotalRepeats_KeyPress(13);
      else if (watched == c_->Histerisis) Histerisis_KeyPress(13);
      else if (watched == c_->SampleNo) SampleNo_KeyPress(13);
      else if (watched == c_->LimitPoints) LimitPoints_KeyPress(13);
      else if (watched == c_->DIOAddress) DIOAddress_KeyPress(13);
    }
    return false;
  }
  if (e->type() == QEvent::MouseButtonPress &&
      (watched == c_->central || watched == c_->page[0] || watched == c_->page[1] ||
       watched == c_->page[2])) {
    Form_Click();  // a click on the window's free background
    return false;
  }
  if (e->type() == QEvent::Resize && (watched == c_->page[1] || watched == c_->page[2])) {
    placeGridPages();
    return false;
  }
  if (e->type() == QEvent::Resize && watched == c_->central && c_->SSTab1) {
    // The tab control fills the client area above the status bar.
    c_->SSTab1->resize(c_->central->size());
    return false;
  }
  return QMainWindow::eventFilter(watched, e);
}

void MainForm::Form_Paint() {
  if (painting_ || !loaded_) return;
  painting_ = true;
  Disp_Result();
  painting_ = false;
}

void MainForm::Form_Click() { Form_Paint(); }

// ---- start-up and shutdown

void MainForm::Form_Load() {
  setWindowTitle(QString::fromUtf8(texts::kTitle) + QStringLiteral("(Ver") +
                 qstr(core::kVersionMajor) + QStringLiteral(".") + qstr(core::kVersionMinor) +
                 QStringLiteral(")"));
  c_->InputFromFile->hide();
  std::string folderError;
  state_.DataFolder = shell::PrepareDataFolder(
      options_.dataFolder.empty() ? shell::defaultDataFolder() : options_.dataFolder, folderError);
  if (!folderError.empty())
    dialogs_->message(this,
                      QString::fromStdString(folderError) + QStringLiteral("\n") +
                          QString::fromUtf8(texts::kDataFolderUnusable),
                      QString::fromUtf8(texts::kDataFolderTitle), Dialogs::Buttons::Ok);
  state_.LinkOpen = false;
  state_.WavesLoaded = false;

  // Top-left corner of the screen; the all-channel waveform window at 0.7 of the width and half
  // the height (twips), unless the resume file says otherwise.
  move(0, 0);
  waveFormAllLeft_ = static_cast<float>(0.7 * width() / pxX_);
  waveFormAllTop_ = static_cast<float>(0.5 * height() / pxY_);

  if (options_.useResumeFile) loadResume();

  for (QComboBox* list : c_->ChInputSignal)
    if (list->currentIndex() < 0) list->setCurrentIndex(1);

  const core::Settings s = readSettings();
  {
    GridModel::Batch batch(c_->ResultGrid1->gridModel());
    results::LayoutResultGrid(*resultGrid_, bases_, s);
  }
  // The result grid shows its first eight columns; the rest scroll.
  c_->ResultGrid1->resize(
      static_cast<int>(resultGrid_->width() * pxX_) + 2 * c_->ResultGrid1->frameWidth(),
      c_->ResultGrid1->height());

  c_->TotalRepeats->setText(qstr(shell::ClampIntText(str(c_->TotalRepeats->text()), 1, 16000)));
  {
    GridModel::Batch batch(c_->LogGrid->gridModel());
    const int32_t repeats = core::toInt32(core::readLenient(str(c_->TotalRepeats->text()))).value_or(1);
    results::LayoutLogGrid(*logGrid_, bases_, repeats, true);
  }
  c_->MaxCycles->setText(qstr(shell::ClampIntText(str(c_->MaxCycles->text()), 1, core::kMaxPeriods)));
  {
    GridModel::Batch batch(c_->DetailDataGrid->gridModel());
    results::LayoutDetailGrid(*detailGrid_, bases_, 15000, true);
  }
  c_->SSTab1->setCurrentIndex(0);
  state_.WavesDrawn = false;
  model_->setup.ExpandedView = false;
  state_.ScreenCopyCount = 0;
  state_.IndexAdvancePending = false;
  c_->DispType[1]->setChecked(true);

  const std::string smooth = core::NormaliseCountText(str(c_->SmoothingNo->text()));
  setTextIfChanged(c_->SmoothingNo, smooth);
  state_.SmoothCount = core::smoothCountFromText(smooth);
  model_->setup.SmoothCount = state_.SmoothCount;
  c_->WttransTime->hide();
  shell::SetDetailDataDefaults(state_, readSettings());
  removeStaleTemporaries();
  startRecords();
  if (!startupStatus_.isEmpty()) setStatus(1, startupStatus_);
  loaded_ = true;
}

// Temporaries that a save killed part way left in the folders the program saves into.
void MainForm::removeStaleTemporaries() {
  const std::string& d = state_.DataFolder;
  std::vector<std::string> folders = {d + "/Parameter", d + "/OutputData",
                                      display::waveDataFolder(d), display::dsoScreenFolder(d)};
  if (std::find(folders.begin(), folders.end(), state_.DetailDataFolder) == folders.end())
    folders.push_back(state_.DetailDataFolder);
  for (const std::string& f : folders)
    if (!f.empty()) shell::RemoveStaleTemporaries(f);
}

void MainForm::Form_Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  keepWaveformPlaces();
  // The waveform windows go with the main window, without their own close handling.
  if (waveFormAll_) waveFormAll_->hide();
  if (waveForm_) waveForm_->hide();
  closeStatistics();
  // Settings that are not saved are lost at the next start: said before the window goes.
  if (options_.useResumeFile) {
    std::string why;
    if (!saveResume(why))
      dialogs_->message(this, QString::fromStdString(why), QString::fromUtf8(texts::kResumeTitle),
                        Dialogs::Buttons::Ok);
  }
  if (acquisition_) acquisition_->closeLink(*this);
  state_.LinkOpen = false;
}

}  // namespace pm::ui
