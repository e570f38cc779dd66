// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the key rules of the setting boxes, the analysis drivers, "Input from File", the
// address frame and the acquisition buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <filesystem>

#include "core/drivers.h"
#include "core/number_text.h"
#include "results/grid_layout.h"
#include "results/test_results.h"
#include "shell/data_folder.h"
#include "shell/input_from_file.h"
#include "shell/results_line.h"
#include "ui/acquisition_port.h"
#include "ui/caption_button.h"
#include "ui/dialogs.h"
#include "ui/encoder_panel.h"
#include "ui/file_safe_text.h"
#include "ui/grid_view.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"
#include "ui/main_form_texts.h"

namespace pm::ui {

// How the drivers and the file input talk to the window.
class MainFormOutput : public shell::FileInputView {
 public:
  explicit MainFormOutput(MainForm& w) : w_(w) {}
  void status(const std::string& text) override { w_.setStatus(1, QString::fromStdString(text)); }
  void gateMessage() override {
    w_.dialogs().message(&w_, QString::fromUtf8(core::kGateMessage),
                         QString::fromUtf8(core::kGateMessageTitle), Dialogs::Buttons::OkCancel);
  }
  void resetSearchBars() override {
    w_.markAnalysed();  // every analysis that ran ends here
    for (QScrollBar* b : w_.c_->SearchScroll) b->setValue(0);
    w_.analysisEnded();
  }
  void repaint() override {
    w_.Form_Paint();
    w_.update();
  }
  // The re-analysis of the loaded wave set: its line repeats the index shown.
  void saveTestResults() override {
    core::Settings s = w_.readSettings();
    const results::SaveOutcome o =
        shell::SaveResultsLine(shell::resultsFilePath(w_.dataFolder()), w_.model(), s, w_.state(),
                               shell::IndexUse::SameRecord);
    status(o.status);
    if (!o.ok) return;  // the encoder line and the record go with the results line
    const auto enc = shell::SaveEncoderLine(shell::encoderFilePath(w_.dataFolder()), w_.model(), s);
    if (enc && !enc->ok) status(enc->status);
    const shell::MainState& st = w_.state();
    if (!st.recorder) return;
    shell::RecordContext ctx;
    ctx.reason = w_.reanalysisReason_;
    ctx.inputKind = st.InputKind;
    if (st.InputKind == "FILE") ctx.sourcePath = st.InputFileName;
    ctx.resultsPath = shell::resultsFilePath(w_.dataFolder());
    const std::string e = st.recorder->record(w_.model(), s, ctx);
    if (!e.empty()) {
      const std::string failed = shell::recordFailedText(e);
      status(failed);
      w_.dialogs().message(&w_, QString::fromStdString(failed), QStringLiteral("Record"),
                           Dialogs::Buttons::Ok);
    }
  }
  void drawWaves() override {
    const core::WaveSetup& ws = w_.model().setup;
    w_.DrawWaves(0, ws.Points, ws.TimePerDiv);
  }

 private:
  MainForm& w_;
};

namespace {

std::string str(const QString& s) { return s.toStdString(); }

// The strict integer value of a box's text (rounded, halves to even); nullopt for a text that
// is empty, not a number or beyond the 32-bit range.
std::optional<int32_t> strictInt(const QString& text) {
  const auto v = core::readStrict(str(text));
  if (!v) return std::nullopt;
  return core::toInt32(*v);
}

}  // namespace

void MainForm::connectHandlers() {
  for (QLineEdit* e : {c_->MaxCycles, c_->TotalRepeats, c_->Histerisis, c_->SampleNo,
                       c_->LimitPoints, c_->DIOAddress})
    e->installEventFilter(this);
  connect(c_->OmitRangeEffect, &QCheckBox::stateChanged, this, [this] { OmitRangeEffect_Click(); });
  connect(c_->TCPIPAddressSet, &QPushButton::clicked, this, [this] { TCPIPAddressSet_Click(); });
  connect(c_->SetIPAddress, &QPushButton::clicked, this, [this] { SetIPAddress_Click(); });
  connect(c_->InputFromFile, &QPushButton::clicked, this, [this] { InputFromFile_Click(); });
  connect(c_->WFStartCommand, &QPushButton::clicked, this, [this] { WFStartCommand_Click(); });
  connect(c_->Stop, &QPushButton::clicked, this, [this] { Stop_Click(); });
  connect(c_->ReadRejectRange, &QPushButton::clicked, this, [this] { ReadRejectRange_Click(); });
  for (int i = 0; i < 2; ++i) {
    connect(c_->ResultCopy[i], &QPushButton::clicked, this, [this, i] { ResultCopy_Click(i); });
    connect(c_->FixGridOff[i], &QCheckBox::stateChanged, this, [this, i] { FixGridOff_Click(i); });
  }
  for (int i = 0; i < 8; ++i)
    connect(c_->SearchScroll[i], &QScrollBar::valueChanged, this, [this, i] { SearchScroll_Change(i); });
  connectLimitHandlers();
  // The names the files carry unquoted refuse a comma or a line break where they are entered.
  const auto refused = [this](const QString& message) { setStatus(1, message); };
  const auto caption = [](std::string_view c) { return QString::fromStdString(std::string(c)); };
  refuseFileBreakingText(c_->SampleNo, caption(shell::kCaptionSampleName), refused);
  refuseFileBreakingText(c_->SampleIndex, caption(shell::kCaptionIndex), refused);
  for (int ch = 0; ch < core::kChannels; ++ch)
    refuseFileBreakingText(c_->SigName[static_cast<size_t>(ch)],
                           caption(shell::signalNameCaption(ch)), refused);
}

void MainForm::notAvailable(const QWidget* button) {
  const auto* b = static_cast<const QPushButton*>(button);
  setStatus(1, QStringLiteral("\"%1\"").arg(b->text()) + QString::fromUtf8(texts::kNotAvailable));
}

// ---- key rules

void MainForm::applyEnterLimit(QWidget* widget, int32_t limit, results::Grid& grid) {
  auto* box = static_cast<QLineEdit*>(widget);
  const auto n = strictInt(box->text());
  // A text without an integer value counts as reaching the limit.
  if (!n || *n >= limit) box->setText(QString::number(limit));
  const int32_t value = n && *n < limit ? *n : limit;
  // A negative count would cut into the header rows; the grid keeps at least those.
  const int64_t rows = std::max<int64_t>(static_cast<int64_t>(value) + 5, results::kHeaderRows);
  grid.setRows(static_cast<int32_t>(rows));
}

void MainForm::MaxCycles_KeyPress(int key) {
  if (key != 13) return;
  applyEnterLimit(c_->MaxCycles, core::kMaxPeriods, *detailGrid_);
}

void MainForm::TotalRepeats_KeyPress(int key) {
  if (key != 13) return;
  applyEnterLimit(c_->TotalRepeats, 16000, *logGrid_);
}

void MainForm::Histerisis_KeyPress(int key) {
  if (key != 13) return;
  const auto n = strictInt(c_->Histerisis->text());
  if (!n) {
    setStatus(1, QString::fromStdString(core::notANumberMessage(texts::kCaptionHysteresis)));
    return;  // the text stays as typed
  }
  if (*n >= 50) c_->Histerisis->setText(QStringLiteral("50"));
}

void MainForm::SampleNo_KeyPress(int key) {
  if (key != 13) return;
  c_->SampleIndex->setText(QStringLiteral("1"));
  state_.IndexAdvancePending = false;
}

void MainForm::DIOAddress_KeyPress(int) {}

void MainForm::LimitPoints_KeyPress(int key) {
  if (key != 13) return;
  reanalysisReason_ = shell::RecordReason::MarginChange;
  runDriver(static_cast<int>(core::Driver::ReAnalysis));
}

// The reject range on or off: the same re-analysis as Enter in the margin box.
void MainForm::OmitRangeEffect_Click() {
  reanalysisReason_ = shell::RecordReason::RejectRange;
  runDriver(static_cast<int>(core::Driver::ReAnalysis));
}

// ---- drivers

void MainForm::runDriver(int driver) {
  core::Settings s = readSettings();
  MainFormOutput out(*this);
  const core::DriverContext ctx{state_.InputKind, state_.WavesLoaded};
  const core::DriverResult ran =
      core::RunAnalysis(static_cast<core::Driver>(driver), *model_, s, ctx, out);
  writeBack(s);
  if (ran == core::DriverResult::Ran) noteUnmeasuredChannels();
}

void MainForm::AnalysisCommon() { runDriver(static_cast<int>(core::Driver::AnalysisCommon)); }

void MainForm::CommAnaProcess() { runDriver(static_cast<int>(core::Driver::CommAnaProcess)); }

// ---- Input from File

void MainForm::InputFromFile_Click() {
  if (acquisitionRunning_) {
    setStatus(1, QString::fromUtf8(texts::kBusy));
    return;
  }
  core::Settings s = readSettings();
  // A text set by the program itself (the comparator's sample name) may still hold one.
  if (const auto refused = shell::fileBreakingName(s)) {
    setStatus(1, QString::fromStdString(*refused));
    return;
  }
  s.SmoothingNo = core::NormaliseCountText(s.SmoothingNo);
  state_.SmoothCount = core::smoothCountFromText(s.SmoothingNo);
  model_->setup.SmoothCount = state_.SmoothCount;
  writeBack(s);
  state_.InputKind = "FILE";
  const QString proposed = c_->DebugCheck->isChecked()
                               ? QString::fromUtf8(texts::kInputFileDebugName)
                               : c_->SampleNo->text() + c_->SampleIndex->text() + QStringLiteral(".csv");
  const QString folder = QString::fromStdString(state_.DataFolder) + QStringLiteral("/Data");
  const QString path = dialogs_->openFile(this, QString::fromUtf8(texts::kInputFileTitle), folder,
                                          proposed, QString::fromUtf8(texts::kInputFileFilter));
  std::error_code ec;
  std::filesystem::current_path(state_.DataFolder, ec);  // the dialog may have moved it
  if (path.isEmpty()) {
    setStatus(1, QString::fromUtf8(texts::kInputFileCanceled));
    return;
  }
  inputFromFile(str(path));
}

bool MainForm::inputFromFile(const std::string& path) {
  if (acquisitionRunning_) {
    setStatus(1, QString::fromUtf8(texts::kBusy));
    return false;
  }
  core::Settings s = readSettings();
  MainFormOutput out(*this);
  const shell::FileInputResult r =
      shell::InputFromFile(*model_, s, state_, path, shell::resultsFilePath(state_.DataFolder), out,
                           shell::encoderFilePath(state_.DataFolder));
  writeBack(s);
  if (!r.readError.empty()) setStatus(1, QString::fromStdString(r.readError));
  if (r.loaded) noteUnmeasuredChannels();
  return r.loaded;
}

// ---- address frame

void MainForm::TCPIPAddressSet_Click() { c_->IPADress->setVisible(c_->IPADress->isHidden()); }

void MainForm::SetIPAddress_Click() {
  c_->IPADress->hide();
  if (acquisition_) acquisition_->addressChanged(*this);
}

// ---- acquisition seam

void MainForm::setAcquisition(std::unique_ptr<AcquisitionPort> port) { acquisition_ = std::move(port); }

void MainForm::setAcquisitionRunning(bool running) {
  acquisitionRunning_ = running;
  // A file read or a reject-range read in the middle of a transfer would replace the wave set
  // under it.
  c_->WFStartCommand->setEnabled(!running);
  c_->InputFromFile->setEnabled(!running);
  c_->ReadRejectRange->setEnabled(!running);
  runStateChanged(running);
  // The settings a run read at its start stay as they are until it ends: every repetition of a
  // series is measured and recorded alike, and nothing typed meanwhile is lost to a text the
  // run writes back (the sample index of each line, the counts it normalises).
  for (QWidget* w : runSettingControls()) w->setEnabled(!running);
  if (!running && closeAfterRun_) QTimer::singleShot(0, this, [this] { close(); });
}

std::vector<QWidget*> MainForm::runSettingControls() const {
  std::vector<QWidget*> list = {
      c_->MaxCycles,    c_->Histerisis,   c_->LimitPoints,  c_->PLevel,
      c_->SampleNo,     c_->SampleIndex,  c_->SmoothingNo,  c_->TotalRepeats,
      c_->RepeatCheck,  c_->DaqCheck,     c_->DDSaveCheck,  c_->WDSaveCheck,
      c_->SelDataSaveFile, c_->OmitRangeEffect, c_->IPAdressText, c_->SetIPAddress};
  for (size_t i = 0; i < core::kChannels; ++i)
    list.insert(list.end(), {c_->VRate[i], c_->SigName[i], c_->DispOffCheck[i], c_->ChInputSignal[i]});
  if (encoder_) {
    const std::vector<QWidget*> enc = encoder_->settingControls();
    list.insert(list.end(), enc.begin(), enc.end());
  }
  return list;
}

void MainForm::WFStartCommand_Click() {
  if (acquisitionRunning_) return;
  if (!acquisition_) {
    setStatus(1, QString::fromUtf8(texts::kNoAcquisition));
    return;
  }
  acquisition_->start(*this);
}

void MainForm::Stop_Click() {
  if (acquisition_) acquisition_->stop(*this);
}

void MainForm::ReadRejectRange_Click() {
  if (acquisitionRunning_) return;
  if (!acquisition_) {
    setStatus(1, QString::fromUtf8(texts::kNoAcquisition));
    return;
  }
  acquisition_->readRejectRange(*this);
}

}  // namespace pm::ui
