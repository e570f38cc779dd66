// SPDX-License-Identifier: GPL-3.0-or-later
// The controls of MainForm, by their names. Control arrays are indexed as their names
// are: VRate[i] is VRate(i), channel i+1.
#pragma once

#include <array>

// Forward declarations are enough here because the struct holds only pointers; a source file that
// calls into a control includes that widget's header itself.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QScrollBar;
class QStatusBar;
class QTabWidget;
class QTimer;
class QWidget;

namespace pm::ui {

class CaptionButton;
class GridView;

// The struct deletes none of these pointers, and each stays null until its control is built.
// connectHandlers() and the click and key handlers dereference them unchecked, so the controls
// must exist before either runs.
struct MainFormControls {
  QWidget* central = nullptr;
  QTabWidget* SSTab1 = nullptr;
  std::array<QWidget*, 3> page{};
  QStatusBar* StatusBar1 = nullptr;
  std::array<QLabel*, 4> panel{};
  QLabel* InstrumentIndicator = nullptr;  // before panel 2: address, reply, link state
  QLabel* RecordIndicator = nullptr;      // records waiting for the shared database
  QTimer* clock = nullptr;

  // Ch Type
  QGroupBox* ChTypeFrame = nullptr;
  std::array<QGroupBox*, 4> EachChTypeFrame{};
  std::array<CaptionButton*, 4> ColorSet{};
  std::array<QGroupBox*, 4> Frame1{};
  std::array<QLineEdit*, 4> VRate{};
  // Refuses a comma or line break on entry, since the files carry the name unquoted.
  std::array<QLineEdit*, 4> SigName{};
  std::array<QCheckBox*, 4> DispOffCheck{};
  std::array<QComboBox*, 4> ChInputSignal{};

  // Setup
  QGroupBox* SetupFrame = nullptr;
  QGroupBox* CyclesFrame = nullptr;
  // Enter caps the count at core::kMaxPeriods and resizes the detail grid to the count plus 5
  // rows; text that is no integer becomes the cap.
  QLineEdit* MaxCycles = nullptr;
  QGroupBox* HisterisisFrame = nullptr;
  // On Enter, 50 or more becomes 50; text that is not a number stays as typed and is reported in
  // panel 1.
  QLineEdit* Histerisis = nullptr;
  QLabel* Label1 = nullptr;
  QGroupBox* LimitFrame = nullptr;
  // Enter re-runs the analysis with this margin.
  QLineEdit* LimitPoints = nullptr;
  QLabel* Label4 = nullptr;
  QGroupBox* LevelFrame = nullptr;
  QLineEdit* PLevel = nullptr;
  QLabel* Label12 = nullptr;
  QGroupBox* SampleNoFrame = nullptr;
  // Enter sets SampleIndex back to 1 and clears the pending index advance.
  QLineEdit* SampleNo = nullptr;
  QLabel* Label5 = nullptr;
  QGroupBox* SampleIndexFrame = nullptr;
  QLineEdit* SampleIndex = nullptr;
  QGroupBox* CommentFrame = nullptr;
  QPlainTextEdit* Comment = nullptr;
  CaptionButton* TCPIPAddressSet = nullptr;
  CaptionButton* ColorInit = nullptr;

  // Operation
  QGroupBox* Operation = nullptr;
  CaptionButton* WFStartCommand = nullptr;
  CaptionButton* Stop = nullptr;
  QCheckBox* DaqCheck = nullptr;
  QCheckBox* RepeatCheck = nullptr;
  // Enter caps this at 16000 and sizes the log grid: 20 gives 25 rows.
  QLineEdit* TotalRepeats = nullptr;
  QLabel* Label8 = nullptr;
  QGroupBox* GridType = nullptr;
  std::array<QRadioButton*, 3> DispType{};
  CaptionButton* SaveWave = nullptr;
  CaptionButton* SelDataSaveFile = nullptr;
  QCheckBox* DDSaveCheck = nullptr;

  // Expansion
  QGroupBox* ZoomFrame = nullptr;
  QLabel* Label9 = nullptr;
  QLineEdit* ZoomRate = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label10 = nullptr;
  QLineEdit* ExpCenter = nullptr;
  QLabel* Label11 = nullptr;
  CaptionButton* Expand = nullptr;
  CaptionButton* XReset = nullptr;

  // DSO/IP Address, Smoothing, and the controls directly on the tab
  QGroupBox* IPADress = nullptr;
  QLineEdit* IPAdressText = nullptr;
  CaptionButton* SetIPAddress = nullptr;
  QGroupBox* Smoothing = nullptr;
  // File input normalises this text, then copies the count into both the window state and the
  // model's setup.
  QLineEdit* SmoothingNo = nullptr;
  QLabel* Label7 = nullptr;
  QCheckBox* WDSaveCheck = nullptr;
  CaptionButton* InputFromFile = nullptr;

  // Test Results
  QGroupBox* Result = nullptr;
  GridView* ResultGrid1 = nullptr;
  QLineEdit* TotalWaveDatas = nullptr;
  QLabel* Label2 = nullptr;
  // Position 0 selects nothing; position p shows mark p - 1. Bar 5, for example, serves channel
  // index 2, row 1.
  std::array<QScrollBar*, 8> SearchScroll{};
  QLineEdit* GridEdit = nullptr;
  CaptionButton* CyclesDetail = nullptr;
  QWidget* PBforPrint = nullptr;
  CaptionButton* Statistics = nullptr;  // beside the frame: the window "Cycle Statistics"
  CaptionButton* RecordSetup = nullptr;  // beside it: the window "Record"

  // Log and detail tabs
  GridView* LogGrid = nullptr;
  GridView* DetailDataGrid = nullptr;
  // Index 0 serves LogGrid and 1 DetailDataGrid, here and in FixGridOff.
  std::array<CaptionButton*, 2> ResultCopy{};
  std::array<QCheckBox*, 2> FixGridOff{};

  // Outside the tab control, hidden
  QGroupBox* Frame2 = nullptr;
  std::array<QRadioButton*, 4> PPCheck{};
  std::array<QRadioButton*, 4> DutyCheck{};
  QLineEdit* WttransTime = nullptr;
  QLineEdit* DIOAddress = nullptr;
  QLabel* Label6 = nullptr;
  QCheckBox* MemoryInput = nullptr;
  // Unticked, the file dialog proposes SampleNo, SampleIndex and ".csv" joined: "A" and "3" give
  // "A3.csv".
  QCheckBox* DebugCheck = nullptr;
  QGroupBox* OmitEnabled = nullptr;
  // Any state change, even one set from code, starts a re-analysis.
  QCheckBox* OmitRangeEffect = nullptr;
  CaptionButton* ReadRejectRange = nullptr;
  QGroupBox* PIntFrame = nullptr;
  QLineEdit* PIntsec = nullptr;
  QGroupBox* SaveWaveScreen = nullptr;
  CaptionButton* WaveSave = nullptr;
  QCheckBox* SaveWavesCheck = nullptr;
  QCheckBox* SaveScreenCheck = nullptr;
};

}  // namespace pm::ui
