// SPDX-License-Identifier: GPL-3.0-or-later
// The view the waveform windows show (a sample range and the time per division of its labels),
// and which channels a drawing includes.
#pragma once

#include <cstdint>

#include "core/model.h"
#include "core/settings.h"

namespace pm::display {

struct ViewRange {
  int32_t start = 0;  // first sample shown (left edge)
  int32_t end = 0;    // last sample shown (right edge)
  float timeDiv = 0;  // time per division written in the labels
  friend bool operator==(const ViewRange&, const ViewRange&) = default;
};

// Stores the view as ViewStart, ViewEnd and ViewTimeDiv (done for every drawing request while
// waves are loaded, also when the display type draws nothing).
inline void storeView(core::WaveSetup& s, const ViewRange& v) {
  s.ViewStart = v.start;
  s.ViewEnd = v.end;
  s.ViewTimeDiv = v.timeDiv;
}

inline ViewRange storedView(const core::WaveSetup& s) {
  return {s.ViewStart, s.ViewEnd, s.ViewTimeDiv};
}

// Channel ch (0..3) is drawn when it belongs to the instrument's channels, its "OFF" box is
// clear and the instrument displays it ("ON").
inline bool channelDrawn(const core::WaveSetup& s, const core::Settings& settings, int ch) {
  return ch >= 0 && ch < s.ChannelCount && ch < core::kChannels && !settings.ch[ch].DispOff &&
         s.ChDisplay[ch] == "ON";
}

}  // namespace pm::display
