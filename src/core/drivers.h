// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis drivers: one run over the current wave set — gate and margin window, per-channel
// levels, the cycle scan and statistics — then the hand-over to the displays and files.
#pragma once

#include <string>

#include "core/model.h"
#include "core/settings.h"

namespace pm::core {

enum class Driver {
  AnalysisCommon,  // after an instrument acquisition or a reject-range read
  CommAnaProcess,  // after a limit edit in the cycle-detail window
  ReAnalysis,      // Enter in the margin box, a click on the reject check box
  FileAnalysis,    // the tail of "Input from File"
};

// How a driver talks to the window (or the CLI, or a test).
class AnalysisOutput {
 public:
  virtual ~AnalysisOutput() = default;
  virtual void status(const std::string& text) = 0;  // status bar panel 1
  // Message box "Overflowed or Underflowed or Smaller Ch4 Signal. Check ch4 !" titled
  // "Gate Signal" with OK and Cancel; the answer is not used.
  virtual void gateMessage() {}
  virtual void resetSearchBars() {}  // all eight search-bar positions to 0
  virtual void repaint() {}          // redraw the main window, which refreshes the result grid
  virtual void saveTestResults() {}  // append to the test-results file
};

inline constexpr const char* kGateMessage =
    "Overflowed or Underflowed or Smaller Ch4 Signal. Check ch4 !";
inline constexpr const char* kGateMessageTitle = "Gate Signal";
inline constexpr const char* kCompletedAnalysis = "Completed Analysis.";

struct DriverContext {
  std::string InputKind;     // "FILE" or "DSO": where the current wave set came from
  bool WavesLoaded = false;  // a wave set is present
};

enum class DriverResult {
  Ran,
  NotRun,      // the re-analysis has no wave set to work on
  NotANumber,  // a text read strictly is not a number; the status says which
};

// Runs one analysis. The re-analysis may rewrite settings.LimitPoints ("0" for a margin outside
// 0..9), as its box does.
DriverResult RunAnalysis(Driver driver, Model& m, Settings& settings, const DriverContext& ctx,
                         AnalysisOutput& out);

// Whether channel ch takes part in a run of `driver`: it belongs to the wave set (present, its
// trace "ON"), and its OFF box is clear. The same for every driver.
bool channelInUse(Driver driver, const Model& m, const Settings& s, int ch);

}  // namespace pm::core
