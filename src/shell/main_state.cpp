// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_state.h"

#include "core/number_text.h"

namespace pm::shell {

void SetDetailDataDefaults(MainState& st, const core::Settings& s) {
  if (!st.DetailDataFolder.empty()) return;
  // The output folder that PrepareDataFolder creates; names differ only in case on a file
  // system that ignores case, and here they must match exactly or detail data land nowhere.
  st.DetailDataFolder = st.DataFolder + "/OutputData";
  st.DetailDataName = s.SampleNo + s.SampleIndex + "_Detail";
  st.WaveDataName = s.SampleNo + s.SampleIndex + "_Wave";
  st.DetailDataFile = st.DetailDataName + ".csv";
}

std::string advancedIndex(const std::string& indexText) {
  const double v = core::roundHalfEven(core::readLenient(indexText)) + 1;
  const auto n = core::toInt32(v);
  return n ? std::to_string(*n) : indexText;
}

std::string NextSampleIndex(const MainState& st, const std::string& shownIndex) {
  return st.IndexAdvancePending ? advancedIndex(shownIndex) : shownIndex;
}

void SampleIndexUsed(MainState& st, core::Settings& s, const std::string& index) {
  s.SampleIndex = index;
  st.IndexAdvancePending = true;
}

}  // namespace pm::shell
