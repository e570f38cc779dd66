#include "results/csv_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace pm::results {
namespace {

// One write() of the whole text; a short or failed write is a failure.
bool writeOnce(int fd, const std::string& bytes) {
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n >= 0 && static_cast<size_t>(n) < bytes.size()) errno = ENOSPC;  // the disk took part
  return n >= 0 && static_cast<size_t>(n) == bytes.size();
}

// Keeps errno of a failure across the clean-up calls after it.
class KeepErrno {
 public:
  KeepErrno() : saved_(errno) {}
  ~KeepErrno() { errno = saved_; }
  KeepErrno(const KeepErrno&) = delete;
  KeepErrno& operator=(const KeepErrno&) = delete;

 private:
  int saved_;
};

bool closeFd(int fd) {
  // close() is not retried on EINTR: the descriptor is released either way on Linux.
  return ::close(fd) == 0;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Creates the file (only if nothing is there) and writes the header lines. A file created
// here whose header did not get written whole is removed again.
bool createWithHeader(const std::string& path, const std::string& header) {
  const int fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return false;
  const bool wrote = writeOnce(fd, header);
  const bool closed = closeFd(fd);
  if (wrote && closed) return true;
  const KeepErrno keep;
  ::unlink(path.c_str());
  return false;
}

// Appends one line with a single write, to regular files only (O_NONBLOCK keeps a FIFO from
// blocking the open). On a short write the file is cut back to the length it had, so no
// partial line stays behind.
bool appendLine(const std::string& path, const std::string& bytes) {
  const int fd = openRetrying(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!sized) {
    closeFd(fd);
    errno = EINVAL;  // not a regular file
    return false;
  }
  const bool wrote = writeOnce(fd, bytes);
  if (!wrote) {
    const KeepErrno keep;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size > st.st_size) {
      [[maybe_unused]] const int rc = ::ftruncate(fd, st.st_size);
    }
  }
  const bool closed = closeFd(fd);
  return wrote && closed;
}

}  // namespace

bool AppendResultLine(const std::string& path, const std::string& header, const std::string& line) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  std::error_code ec;
  // symlink_status: a dangling link is "something there" and is not replaced.
  const bool present = std::filesystem::symlink_status(path, ec).type() !=
                       std::filesystem::file_type::not_found;
  if (ec && present) {  // the folder cannot be examined
    errno = ec.value();
    return false;
  }
  if (!present && !createWithHeader(path, header)) return false;
  return appendLine(path, line);
}

}  // namespace pm::results
