// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window has done so far and where its files go; lives as long as the window.
#pragma once

#include <cstdint>
#include <string>

#include "core/settings.h"
#include "shell/recorder.h"

namespace pm::shell {

struct MainState {
  bool WavesLoaded = false;          // a wave set is present
  bool LinkOpen = false;             // the instrument link is open and identified
  bool WavesDrawn = false;           // the waveform windows have been drawn once
  bool IndexAdvancePending = false;  // SampleIndex is that of the last results line written
  std::string InputKind;             // "FILE" or "DSO": where the current wave set came from
  int16_t ScreenCopyCount = 0;       // screen copies taken, part of their file names
  int32_t SmoothCount = 0;           // moving-average length, also kept in WaveSetup
  std::string DataFolder;
  std::string DetailDataFolder;
  std::string DetailDataFile;
  std::string DetailDataName;
  std::string WaveDataName;
  std::string InputFileName;  // the wave file read last
  // Where every analysis that wrote a test-results line is recorded; none when null.
  Recorder* recorder = nullptr;
};

// When DetailDataFolder is still empty (the resume file did not set it): the folder becomes
// DataFolder + "/Outputdata" and the names follow SampleNo and SampleIndex ("Sample1_Detail",
// "Sample1_Detail.csv", "Sample1_Wave"). Otherwise all four keep their values.
void SetDetailDataDefaults(MainState& st, const core::Settings& s);

// The SampleIndex text advanced by one, as a 32-bit integer: past 32767 too, so that a long
// series never files two results lines under one index. An index at the 32-bit limit stays
// as it is.
std::string advancedIndex(const std::string& indexText);

// An index is used up only by a results line that was written. While IndexAdvancePending is set,
// the index shown is that of the last line, and the next line takes the one after it; otherwise
// the next line takes the index shown (after start-up, or after a new sample name).
std::string NextSampleIndex(const MainState& st, const std::string& shownIndex);
// A results line has been written under index: it is shown, and the next line takes the one
// after it.
void SampleIndexUsed(MainState& st, core::Settings& s, const std::string& index);

}  // namespace pm::shell
