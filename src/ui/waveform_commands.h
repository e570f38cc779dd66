// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the main window that act on the waveform windows: DrawWaves, the zoom
// ("Expand", "Source") and the display type ("Off", "On", "Each"), the channel colours
// ("Color", "Initialize Color Setup"), and the saving of waves and screens ("Copy Screens",
// "Select Data File Path", "Do"). The main window calls them with what it reads from its
// controls as plain parameters; everything else it offers (status panel, dialogs, the
// instrument's screen) comes in through WaveformHooks, so the commands run without it.
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/model.h"
#include "core/settings.h"
#include "display/zoom.h"
#include "shell/main_state.h"

class QWidget;

namespace pm::ui {

class WaveFormAll;
class WaveForm;

// The instrument's screen as the acquisition side delivers it.
struct DsoScreen {
  QByteArray png;  // the PNG file's bytes, when error is empty
  QString error;   // why there is no picture (a sentence), empty on success
};

// What the commands need from the main window and the platform. An empty member falls back to
// the default described with it.
struct WaveformHooks {
  // Panel 1 of the main window's status bar. Default: nothing shown.
  std::function<void(const QString&)> status;
  // Shows the results again (Form_Paint of the main window). Default: nothing.
  std::function<void()> showResults;
  // Sets the back colour of EachChTypeFrame(ch). Default: nothing.
  std::function<void(int ch, int32_t colour)> setChannelBack;
  // Closing a waveform window selects "Off" on the main window, whose click handling then
  // calls DispType_Click(0). Default: the commands take the display type "Off" themselves.
  std::function<void()> selectDisplayOff;
  // The colour dialog ColorSelDialog: the colour chosen as 0x00BBGGRR, nullopt on Cancel.
  // Default: QColorDialog.
  std::function<std::optional<int32_t>(QWidget* parent)> pickColour;
  // A Yes/No message box; true for Yes. Default: QMessageBox.
  std::function<bool(QWidget* parent, const QString& text, const QString& title)> askYesNo;
  // The save-file dialog FileCommonDialog: the path chosen, empty on Cancel. Default:
  // QFileDialog.
  std::function<QString(QWidget* parent, const QString& title, const QString& folder,
                        const QString& proposedName, const QString& filter)>
      saveFileName;
  // The whole screen as it is now; a null pixmap when it cannot be had. Default: the primary
  // screen's QScreen::grabWindow(0).
  std::function<QPixmap()> grabScreen;
  // The instrument's screen. Default: an error saying that no instrument link is installed.
  std::function<DsoScreen()> dsoScreen;
  // Called before a hidden waveform window is shown, to place it (beside the main window).
  // Default: it opens where it is.
  std::function<void(QWidget& window)> placeWindow;
  // Time given to the screen to update before each copy (seconds).
  float settleSeconds = 0.2f;
};

class WaveformCommands {
 public:
  WaveformCommands(core::Model& model, shell::MainState& state, WaveFormAll& all, WaveForm& each,
                   WaveformHooks hooks = {});
  WaveformCommands(const WaveformCommands&) = delete;
  WaveformCommands& operator=(const WaveformCommands&) = delete;

  WaveformHooks& hooks() { return hooks_; }

  // ---- drawing, zoom and display type

  // DrawWaves(start, end, timeDiv): nothing without waves; otherwise the view is stored in
  // ViewStart, ViewEnd and ViewTimeDiv, and unless the display type is "Off" the window of the
  // display type is shown (moved onto the screen when its left or top edge is off it), the
  // other hidden, and the drawn channels drawn; then WavesDrawn is set. The vertical range of
  // every plot follows InputKind ("FILE": wave-file codes, otherwise instrument codes).
  void DrawWaves(const core::Settings& s, const display::ViewRange& v);

  // "Expand" with the texts of ZoomRate and ExpCenter, which are rewritten to the values used.
  void Expand_Click(const core::Settings& s, display::ZoomControls& texts);
  // "Source".
  void XReset_Click(const core::Settings& s);
  // DispType(index), 0 "Off", 1 "On", 2 "Each": shows and hides the windows, then redraws the
  // expanded view again from the texts, or the whole record. Other indices do nothing.
  void DispType_Click(int index, const core::Settings& s, display::ZoomControls& texts);
  display::DisplayType displayType() const { return type_; }

  // ---- channel colours

  // "Color" of channel index (0..3): the colour dialog, the frame's back colour set to the
  // colour chosen (kept on Cancel), the results shown again. Returns the frame's colour now.
  // An index that is no channel changes nothing and returns currentBack.
  int32_t ColorSet_Click(int index, int32_t currentBack, QWidget* parent = nullptr);
  // "Initialize Color Setup": the four back colours to their defaults, the results shown again.
  std::array<int32_t, core::kChannels> ColorInit_Click();

  // ---- saving waves and screens

  // "Copy Screens": the whole screen as <DataFolder>/OutputData/<SampleNo><SampleIndex>_<n>
  // _Main.jpg, and with a waveform window open that window alone as ..._Wave.jpg (JPEG quality
  // 50); n is ScreenCopyCount, which then advances. mainWindow (may be null) is hidden while
  // the waveform window is copied and shown at the end. A copy that fails says so in panel 1.
  void SaveWave_Click(QWidget* mainWindow, const std::string& sampleNo,
                      const std::string& sampleIndex);
  // "Select Data File Path": true when a file was chosen (the detail-data names follow it and
  // "On" of DDSaveCheck is to be ticked), false when the dialog was cancelled ("Canceled.", the
  // names unchanged, DDSaveCheck to be cleared). The data folder is the current directory
  // afterwards in both cases.
  bool SelDataSaveFile_Click(QWidget* parent = nullptr);
  // "Do": the wave set as <DataFolder>/Data/<SampleNo><SampleIndex>.csv when saveWaves, the
  // instrument's screen as <DataFolder>/VScreen/<SampleNo><SampleIndex>.png when saveScreen;
  // both folders are created when missing, and every failure is reported as one.
  void WaveSave_Click(const std::string& sampleNo, const std::string& sampleIndex,
                      bool saveWaves, bool saveScreen, QWidget* parent = nullptr);

  // CaptureScreen(path, "jpg"): waits settleSeconds, grabs the whole screen and writes it to
  // path as JPEG of quality 50 (an older file is replaced whole or not at all). False, with
  // the reason, when the screen could not be grabbed or the file not written.
  bool CaptureScreen(const std::string& path, QString& reason);

  // Returns when the given time has passed (a monotonic clock), letting the user interface
  // process its events meanwhile.
  static void WaitSeconds(float seconds);

 private:
  void status(const QString& text) const;
  void setDisplayOff();
  bool copyScreen(const std::string& path);

  core::Model& model_;
  shell::MainState& state_;
  WaveFormAll& all_;
  WaveForm& each_;
  WaveformHooks hooks_;
  display::DisplayType type_ = display::DisplayType::On;
};

}  // namespace pm::ui
