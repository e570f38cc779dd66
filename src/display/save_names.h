// SPDX-License-Identifier: GPL-3.0-or-later
// File names under which screen copies, saved waves and the instrument's screen are stored.
// All lie under the data folder; the sample name and index are the texts of SampleNo and
// SampleIndex as they stand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pm::display {

// Screen copies of one "Copy Screens" run: <DataFolder>/OutputData/<SampleNo><SampleIndex>_<n>
// followed by "_Main.jpg" (the main window) and "_Wave.jpg" (the waveform window), n being the
// number of copies taken before (ScreenCopyCount).
struct ScreenCopyNames {
  std::string main;
  std::string wave;
};
ScreenCopyNames screenCopyNames(std::string_view dataFolder, std::string_view sampleNo,
                                std::string_view sampleIndex, int32_t copyCount);

// The folders "Do" writes into, created when missing.
std::string waveDataFolder(std::string_view dataFolder);   // <DataFolder>/Data
std::string dsoScreenFolder(std::string_view dataFolder);  // <DataFolder>/VScreen

// <DataFolder>/Data/<SampleNo><SampleIndex>.csv
std::string waveFileName(std::string_view dataFolder, std::string_view sampleNo,
                         std::string_view sampleIndex);
// <DataFolder>/VScreen/<SampleNo><SampleIndex>.png
std::string dsoScreenFileName(std::string_view dataFolder, std::string_view sampleNo,
                              std::string_view sampleIndex);

}  // namespace pm::display
