// SPDX-License-Identifier: GPL-3.0-or-later
// MainForm: the two waveform windows and the controls that drive them — the zoom frame, the
// display-type options, the channel colours, "Copy Screens", "Select Data File Path" and "Do".
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "display/wave_view.h"
#include "display/zoom.h"
#include "ui/acquisition_port.h"
#include "ui/caption_button.h"
#include "ui/dialogs.h"
#include "ui/main_form.h"
#include "ui/main_form_controls.h"
#include "ui/waveform_all.h"
#include "ui/waveform_commands.h"
#include "ui/waveform_each.h"

namespace pm::ui {
namespace {

std::string str(const QString& s) { return s.toStdString(); }

// The zoom frame's texts.
display::ZoomControls zoomTexts(const MainFormControls& c) {
  return {str(c.ZoomRate->text()), str(c.ExpCenter->text())};
}

}  // namespace

void MainForm::createWaveformWindows() {
  // Windows of their own beside the main window, hidden until waves are drawn.
  waveFormAll_ = std::make_unique<WaveFormAll>();
  waveForm_ = std::make_unique<WaveForm>();
  waveFormAll_->setObjectName(QStringLiteral("WaveFormAll"));
  waveForm_->setObjectName(QStringLiteral("WaveForm"));

  WaveformHooks h;
  h.status = [this](const QString& t) { setStatus(1, t); };
  h.showResults = [this] {
    Form_Paint();
    update();
  };
  h.setChannelBack = [this](int ch, int32_t colour) {
    setChannelColors(ch, colour, chFore_[static_cast<size_t>(ch)]);
  };
  // Closing a waveform window selects "Off" here, which then takes effect as a click would
  // (through the option's toggle, or at once when "Off" is selected already).
  h.selectDisplayOff = [this] {
    if (c_->DispType[0]->isChecked())
      DispType_Click(0);
    else
      c_->DispType[0]->setChecked(true);
  };
  h.pickColour = [this](QWidget* parent) { return dialogs_->pickColour(parent); };
  h.askYesNo = [this](QWidget* parent, const QString& text, const QString& title) {
    return dialogs_->message(parent, text, title, Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes;
  };
  h.saveFileName = [this](QWidget* parent, const QString& title, const QString& folder,
                          const QString& proposed, const QString& filter) {
    return dialogs_->saveFile(parent, title, folder, proposed, filter);
  };
  h.placeWindow = [this](QWidget& w) { placeBesideOnce(w); };
  h.dsoScreen = [this] {
    DsoScreen shot;
    if (!acquisition_) {
      shot.error = QStringLiteral("No acquisition sequence is installed.");
    } else if (!acquisition_->captureScreen(*this, shot.png, shot.error) && shot.error.isEmpty()) {
      shot.error = QStringLiteral("The instrument sent no picture.");
    }
    return shot;
  };
  waveCommands_ = std::make_unique<WaveformCommands>(*model_, state_, *waveFormAll_, *waveForm_, h);
  // A pick (search bar, statistics) centres an expanded view of the zoom factor's width on the
  // picked sample at once, so its error-point line shows in the middle; with "Off" the view is
  // only stored.
  setSearchRedraw([this] {
    if (!state_.WavesLoaded) return;
    const core::WaveSetup& su = model_->setup;
    const std::optional<display::ViewRange> v =
        display::CentredRange(zoomTexts(*c_), su.Points, su.TimePerDiv, su.SearchPoint);
    if (!v) return;
    model_->setup.ExpandedView = true;
    waveCommands_->DrawWaves(readSettings(), *v);
  });
}

void MainForm::startWaveformWindows() {
  // Places in twips: the defaults of start-up or those of the resume file, on a screen.
  placeRestored(*waveFormAll_, waveFormAllLeft_, waveFormAllTop_);
  placeRestored(*waveForm_, waveFormLeft_, waveFormTop_);

  connect(c_->Expand, &QPushButton::clicked, this, [this] { Expand_Click(); });
  connect(c_->XReset, &QPushButton::clicked, this, [this] { XReset_Click(); });
  // An option takes effect when it becomes selected, however that happens: a click, the
  // keyboard, code, or the accessibility interface (which toggles it without a click). A click
  // on the option already selected redraws as well.
  for (int i = 0; i < 3; ++i) {
    QRadioButton* option = c_->DispType[static_cast<size_t>(i)];
    connect(option, &QRadioButton::pressed, this,
            [this, option] { optionWasSelected_ = option->isChecked(); });
    connect(option, &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) DispType_Click(i);
    });
    connect(option, &QRadioButton::clicked, this, [this, i] {
      if (optionWasSelected_) DispType_Click(i);
      optionWasSelected_ = false;
    });
  }
  for (int i = 0; i < core::kChannels; ++i)
    connect(c_->ColorSet[static_cast<size_t>(i)], &QPushButton::clicked, this,
            [this, i] { ColorSet_Click(i); });
  connect(c_->ColorInit, &QPushButton::clicked, this, [this] { ColorInit_Click(); });
  connect(c_->SaveWave, &QPushButton::clicked, this, [this] { SaveWave_Click(); });
  connect(c_->SelDataSaveFile, &QPushButton::clicked, this, [this] { SelDataSaveFile_Click(); });
  connect(c_->WaveSave, &QPushButton::clicked, this, [this] { WaveSave_Click(); });
}

void MainForm::keepWaveformPlaces() {
  if (!waveFormAll_) return;
  waveFormAllLeft_ = static_cast<float>(waveFormAll_->x() / pxX_);
  waveFormAllTop_ = static_cast<float>(waveFormAll_->y() / pxY_);
  waveFormLeft_ = static_cast<float>(waveForm_->x() / pxX_);
  waveFormTop_ = static_cast<float>(waveForm_->y() / pxY_);
}

void MainForm::DrawWaves(int32_t start, int32_t end, float timeDiv) {
  waveCommands_->DrawWaves(readSettings(), display::ViewRange{start, end, timeDiv});
}

namespace {

// Writing back the values a command used into the zoom frame.
void writeZoomTexts(const MainFormControls& c, const display::ZoomControls& z) {
  const QString rate = QString::fromStdString(z.ZoomRate), centre = QString::fromStdString(z.ExpCenter);
  if (c.ZoomRate->text() != rate) c.ZoomRate->setText(rate);
  if (c.ExpCenter->text() != centre) c.ExpCenter->setText(centre);
}

}  // namespace

void MainForm::Expand_Click() {
  display::ZoomControls z = zoomTexts(*c_);
  waveCommands_->Expand_Click(readSettings(), z);
  writeZoomTexts(*c_, z);
}

void MainForm::XReset_Click() { waveCommands_->XReset_Click(readSettings()); }

void MainForm::DispType_Click(int index) {
  display::ZoomControls z = zoomTexts(*c_);
  waveCommands_->DispType_Click(index, readSettings(), z);
  writeZoomTexts(*c_, z);
}

void MainForm::ColorSet_Click(int index) {
  if (index < 0 || index >= core::kChannels) return;
  waveCommands_->ColorSet_Click(index, chBack_[static_cast<size_t>(index)], this);
}

void MainForm::ColorInit_Click() { waveCommands_->ColorInit_Click(); }

void MainForm::SaveWave_Click() {
  waveCommands_->SaveWave_Click(this, str(c_->SampleNo->text()), str(c_->SampleIndex->text()));
}

void MainForm::SelDataSaveFile_Click() {
  c_->DDSaveCheck->setChecked(waveCommands_->SelDataSaveFile_Click(this));
}

void MainForm::WaveSave_Click() {
  waveCommands_->WaveSave_Click(str(c_->SampleNo->text()), str(c_->SampleIndex->text()),
                                c_->SaveWavesCheck->checkState() == Qt::Checked,
                                c_->SaveScreenCheck->checkState() == Qt::Checked, this);
}

}  // namespace pm::ui
