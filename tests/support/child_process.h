// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a piece of a test in a forked child, where a failing write can be arranged without
// touching the test process: a file-size limit (a full disk as the writer sees it) or the
// rights of an ordinary account (a read-only folder binds it, unlike the super-user).
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

namespace pm::testing {

// Exit code of a child that could not set up its conditions.
inline constexpr int kChildSetupFailed = 99;

// Runs fn(fd) in a child and returns its exit code (-1 when it did not exit) and the text it
// wrote to fd. The child ends with _exit, so nothing of the test process runs twice.
inline std::pair<int, std::string> runInChild(const std::function<int(int fd)>& fn) {
  int p[2];
  if (::pipe(p) != 0) return {-1, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid < 0) return {-1, "fork failed"};
  if (pid == 0) {
    ::close(p[0]);
    ::_exit(fn(p[1]));
  }
  ::close(p[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(p[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

inline void tell(int fd, const std::string& text) { (void)!::write(fd, text.data(), text.size()); }

// In a child: files may grow to `bytes` only, and a write past it fails with EFBIG.
inline bool limitFileSize(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  if (::getrlimit(RLIMIT_FSIZE, &lim) != 0) return false;
  lim.rlim_cur = bytes;
  return ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
}

// In a child: acts as the account nobody when running as the super-user.
inline bool actAsOrdinaryAccount() {
  if (::geteuid() != 0) return true;
  return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

}  // namespace pm::testing
