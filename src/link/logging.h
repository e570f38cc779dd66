// SPDX-License-Identifier: GPL-3.0-or-later
// The program's log as Qt logging categories: "pulsemeter.link" (every command sent to the
// instrument and the length of every reply), "pulsemeter.acquisition" (the steps of the
// acquisition sequence) and "pulsemeter.files" (every file written). They are debug messages,
// off by default: QT_LOGGING_RULES="pulsemeter.*.debug=true" turns them on, or --verbose.
#pragma once

namespace pm::link {

// Routes the log of every layer (core/log.h) to the categories. Call once at start-up.
void installLogging();

// Turns the three categories on (--verbose). QT_LOGGING_RULES still has the last word.
void enableVerboseLogging();

}  // namespace pm::link
