// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/save_names.h"

namespace pm::display {
namespace {

// Puts a '/' between the parts without looking at either, so folder should come without a trailing
// slash.
std::string join(std::string_view folder, std::string_view sub) {
  std::string out(folder);
  out += '/';
  out += sub;
  return out;
}

// Nothing separates the two texts: "A" and "07" give "A07".
std::string sampleName(std::string_view sampleNo, std::string_view sampleIndex) {
  return std::string(sampleNo) + std::string(sampleIndex);
}

}  // namespace

ScreenCopyNames screenCopyNames(std::string_view dataFolder, std::string_view sampleNo,
                                std::string_view sampleIndex, int32_t copyCount) {
  // Both names grow from one base, so the two pictures of a run differ only in their ending:
  // folder "D", sample "A", index "7" and count 2 give "D/OutputData/A7_2_Main.jpg" and
  // "D/OutputData/A7_2_Wave.jpg".
  const std::string base = join(join(dataFolder, "OutputData"), sampleName(sampleNo, sampleIndex)) +
                           "_" + std::to_string(copyCount);
  return {base + "_Main.jpg", base + "_Wave.jpg"};
}

std::string waveDataFolder(std::string_view dataFolder) { return join(dataFolder, "Data"); }

std::string dsoScreenFolder(std::string_view dataFolder) { return join(dataFolder, "VScreen"); }

std::string waveFileName(std::string_view dataFolder, std::string_view sampleNo,
                         std::string_view sampleIndex) {
  // Goes through waveDataFolder, so the file name follows when that folder changes.
  return join(waveDataFolder(dataFolder), sampleName(sampleNo, sampleIndex)) + ".csv";
}

std::string dsoScreenFileName(std::string_view dataFolder, std::string_view sampleNo,
                              std::string_view sampleIndex) {
  return join(dsoScreenFolder(dataFolder), sampleName(sampleNo, sampleIndex)) + ".png";
}

}  // namespace pm::display
