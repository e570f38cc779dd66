// The acquisition sequence of the main window: "Input from DSO", "Stop" and "Read Range" run
// link::Acquisition on one instrument link that stays open between runs. The window's
// controls are read into the sequence's settings at the start of each command and the texts
// it rewrites (moving-average count, sample index, repetitions) are written back at its end.
// The sequence talks to the operator through the status panels, the window's Dialogs and the
// waveform windows.
#pragma once

#include <memory>

#include "link/dso_link.h"
#include "ui/acquisition_port.h"

namespace pm::ui {

// A port for MainForm::setAcquisition. timeouts: the link's waits (tests shorten them).
std::unique_ptr<AcquisitionPort> makeWindowAcquisition(link::LinkTimeouts timeouts = {});

}  // namespace pm::ui
