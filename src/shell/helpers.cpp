// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/number_text.h"

namespace pm::shell {

// Small independent helpers that answer bad input with a plain result instead of an error: a path
// that cannot be opened gives false, a text that is no number is clamped as 0, and a path without
// a slash is left unsplit.
bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  int fd;
  do {
    // O_NONBLOCK keeps the open from waiting for a writer when path names a FIFO.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  const bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return isFile;
}

// With the range 1 to 16, "abc" counts as 0 and comes out as "1".
std::string ClampIntText(std::string_view text, int32_t min, int32_t max) {
  int32_t v = 0;
  if (auto d = core::readStrict(text))
    if (auto i = core::toInt32(*d)) v = *i;
  if (v < min) v = min;
  if (v > max) v = max;
  return core::generalText(static_cast<int64_t>(v));
}

void SplitPath(const std::string& full, std::string& folder, std::string& name) {
  const size_t slash = full.rfind('/');
  if (slash == std::string::npos) return;
  folder = full.substr(0, slash);
  name = full.substr(slash + 1);
}

}  // namespace pm::shell
