// SPDX-License-Identifier: GPL-3.0-or-later
// SIGINT and SIGTERM as a request to stop a running command: the handler only writes the signal
// number into a pipe, and a socket notifier on its other end calls back from the event loop,
// which every wait on the instrument runs. A second signal ends the program at once (the
// default action is back after the first).
#pragma once

#include <functional>
#include <memory>

namespace pm::cli {

class StopSignals {
 public:
  explicit StopSignals(std::function<void()> onStop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The signal that asked to stop (SIGINT or SIGTERM); 0 when none did.
  int received() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace pm::cli
