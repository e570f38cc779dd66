// "Input from File" after the file has been chosen: the wave set is filled from the wave file,
// drawn, analysed by the file-analysis driver, shown and appended to the test-results file.
#pragma once

#include <string>

#include "core/drivers.h"
#include "core/model.h"
#include "core/settings.h"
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
};

// Runs the command on `path`. `resultsPath` empty: no test-results file is written. On a read
// failure nothing is drawn, analysed or appended and the previous wave set stays. The results
// line takes the next sample index (NextSampleIndex) and uses it up only when it was written
// (or, without a file, reported); a name that would shift the file's columns refuses the line.
FileInputResult InputFromFile(core::Model& m, core::Settings& s, MainState& state,
                              const std::string& path, const std::string& resultsPath,
                              FileInputView& view);

}  // namespace pm::shell
