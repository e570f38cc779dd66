// SPDX-License-Identifier: GPL-3.0-or-later
// The acquisition sequence of "Input from DSO": open and identify the link, then one
// acquisition or a series ("Repeat"), each with an optional new single acquisition, the
// transfer, the drawing, the reject range, the analysis, the log and detail grids, the detail
// and wave files and the test-results file; "GTL" at the end while the link is alive. Written
// once for the window, the CLI and the tests, which differ only in their AcquisitionView.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "results/grid.h"
#include "results/grid_layout.h"
#include "link/dso_commands.h"

namespace pm::link {

struct AcquisitionGrids {
  results::Grid& ResultGrid1;
  results::Grid& LogGrid;
  results::Grid& DetailDataGrid;
  results::GridBases& bases;
};

// What the last run did.
struct RunOutcome {
  bool started = false;                // the link was open and the run began
  int32_t analysed = 0;                // repetitions transferred and analysed
  bool stopped = false;                // Stop ended an acquisition wait: nothing more was stored
  std::string failure;                 // why the run ended early; empty when it did not
  std::vector<std::string> fileErrors; // detail, wave, test-results or encoder files not written
};

class Acquisition {
 public:
  // resultsPath: the test-results file; empty means DataFolder + "/OutputData/ResultData.csv".
  // encoderPath: the encoder-data file; empty means DataFolder + "/OutputData/EncoderData.csv".
  Acquisition(DsoContext& c, AcquisitionGrids grids, std::string resultsPath = {},
              std::string encoderPath = {});

  // "Input from DSO". A Stop during the wait for a new acquisition ends the run there: that
  // acquisition is not transferred and no results line is written for it. A test-results line
  // that cannot be written ends the run too, with a message box naming the file and the reason.
  void WFStartCommand_Click();
  // "Stop": ends a waiting acquisition and a series.
  void Stop_Click() { StopRequested = true; }
  // The window is closing: Stop, and every wait on the instrument ends at once, so the run ends
  // at its next step; "GTL" is still sent when the link is alive, and the link is closed then.
  void Abort();
  // Starts a single acquisition and polls "TESR?" every 20 ms until it completes (0), Stop is
  // pressed (-1) or the time limit of AcquisitionSettings passes (-3, c.failure says so); -2
  // when the link failed. The view hears the seconds waited (acquisitionWaiting).
  int AcquireSingle();
  // "Read Range": reads the reject range and, when it was read, analyses again.
  void ReadRejectRange_Click();

  bool StopRequested = false;
  int32_t RepeatCount = 0;
  const RunOutcome& lastRun() const { return outcome_; }

 private:
  bool analysisTextsValid();
  bool namesValid();
  bool stopDisplay();
  enum class Acquired { Yes, Stopped, Failed };
  Acquired newAcquisition();
  bool stopped();
  bool transfer();
  enum class Analysed { Yes, LinkLost, No };
  Analysed results();
  bool analyse();
  bool endRun();
  void endLink();
  // False when the test-results line could not be written: the run ends.
  bool saveFiles(const std::string& detailPath, const std::string& wavePath);
  void runSingle();
  void runSeries(int32_t total);
  std::string resultsPath() const;
  std::string encoderPath() const;

  DsoContext& c_;
  AcquisitionGrids g_;
  std::string resultsPath_;
  std::string encoderPath_;
  std::string seriesId_;   // one per run, in the records of its acquisitions
  int32_t seriesTotal_ = 0;
  RunOutcome outcome_;
  std::string analysisStatus_;
  bool running_ = false;
};

// "DSO did not complete the acquisition in S s."
std::string acquisitionTimeoutMessage(double seconds);

// The polling pause of AcquireSingle.
inline constexpr int kStatusPollMs = 20;

}  // namespace pm::link
