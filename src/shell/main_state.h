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
  bool IndexAdvancePending = false;  // the next input first advances SampleIndex by 1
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

}  // namespace pm::shell
