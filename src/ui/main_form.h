// SPDX-License-Identifier: GPL-3.0-or-later
// The main window MainForm: every setting and command of the program, the result, log and
// detail grids, and the status bar. The window reads its controls into a core::Settings
// snapshot and hands the work to the core, results and shell code; it keeps no analysis logic.
#pragma once

#include <QMainWindow>

class QShortcut;

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/settings.h"
#include "results/grid.h"
#include "results/grid_layout.h"
#include "shell/main_state.h"
#include "ui/record_service.h"

namespace pm::shell {
struct ResumeRecord;
}

namespace pm::ui {

class AcquisitionPort;
class DetailCyclesForm;
class Dialogs;
class EncoderPanel;
class WaveForm;
class WaveFormAll;
class WaveformCommands;
class GridView;
class StatisticsForm;
class RecordDialog;
struct MainFormControls;

// The window's font: 8 points, with the CJK font for the Japanese captions.
QFont defaultWindowFont();

struct MainFormOptions {
  std::string dataFolder;      // empty: shell::defaultDataFolder()
  Dialogs* dialogs = nullptr;  // null: message boxes and file dialogs for a person
  bool useResumeFile = true;   // read the resume file at start-up and write it at shutdown
};

class MainForm : public QMainWindow {
 public:
  explicit MainForm(MainFormOptions options = {});
  ~MainForm() override;

  core::Model& model() { return *model_; }
  shell::MainState& state() { return state_; }
  const std::string& dataFolder() const { return state_.DataFolder; }

  // The controls an operation reads, as they stand now.
  core::Settings readSettings() const;
  // Writes back the texts an operation may have rewritten (moving-average count, sample index,
  // margin).
  void writeBack(const core::Settings& s);

  // ---- procedures of the window
  void Form_Load();
  void Form_Unload();
  void Form_Paint();
  void Form_Click();
  void Disp_Result();
  void AnalysisCommon();
  void CommAnaProcess();
  void InputFromFile_Click();
  // The command after the file dialog: read, draw, analyse, store. True when the wave file was
  // read and analysed.
  bool inputFromFile(const std::string& path);

  // Key handlers: act on Enter (13) only.
  void MaxCycles_KeyPress(int key);
  void TotalRepeats_KeyPress(int key);
  void Histerisis_KeyPress(int key);
  void SampleNo_KeyPress(int key);
  void LimitPoints_KeyPress(int key);
  void DIOAddress_KeyPress(int key);
  void OmitRangeEffect_Click();
  void TCPIPAddressSet_Click();
  void SetIPAddress_Click();
  void ResultCopy_Click(int index);
  void FixGridOff_Click(int index);
  void SearchScroll_Change(int index);
  void WFStartCommand_Click();
  void Stop_Click();
  void ReadRejectRange_Click();
  // DrawWaves: the waves from sample start to end at timeDiv seconds per division in the
  // waveform windows.
  void DrawWaves(int32_t start, int32_t end, float timeDiv);

  // ---- the waveform windows and the commands that drive them (main_form_waves.cpp)
  void Expand_Click();
  void XReset_Click();
  void DispType_Click(int index);
  void ColorSet_Click(int index);
  void ColorInit_Click();
  void SaveWave_Click();        // "Copy Screens"
  void SelDataSaveFile_Click(); // "Select Data File Path"
  void WaveSave_Click();        // "Do"
  WaveFormAll& waveFormAll() { return *waveFormAll_; }
  WaveForm& waveForm() { return *waveForm_; }
  WaveformCommands& waveformCommands() { return *waveCommands_; }

  // ---- limits in the result grid and the cycle-detail window (main_form_limits.cpp)
  // The edit box GridEdit over a limit cell of ResultGrid1: opened by a double-click or Enter
  // in the grid, committed by Enter or by leaving the grid's current cell, cancelled by Esc.
  void BeginGridEdit();
  void GridEdit_KeyPress(int key);
  void CommitGridEdit();
  // "Set Comparator": the cycle-detail window, modal; the sample name follows the comparator
  // file's name when it closes.
  void CyclesDetail_Click();
  // How the cycle-detail window is run once placed; default exec(). Tests drive it instead.
  void setDetailFormRunner(std::function<void(DetailCyclesForm&)> run) { detailRunner_ = std::move(run); }
  // Redraws the expanded all-channel waveform view after a search step moved SearchPoint.
  void setSearchRedraw(std::function<void()> redraw) { searchRedraw_ = std::move(redraw); }
  const std::string& comparatorFilePath() const { return comparatorFilePath_; }
  void setComparatorFilePath(const std::string& path) { comparatorFilePath_ = path; }
  // A wave set has been analysed since start-up.
  bool analysed() const { return analysed_; }
  void markAnalysed() { analysed_ = true; }

  // ---- status bar StatusBar1, panels 1 to 4
  void setStatus(int panel, const QString& text);
  // After an analysis: panel 1 ends with the channels that show no measurement and why.
  void noteUnmeasuredChannels();
  QString statusText(int panel) const;
  void refreshClock();

  // ---- acquisition seam
  void setAcquisition(std::unique_ptr<AcquisitionPort> port);
  // While true, "Input from DSO", "Input from File" and "Read Range" are disabled, and so are
  // the controls whose settings the run reads (runSettingControls).
  void setAcquisitionRunning(bool running);
  std::vector<QWidget*> runSettingControls() const;
  bool acquisitionRunning() const { return acquisitionRunning_; }

  // ---- resume file seam: the record's values onto the controls and back. Setting a control
  // from the record runs its handler, as a change by the operator would.
  void applySettings(const shell::ResumeRecord& r);
  void collectSettings(shell::ResumeRecord& r) const;
  std::string resumePath() const;
  static bool resumeFileAvailable();

  // ---- grids
  results::Grid& resultGrid() { return *resultGrid_; }
  results::Grid& logGrid() { return *logGrid_; }
  results::Grid& detailGrid() { return *detailGrid_; }
  results::GridBases& gridBases() { return bases_; }
  GridView& resultView();
  GridView& logView();
  GridView& detailView();
  // The frame "Encoder" and the tab "エンコーダ" (encoder_panel.h).
  EncoderPanel& encoderPanel() { return *encoder_; }

  // Channel colours (0x00BBGGRR; negative = system colour) of the frames EachChTypeFrame(i).
  void setChannelColors(int ch, int32_t back, int32_t fore);
  int32_t channelBack(int ch) const { return chBack_[static_cast<size_t>(ch)]; }
  int32_t channelFore(int ch) const { return chFore_[static_cast<size_t>(ch)]; }

  // ---- reviewing saved waves (main_form_review.cpp): a wave file dropped on the window, Ctrl+O
  // (a file dialog in the output folder) and a file named at start-up all run the file-input
  // sequence of "Input from File" on it.
  void OpenWaveFile_Click();

  // ---- the window "Cycle Statistics" (main_form_statistics.cpp)
  void Statistics_Click();  // "Statistics", Ctrl+H
  // An analysis has ended (its results are in the model); a repetition of a run has ended.
  void analysisEnded();
  void repetitionEnded(int32_t repeat);
  // The search path: SearchPoint becomes the sample, the results are shown again and the
  // expanded view is centred on it (a search-bar step, a cycle picked in the statistics).
  void showCycle(int32_t sample);
  StatisticsForm* statisticsForm();  // null until first opened

  // ---- the record of every analysis (main_form_records.cpp): the station's database in the
  // data folder, a shared server when one is set, the window "Record" behind the button of
  // that name
  void Record_Click();
  RecordService& records() { return *records_; }
  const RecordSettings& recordSettings() const { return recordSettings_; }
  // Applies new record settings (as the window "Record" does on OK); "" or why they do not do.
  std::string setRecordSettings(const RecordSettings& s);
  // How the window "Record" is run once made; default exec(). Tests drive it instead.
  void setRecordDialogRunner(std::function<int(RecordDialog&)> run) { recordRunner_ = std::move(run); }

  Dialogs& dialogs() { return *dialogs_; }
  const MainFormControls& controls() const { return *c_; }
  double pxPerTwipX() const { return pxX_; }
  double pxPerTwipY() const { return pxY_; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  friend class MainFormOutput;
  // Construction of the controls, split by area (main_form_layout*.cpp).
  void buildControls();
  void buildChannelFrames(QWidget* page);
  void buildSetupFrame(QWidget* page);
  void buildOperationFrame(QWidget* page);
  void buildRightFrames(QWidget* page);
  void buildResultFrame(QWidget* page);
  void buildGridPages();
  void buildHiddenControls(QWidget* central);
  void buildStatusBar();
  void connectHandlers();
  void createWaveformWindows();
  void startWaveformWindows();
  void removeStaleTemporaries();
  // Moves w to the place left, top (twips) or, when that lies off every screen, onto the
  // primary screen; left and top become the place taken.
  void placeRestored(QWidget& w, float& left, float& top) const;
  void keepWaveformPlaces();
  void placeGridPages();

  bool loadResume();
  // False with the reason (the status of the resume file's writer) when it was not written.
  bool saveResume(std::string& why);
  void runDriver(int driver);
  void updateSearchRanges();
  void copyGridSelection(GridView& view);
  void applyEnterLimit(QWidget* box, int32_t limit, results::Grid& grid);
  void notAvailable(const QWidget* button);

  MainFormOptions options_;
  std::unique_ptr<Dialogs> ownDialogs_;
  Dialogs* dialogs_ = nullptr;
  std::unique_ptr<core::Model> model_;
  shell::MainState state_;
  std::unique_ptr<results::Grid> resultGrid_, logGrid_, detailGrid_;
  results::GridBases bases_;
  std::array<int32_t, core::kChannels> chBack_{}, chFore_{};
  std::unique_ptr<MainFormControls> c_;
  EncoderPanel* encoder_ = nullptr;  // a child of SSTab1
  std::unique_ptr<AcquisitionPort> acquisition_;
  std::unique_ptr<WaveFormAll> waveFormAll_;
  std::unique_ptr<WaveForm> waveForm_;
  std::unique_ptr<WaveformCommands> waveCommands_;
  bool acquisitionRunning_ = false;
  bool closeAfterRun_ = false;  // the window was closed during a run
  bool painting_ = false;
  bool loaded_ = false;
  bool unloaded_ = false;
  double pxX_ = 1.0 / 15, pxY_ = 1.0 / 15;
  // Window positions kept for the resume file (twips): the waveform windows are not part of
  // this window, so their places are carried through unchanged.
  float waveFormLeft_ = 0, waveFormTop_ = 0, waveFormAllLeft_ = 0, waveFormAllTop_ = 0;
  QString startupStatus_;  // for panel 1 when start-up is over (a resume file not read whole)
  std::string comparatorFilePath_;  // the comparator file chosen last, kept for the resume file
  bool analysed_ = false;
  bool gridEditOpen_ = false;
  int32_t EditRow = 0, EditCol = 0;  // the result-grid cell the edit box belongs to
  std::function<void(DetailCyclesForm&)> detailRunner_;
  std::function<void()> searchRedraw_;
  void connectLimitHandlers();

  struct StatisticsPart;
  std::unique_ptr<StatisticsPart> stats_;
  void buildStatistics(QWidget* page);
  void buildReview();
  // The window grows beyond its design size (main_form_resize.cpp): the result frame and grid
  // take the extra room, the controls to their right move with it.
  struct Growth;
  std::unique_ptr<Growth> growth_;
  void startGrowth();
  void layoutGrowth();
  void restoreSize(float widthTwips, float heightTwips);
  // A window of the program opening for the first time in this run goes beside the main window
  // on its screen when its place would cover the main window or lie off that screen.
  void placeBesideOnce(QWidget& w);
  std::vector<const QWidget*> placedWindows_;
  bool optionWasSelected_ = false;  // the display-type option pressed last was selected already

  // Keys (main_form_keyboard.cpp): F5 "Input from DSO", Esc "Stop" while a run is active, Tab
  // out of the comment box.
  void buildKeys();
  QShortcut* stopKey_ = nullptr;
  // The instrument indicator in the status bar (main_form_instrument.cpp).
  void buildInstrumentIndicator();
  void refreshInstrumentIndicator();
  // A run has started or ended (the keys and the indicator follow).
  void runStateChanged(bool running);
  void scheduleStatistics();
  void closeStatistics();
  void refreshRecordChoices();
  void showRecordChoice(int choice);
  void buildRecords(QWidget* page);
  void startRecords();
  void refreshRecordIndicator();
  std::unique_ptr<RecordService> records_;
  RecordSettings recordSettings_;
  std::function<int(RecordDialog&)> recordRunner_;
  // Why the re-analysis that runs now was asked for: the record of its results line says so.
  shell::RecordReason reanalysisReason_ = shell::RecordReason::MarginChange;
};

}  // namespace pm::ui
