// SPDX-License-Identifier: GPL-3.0-or-later
// The acquisition sequence of the main window: "Input from DSO", "Stop" and "Read Range" run
// link::Acquisition on one instrument link that stays open between runs. The window's
// controls are read into the sequence's settings at the start of each command (and stay
// disabled until it ends); the texts it rewrites (moving-average count, repetitions, the
// sample index of every results line) are shown as soon as they are rewritten.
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
