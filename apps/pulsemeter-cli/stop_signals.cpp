// SPDX-License-Identifier: GPL-3.0-or-later
#include "stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace pm::cli {
namespace {

// Turns SIGINT and SIGTERM into a callback run by the Qt event loop. The state is file-level
// because a handler is given nothing but the signal number, so only one StopSignals may exist at a
// time.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;

void onSignal(int signo) {
  // The interrupted code may be about to read errno, which write() can change.
  const int saved = errno;
  if (g_received == 0) g_received = signo;
  const char byte = static_cast<char>(signo);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

struct StopSignals::Impl {
  std::unique_ptr<QSocketNotifier> notifier;
  struct sigaction oldInt {}, oldTerm {};
};

StopSignals::StopSignals(std::function<void()> onStop) : d_(std::make_unique<Impl>()) {
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  d_->notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
  QObject::connect(d_->notifier.get(), &QSocketNotifier::activated, [onStop = std::move(onStop)] {
    char buf[16];
    // Non-blocking reads empty the pipe and then fail, which ends the loop; bytes left behind
    // would fire the notifier again.
    while (::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    onStop();
  });
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(SIGINT, &sa, &d_->oldInt);
  ::sigaction(SIGTERM, &sa, &d_->oldTerm);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &d_->oldInt, nullptr);
  ::sigaction(SIGTERM, &d_->oldTerm, nullptr);
  // The old handlers are back by now, so onSignal no longer writes to the pipe being closed.
  d_->notifier.reset();
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int StopSignals::received() const { return g_received; }

}  // namespace pm::cli
