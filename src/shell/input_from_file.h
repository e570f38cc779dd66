// SPDX-License-Identifier: GPL-3.0-or-later
// "Input from File" after the file has been chosen: the wave set is filled from the wave file,
// drawn, analysed by the file-analysis driver, shown and appended to the test-results file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/drivers.h"
#include "core/model.h"
#include "core/settings.h"
#include "results/test_results.h"
#include "shell/main_state.h"

namespace pm::shell {

// The window side of the command: status panel 1, drawing, search bars, repaint.
class FileInputView : public core::AnalysisOutput {
 public:
  virtual void drawWaves() {}
};

struct FileInputResult {
  bool loaded = false;     // the wave file was read and the analysis ran
  bool saved = false;      // the test-results line was appended (false also when not asked)
  std::string readError;   // the status text of a failed read
  std::string saveStatus;  // status of the test-results file
  bool encoderFailed = false;     // an encoder-data line was due and could not be appended
  std::string encoderSaveStatus;  // status of the encoder-data file, when a line was due
  std::string recordError;  // why the record of the analysis could not be written
  // What the wave file's reader read leniently (values that are not numbers, a file shorter
  // than its Points line), one sentence each; the status text ends with them (warningsText).
  std::vector<std::string> warnings;
};

// The warnings of a read as one status text: "The file ends after 9995 of 10000 data rows; 12
// values on lines 40–52 are not numbers (read as 0 V)." Empty for none.
std::string warningsText(const std::vector<std::string>& warnings);

// Runs the command on `path`. `resultsPath` empty: no test-results file is written. On a read
// failure nothing is drawn, analysed or appended and the previous wave set stays. The results
// line takes the next sample index (NextSampleIndex) and uses it up only when it was written
// (or, without a file, reported); a name that would shift the file's columns refuses the line.
// When the analysis measured an encoder and the results line was written (or reported), a line
// goes to the encoder-data file `encoderPath` as well, under the same index (empty: none).
// A file read with warnings is analysed as read; the last status text of the command is then
// followed by warningsText, so that a lenient read is never silent.
FileInputResult InputFromFile(core::Model& m, core::Settings& s, MainState& state,
                              const std::string& path, const std::string& resultsPath,
                              FileInputView& view, const std::string& encoderPath = {});

// The encoder-data line of the last analysis, when it measured an encoder and a path is given;
// nullopt when no line was due.
std::optional<results::SaveOutcome> SaveEncoderLine(const std::string& encoderPath,
                                                    const core::Model& m,
                                                    const core::Settings& s);

}  // namespace pm::shell
