// SPDX-License-Identifier: GPL-3.0-or-later
// The file branch of WaveTrans: fills the wave set from a wave file.
#pragma once

#include <string>
#include <vector>

#include "core/model.h"

namespace pm::sources {

struct FileTransResult {
  int status;              // 0, or -1 when the file could not be read
  std::string statusText;  // the status bar text
  std::vector<std::string> warnings;  // what a successful read read leniently (ReadWaveFile)
};

// Sets the search fields of the new wave set to -9999, reads the file into a copy of the setup
// and the staging tables, and only when that succeeded takes them over: setup, ChWave,
// WavePoints = Points, the 8-bit screen codes of ChRaw (128 at the centre, 32 per division) and
// RejectRangeSet = false. On failure the wave set, setup and WavePoints stay as they were.
FileTransResult WaveTransFromFile(core::Model& model, const std::string& path);

}  // namespace pm::sources
