// SPDX-License-Identifier: GPL-3.0-or-later
// Every analysis that wrote a test-results line is recorded with what is needed to trust and
// repeat it: why it ran, the instrument, the setup, the settings, the levels found, the results
// and the files written with it. The commands that write results lines see only this
// interface; the store behind it (a database) lives in a layer above.
#pragma once

#include <cstdint>
#include <string>

#include "core/model.h"
#include "core/settings.h"

namespace pm::shell {

// A limit edit writes no results line (the re-analysis it runs keeps the line of the analysis
// before), so it makes no record either.
enum class RecordReason { Acquisition, FileInput, MarginChange, RejectRange };

// The text a record stores for a reason: "acquisition", "file", "margin", "reject".
const char* recordReasonText(RecordReason r);

struct RecordContext {
  RecordReason reason = RecordReason::Acquisition;
  std::string seriesId;       // one per acquisition run; empty for the other reasons
  int32_t repeat = 0;         // acquisition n of the run, from 1
  int32_t seriesTotal = 0;    // repetitions the run was asked for (1: a single acquisition)
  std::string inputKind;      // "DSO" or "FILE": where the analysed wave set came from
  std::string sourcePath;     // the wave file read (file input)
  std::string instrumentId;   // the instrument's identification reply
  std::string instrumentAddress;
  std::string resultsPath;    // the test-results file the line went to
  std::string detailPath;     // files written with this analysis; empty when none
  std::string wavePath;
  std::string screenPath;
};

class Recorder {
 public:
  virtual ~Recorder() = default;
  // Records the analysis that the model now holds. Returns an empty text, or why the record
  // could not be written (the results line is written already and stays).
  virtual std::string record(const core::Model& m, const core::Settings& s,
                             const RecordContext& ctx) = 0;
};

// Status text of a record that could not be written.
std::string recordFailedText(const std::string& reason);

}  // namespace pm::shell
