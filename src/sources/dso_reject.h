// SPDX-License-Identifier: GPL-3.0-or-later
// The reject range from the instrument's zoom window and horizontal cursors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pm::sources {

// Horizontal cursors from the "HCUR?" reply (two positions in divisions from the screen centre)
// and the "CURM?" reply (the cursor mode). With the mode "DH" or "DHDV" the positions are
// counted from the left edge (+5 divisions) and `on` is true; otherwise they are 1 and 9 and
// `on` is false. pos1 <= pos2.
struct Cursors {
  float pos1 = 1;
  float pos2 = 9;
  bool on = false;
};
Cursors ParseCursors(std::string_view hcurReply, std::string_view curmReply);

// The zoom window's first and last sample in the main record of `points` samples at
// `timePerDiv` and `delay`, for a zoom time base `zoomTimePerDiv` at `zoomDelay`. A window whose
// start lies after its end is swapped.
struct SampleRange {
  int32_t start = 0;
  int32_t end = 0;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};
SampleRange ZoomWindow(int32_t points, float timePerDiv, float delay, float zoomTimePerDiv,
                       float zoomDelay);

// The cursors, 0 to 10 divisions across the zoom window, mapped linearly onto its samples.
SampleRange RejectRange(int32_t zoomStart, int32_t zoomEnd, float pos1, float pos2);

// "TDIV " and the time base in the general number form ("TDIV 1E-05").
std::string TimeBaseCommand(float timePerDiv);

}  // namespace pm::sources
