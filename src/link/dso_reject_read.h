// SPDX-License-Identifier: GPL-3.0-or-later
// Two short exchanges with the instrument: the reject range read from its zoom window and
// horizontal cursors, and the picture of its screen.
#pragma once

#include <cstdint>
#include <string>

#include "link/dso_commands.h"

namespace pm::link {

// Steps of "Read Range" before the analysis: nothing unless a wave set of at least 500 points
// is loaded and the reject range is ticked. Otherwise RejectRangeSet = false, the link is
// opened when needed, "GTL" hands the front panel to the operator, who is asked to set the zoom
// window and the cursors (OK / Cancel). After OK the zoom time base and delay, the zoom window
// (ZoomStart <= ZoomEnd), the cursors and the reject range are read into the setup, the main
// time base is sent back ("TDIV ...") and "GTL" again. Returns true when the reject range was
// read and the analysis is to run again; false when nothing was read (c.failure is set for a
// failure, empty when the command did not apply or was cancelled).
bool ReadRejectRange(DsoContext& c);

// CaptureDsoScreen: "DISP ON", "TSCRN? PNG", the PNG block, "GTL", and the image bytes written
// exactly to path (an older file is replaced whole). Connects first when LinkOpen is false
// without setting it. Returns the number of bytes stored; -1 when the link cannot be opened,
// -2 for any other failure, after which panel 1 shows "Failed to store the DSO's Screen." and
// the reason.
int64_t CaptureDsoScreen(DsoContext& c, const std::string& path);

}  // namespace pm::link
