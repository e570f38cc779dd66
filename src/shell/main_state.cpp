#include "shell/main_state.h"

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

}  // namespace pm::shell
