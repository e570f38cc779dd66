// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/recorder.h"

namespace pm::shell {

// Turns a record reason into its stored text and a failure reason into a status line; a value
// outside the enum falls through to "acquisition".
const char* recordReasonText(RecordReason r) {
  switch (r) {
    case RecordReason::Acquisition: return "acquisition";
    case RecordReason::FileInput: return "file";
    case RecordReason::MarginChange: return "margin";
    case RecordReason::RejectRange: return "reject";
  }
  return "acquisition";
}

std::string recordFailedText(const std::string& reason) {
  return "Failed to record the measurement: " + reason;
}

}  // namespace pm::shell
