// SPDX-License-Identifier: GPL-3.0-or-later
// How the instrument commands talk to the operator: status panels 1 and 2, message boxes,
// drawing the waves, the start button and the event loop. The window implements it with its
// controls; the CLI and the tests with scripted answers. Also the settings these commands read
// beyond the analysis settings, and the texts they show.
#pragma once

#include <cstdint>
#include <string>

#include "core/drivers.h"

namespace pm::link {

enum class MessageButtons { OK, OKCancel, CancelRetryContinue };
enum class MessageAnswer { OK, Cancel, Retry, Continue };

class AcquisitionView : public core::AnalysisOutput {
 public:
  // status() (from AnalysisOutput) is panel 1.
  virtual void status2(const std::string& /*text*/) {}
  // A message box; the answer is the button pressed.
  virtual MessageAnswer message(const std::string& text, MessageButtons buttons,
                                const std::string& title) = 0;
  // The waves from sample start for count samples at timePerDiv seconds per division.
  virtual void drawWaves(int32_t /*start*/, int32_t /*count*/, float /*timePerDiv*/) {}
  virtual void setStartEnabled(bool /*enabled*/) {}
  // Lets the window handle the events that are waiting.
  virtual void letEventsRun() {}
  // A repetition of an acquisition run has been analysed and stored (RepeatCount).
  virtual void repetitionDone(int32_t /*repeat*/) {}
  // The sequence has rewritten texts of its settings: the moving-average count and the number
  // of repetitions at the start of a run, the sample index after every results line.
  virtual void settingsRewritten() {}
  // The wait for a new acquisition has lasted this many whole seconds (1, 2, ...).
  virtual void acquisitionWaiting(int /*seconds*/) {}
};

// The controls of the acquisition beyond core::Settings, with the main window's design values.
struct AcquisitionSettings {
  std::string IPAdressText = "127.0.0.1";  // instrument address
  std::string TotalRepeats = "1000";       // repetitions of a series
  bool RepeatCheck = false;                // "Repeat"
  bool DaqCheck = true;                    // "New Acquisition"
  bool DDSaveCheck = false;                // save detail data
  bool WDSaveCheck = false;                // "Wave Save "
  // The longest wait for a new acquisition, in seconds; 0: no limit (the window: Stop ends it).
  double acquireTimeoutS = 0;
};

// Texts of the instrument commands.
inline constexpr const char* kConnecting = "Connecting to the DSO.";
inline constexpr const char* kNotConnected = "DSO not connected normally.";
inline constexpr const char* kNotInterfaced = "DSO not interfaced normally.";
inline constexpr const char* kConfirmation = "Confirmation";
inline constexpr const char* kAcquiring = "Acquiring New Data.";
inline constexpr const char* kAcquisitionAborted = "Data Acquisition Aborted.";
inline constexpr const char* kStoppedInWait =
    "Stopped during the acquisition wait: nothing was transferred and no results line written.";
inline constexpr const char* kWaitingFor = "Waiting";  // "Acquiring New Data. Waiting 5 s; ..."
inline constexpr const char* kResultsFileTitle = "Test Results";
inline constexpr const char* kSeriesStopped = "The series has been stopped.";
inline constexpr const char* kRecordTitle = "Record";
inline constexpr const char* kTransferingSingle = "Transfering waves from the DSO.";
inline constexpr const char* kCompletedTransfer = "Completed data transffering.";
inline constexpr const char* kRepeatCount = "Repeat count=";
inline constexpr const char* kReadingSetup = "Translation the DSO setup.";
inline constexpr const char* kSetupFailed = "Failed translation of the DSO setup.";
inline constexpr const char* kTransferring = "Transferring waves from the DSO.";
inline constexpr const char* kTransferDone = "Completed wave translation.";
inline constexpr const char* kRejectQuestion = "Set to Zoom Mode and Set Reject Range by Cursor !";
inline constexpr const char* kRejectTitle = "Direction";
inline constexpr const char* kWaveSaveFailed = "Failed to save the Wave Data.";
inline constexpr const char* kScreenFailed = "Failed to store the DSO's Screen.";

}  // namespace pm::link
