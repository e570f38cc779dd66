// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm and the resume parameter file: the record's values onto the controls at start-up and
// the controls' values into the record at shutdown.
//
// The file's reader and writer live in src/shell (resume_file.h, resume_record.h). Until they
// are part of the build, the window starts with the initial values of its controls and writes no file.
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "shell/window_place.h"
#include "ui/encoder_panel.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"

#if __has_include("shell/resume_file.h") && __has_include("shell/resume_record.h")
#define PM_UI_HAVE_RESUME_FILE 1
#include "shell/resume_file.h"
#include "shell/resume_record.h"
#else
#define PM_UI_HAVE_RESUME_FILE 0
#endif

namespace pm::ui {

bool MainForm::resumeFileAvailable() { return PM_UI_HAVE_RESUME_FILE != 0; }

void MainForm::placeRestored(QWidget& w, float& left, float& top) const {
  // The usable areas of the screens, the primary one first.
  std::vector<shell::PixelRect> screens;
  const auto add = [&](const QScreen* s) {
    const QRect g = s->availableGeometry();
    screens.push_back({g.x(), g.y(), g.width(), g.height()});
  };
  if (const QScreen* primary = QGuiApplication::primaryScreen()) add(primary);
  for (const QScreen* s : QGuiApplication::screens())
    if (s != QGuiApplication::primaryScreen()) add(s);
  const shell::PixelPoint p =
      shell::placeOnScreens(left, top, pxX_, pxY_, w.width(), w.height(), screens);
  w.move(p.x, p.y);
  // What the shutdown writes back: where the window is now.
  left = static_cast<float>(p.x / pxX_);
  top = static_cast<float>(p.y / pxY_);
}

#if PM_UI_HAVE_RESUME_FILE

namespace {

QString qstr(const std::string& s) { return QString::fromStdString(s); }
std::string str(const QString& s) { return s.toStdString(); }

int16_t tick(const QCheckBox* b) {
  switch (b->checkState()) {
    case Qt::Checked: return shell::kTickTicked;
    case Qt::PartiallyChecked: return shell::kTickGrey;
    default: return shell::kTickClear;
  }
}

void setTick(QCheckBox* b, int16_t t) {
  const Qt::CheckState s = t == shell::kTickTicked ? Qt::Checked
                           : t == shell::kTickGrey ? Qt::PartiallyChecked
                                                   : Qt::Unchecked;
  if (b->checkState() != s) b->setCheckState(s);  // runs the box's handler, as a click would
}

void setText(QLineEdit* e, const std::string& t) {
  if (e->text() != qstr(t)) e->setText(qstr(t));
}

// Longest stretch of the text without a space, tab or line break (bytes; an approximation of
// the places where a line may break, on the safe side for text without spaces).
constexpr size_t kLongestWrappedRun = 256;
size_t longestUnbrokenRun(const std::string& t) {
  size_t longest = 0, run = 0;
  for (char c : t) {
    run = (c == ' ' || c == '\t' || c == '\n' || c == '\r') ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

// List position of a channel's signal type: -1 when its text was typed rather than chosen.
int16_t listPosition(const QComboBox* list) {
  const int i = list->currentIndex();
  if (i < 0 || list->itemText(i) != list->currentText()) return -1;
  return static_cast<int16_t>(i);
}

}  // namespace

std::string MainForm::resumePath() const { return shell::resumeFilePath(state_.DataFolder); }

void MainForm::applySettings(const shell::ResumeRecord& r) {
  setText(c_->MaxCycles, r.MaxCycles);
  setText(c_->Histerisis, r.Histerisis);
  setText(c_->SampleNo, r.SampleNo);
  setText(c_->SampleIndex, r.SampleIndex);
  setText(c_->IPAdressText, r.IPAdressText);
  setText(c_->ZoomRate, r.ZoomRate);
  setTick(c_->SaveWavesCheck, r.SaveWavesCheck);
  setTick(c_->SaveScreenCheck, r.SaveScreenCheck);
  setText(c_->SmoothingNo, r.SmoothingNo);
  setTick(c_->RepeatCheck, r.RepeatCheck);
  setText(c_->TotalRepeats, r.TotalRepeats);
  for (int ch = 0; ch < core::kChannels; ++ch) {
    const shell::ResumeChannel& rc = r.ch[static_cast<size_t>(ch)];
    QComboBox* list = c_->ChInputSignal[static_cast<size_t>(ch)];
    // The reader turns a negative position in the file into 0; a negative position here is the
    // list's own state (no entry chosen), which start-up settles.
    if (rc.ChInputSignal >= 0 && rc.ChInputSignal < list->count() &&
        list->currentIndex() != rc.ChInputSignal)
      list->setCurrentIndex(rc.ChInputSignal);
    setChannelColors(ch, rc.BackColor, rc.ForeColor);
    setText(c_->VRate[static_cast<size_t>(ch)], rc.VRate);
    setText(c_->SigName[static_cast<size_t>(ch)], rc.SigName);
    setTick(c_->DispOffCheck[static_cast<size_t>(ch)], rc.DispOffCheck);
  }
  if (c_->Comment->toPlainText() != qstr(r.Comment)) {
    // A run of characters with no place to break at would be laid out again for every line of
    // the box, so a text holding one wraps anywhere; ordinary text wraps at word boundaries.
    c_->Comment->setWordWrapMode(longestUnbrokenRun(r.Comment) > kLongestWrappedRun
                                     ? QTextOption::WrapAnywhere
                                     : QTextOption::WrapAtWordBoundaryOrAnywhere);
    c_->Comment->setPlainText(qstr(r.Comment));
  }
  setText(c_->LimitPoints, r.LimitPoints);
  model_->setup.RejectStart = r.RejectStart;
  model_->setup.RejectEnd = r.RejectEnd;
  model_->setup.RejectRangeSet = r.RejectRangeSet;
  setTick(c_->OmitRangeEffect, r.OmitRangeEffect);
  // The size first: the place keeps the whole window on a screen.
  restoreSize(r.MainFormSize.Width, r.MainFormSize.Height);
  float left = r.MainForm.Left, top = r.MainForm.Top;
  placeRestored(*this, left, top);
  waveFormLeft_ = r.WaveForm.Left;
  waveFormTop_ = r.WaveForm.Top;
  waveFormAllLeft_ = r.WaveFormAll.Left;
  waveFormAllTop_ = r.WaveFormAll.Top;
  comparatorFilePath_ = r.ComparatorFilePath;
  setTick(c_->DDSaveCheck, r.DDSaveCheck);
  shell::copyRecordToState(r, state_);
  setTick(c_->WDSaveCheck, r.WDSaveCheck);
  setTick(c_->DaqCheck, r.DaqCheck);
  setText(c_->PLevel, r.PLevel);
  encoder_->setSettings(shell::encoderFromRecord(r));
  recordSettings_.station = r.RecordStation;
  recordSettings_.database = r.RecordDatabase;
  recordSettings_.keepCycles = r.KeepCycles == shell::kTickTicked;
}

void MainForm::collectSettings(shell::ResumeRecord& r) const {
  r.MaxCycles = str(c_->MaxCycles->text());
  r.Histerisis = str(c_->Histerisis->text());
  r.SampleNo = str(c_->SampleNo->text());
  // The index of the next line: a line already written under the index shown is not repeated
  // after a restart.
  r.SampleIndex = shell::NextSampleIndex(state_, str(c_->SampleIndex->text()));
  r.IPAdressText = str(c_->IPAdressText->text());
  r.ZoomRate = str(c_->ZoomRate->text());
  r.SaveWavesCheck = tick(c_->SaveWavesCheck);
  r.SaveScreenCheck = tick(c_->SaveScreenCheck);
  r.SmoothingNo = str(c_->SmoothingNo->text());
  r.RepeatCheck = tick(c_->RepeatCheck);
  r.TotalRepeats = str(c_->TotalRepeats->text());
  for (int ch = 0; ch < core::kChannels; ++ch) {
    shell::ResumeChannel& rc = r.ch[static_cast<size_t>(ch)];
    rc.ChInputSignal = listPosition(c_->ChInputSignal[static_cast<size_t>(ch)]);
    rc.BackColor = chBack_[static_cast<size_t>(ch)];
    rc.ForeColor = chFore_[static_cast<size_t>(ch)];
    rc.VRate = str(c_->VRate[static_cast<size_t>(ch)]->text());
    rc.SigName = str(c_->SigName[static_cast<size_t>(ch)]->text());
    rc.DispOffCheck = tick(c_->DispOffCheck[static_cast<size_t>(ch)]);
  }
  r.Comment = str(c_->Comment->toPlainText().replace(QLatin1Char('\t'), QLatin1Char(' ')));  // no tabs kept
  r.LimitPoints = str(c_->LimitPoints->text());
  r.OmitRangeEffect = tick(c_->OmitRangeEffect);
  r.RejectStart = model_->setup.RejectStart;
  r.RejectEnd = model_->setup.RejectEnd;
  r.RejectRangeSet = model_->setup.RejectRangeSet;
  r.MainForm = {static_cast<float>(x() / pxX_), static_cast<float>(y() / pxY_)};
  r.MainFormSize = {static_cast<float>(width() / pxX_), static_cast<float>(height() / pxY_)};
  r.WaveForm = {waveFormLeft_, waveFormTop_};
  r.WaveFormAll = {waveFormAllLeft_, waveFormAllTop_};
  r.ComparatorFilePath = comparatorFilePath_;
  r.DDSaveCheck = tick(c_->DDSaveCheck);
  shell::copyStateToRecord(state_, r);
  r.WDSaveCheck = tick(c_->WDSaveCheck);
  r.DaqCheck = tick(c_->DaqCheck);
  r.PLevel = str(c_->PLevel->text());
  shell::copyEncoderToRecord(encoder_->settings(), r);
  r.RecordStation = recordSettings_.station;
  r.RecordDatabase = recordSettings_.database;
  r.KeepCycles = recordSettings_.keepCycles ? shell::kTickTicked : shell::kTickClear;
}

bool MainForm::loadResume() {
  shell::ResumeRecord r;
  collectSettings(r);  // lines the file does not hold keep the values the controls have now
  const std::string path = resumePath();
  const shell::ResumeResult res = shell::LoadResumeParam(path, r);
  applySettings(r);
  // A file that was there but not read whole (damaged, too large, a comment cut short) is
  // reported once start-up is over; a first start without one says nothing.
  std::error_code ec;
  if ((!res.ok && std::filesystem::symlink_status(path, ec).type() !=
                      std::filesystem::file_type::not_found) ||
      !res.note.empty())
    startupStatus_ = qstr(res.status);
  return res.ok;
}

bool MainForm::saveResume(std::string& why) {
  shell::ResumeRecord r;
  collectSettings(r);
  const shell::ResumeResult res = shell::SaveResumeParam(resumePath(), r);
  why = res.status;
  return res.ok;
}

#else

std::string MainForm::resumePath() const { return state_.DataFolder + "/Parameter/Resume340.txt"; }
bool MainForm::loadResume() { return false; }
bool MainForm::saveResume(std::string& why) {
  why.clear();
  return true;
}

#endif

}  // namespace pm::ui
