// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/csv_append.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "core/atomic_file.h"

namespace pm::results {
namespace {

// How long a writer waits for another one to let go of the file.
constexpr int kLockWaitMs = 5000;

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all of bytes; false with the system's reason when it takes fewer.
bool writeAll(int fd, std::string_view bytes, std::string& why) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = "writing failed: " + core::systemReason(n < 0 ? errno : ENOSPC);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The advisory lock that every writer of the file takes. A file system without such locks is
// written unlocked, as before there were any.
bool lockFile(int fd, std::string& why) {
  for (int waited = 0;; ++waited) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    const int err = errno;
    if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) return true;
    if (err != EWOULDBLOCK && err != EINTR) {
      why = "cannot lock the file: " + core::systemReason(err);
      return false;
    }
    if (waited >= kLockWaitMs) {
      why = "the file stays locked by another program";
      return false;
    }
    const timespec ms{0, 1'000'000};
    ::nanosleep(&ms, nullptr);
  }
}

// The file at path, opened for appending: an existing regular file, or a new one (created
// exclusively, so another writer that creates it at the same moment is noticed). created tells
// which. -1 with the reason when there is none to append to.
int openForAppend(const std::string& path, bool& created, std::string& why) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    created = false;
    // O_NONBLOCK keeps a FIFO from blocking the open; regular files are checked afterwards.
    int fd = openRetrying(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      struct stat link {};
      if (::lstat(path.c_str(), &link) == 0) {
        if (S_ISLNK(link.st_mode)) {
          why = "the path is a link to a file that does not exist";
          return -1;
        }
        continue;  // another writer has just made it
      }
      fd = openRetrying(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) continue;  // another writer made it first
      created = fd >= 0;
    }
    if (fd < 0) {
      const int err = errno;
      why = err == ENXIO ? "the path is not a regular file"
                         : "cannot open the file: " + core::systemReason(err);
      return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      why = "the path is not a regular file";
      return -1;
    }
    return fd;
  }
  why = "the file keeps disappearing while it is opened";
  return -1;
}

// True when fd is still the file at path: a writer that held the lock before may have removed
// the file it had just created.
bool stillAtPath(int fd, const std::string& path, struct stat& st) {
  struct stat there {};
  return ::fstat(fd, &st) == 0 && st.st_nlink > 0 && ::stat(path.c_str(), &there) == 0 &&
         there.st_dev == st.st_dev && there.st_ino == st.st_ino;
}

// Appends line under the file's lock, with the header lines first when the file is empty. A
// failed write is cut off again, and a file this call created that is still empty is removed,
// so the next call starts it afresh.
bool appendUnderLock(const std::string& path, const std::string& header, const std::string& line,
                     std::string& why) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool created = false;
    const int fd = openForAppend(path, created, why);
    if (fd < 0) return false;
    if (!lockFile(fd, why)) {
      ::close(fd);
      return false;
    }
    struct stat st {};
    if (!stillAtPath(fd, path, st)) {
      ::close(fd);
      continue;
    }
    const bool empty = st.st_size == 0;
    bool ok = writeAll(fd, empty ? header + line : line, why);
    if (!ok) {
      struct stat now {};
      if (::fstat(fd, &now) == 0 && now.st_size > st.st_size) {
        [[maybe_unused]] const int rc = ::ftruncate(fd, st.st_size);
      }
      if (empty && created) ::unlink(path.c_str());
    }
    // close() is not retried on EINTR: the descriptor is released either way on Linux. It also
    // releases the lock.
    if (::close(fd) != 0 && ok) {
      why = "closing failed: " + core::systemReason(errno);
      ok = false;
    }
    return ok;
  }
  why = "the file keeps being replaced while it is opened";
  return false;
}

}  // namespace

bool AppendResultLine(const std::string& path, const std::string& header, const std::string& line,
                      std::string* reason) {
  std::string why = "no file name";
  const bool ok = !path.empty() && appendUnderLock(path, header, line, why);
  if (!ok && reason) *reason = why;
  return ok;
}

}  // namespace pm::results
