#include "shell/main_state.h"

namespace pm::shell {

void SetDetailDataDefaults(MainState& st, const core::Settings& s) {
  if (!st.DetailDataFolder.empty()) return;
  st.DetailDataFolder = st.DataFolder + "/Outputdata";
  st.DetailDataName = s.SampleNo + s.SampleIndex + "_Detail";
  st.WaveDataName = s.SampleNo + s.SampleIndex + "_Wave";
  st.DetailDataFile = st.DetailDataName + ".csv";
}

}  // namespace pm::shell
