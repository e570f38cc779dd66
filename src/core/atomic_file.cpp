// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace pm::core {
namespace {

// Replaces a file by writing a temporary beside it and renaming that over the target. The calls
// run open, then write as often as needed, then commit; fd_ is non-negative only while the
// temporary is open, and tmp_ is non-empty while there is a file to remove. A failed write or
// flush ends in fail, which records the reason and cancels, so later calls to write or commit
// return false until open succeeds again. temporaryWriter takes the names that open builds apart
// again.
std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

constexpr std::string_view kTmpMark = ".tmp";

}  // namespace

std::string systemReason(int err) {
  return std::error_code(err, std::generic_category()).message();
}

std::string reasonSentence(std::string_view why) {
  std::string s(why);
  if (s.empty()) return s;
  if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  if (s.back() != '.') s.push_back('.');
  return s;
}

AtomicFile::~AtomicFile() { cancel(); }

bool AtomicFile::fail(const char* step, int err) {
  error_ = err;
  reason_ = std::string(step) + " failed: " + systemReason(err);
  // Comes after the error is recorded and leaves that record alone, so reason() and error() still
  // answer once the temporary is gone.
  cancel();
  return false;
}

bool AtomicFile::open(const std::string& target) {
  written_ = writtenOut_ = 0;
  cancel();
  target_ = target;
  reason_.clear();
  error_ = 0;
  // Shared by all AtomicFile objects, so two of them in one process get different names; the
  // process id separates processes.
  static std::atomic<unsigned> serial{0};
  const std::string stem = target + std::string(kTmpMark) + std::to_string(::getpid()) + "-";
  int err = 0;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    tmp_ = stem + std::to_string(serial++);
    do {
      fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    err = errno;
    // Only a name already taken is worth another try with the next serial; any other error would
    // come back.
    if (fd_ < 0 && err != EEXIST) break;
  }
  if (fd_ < 0) {
    tmp_.clear();
    error_ = err;
    reason_ = "cannot create a file in " + folderOf(target) + ": " + systemReason(err);
    return false;
  }
  struct stat old {};
  // The rename puts the new file in the old one's place, so the old permission bits have to be
  // copied over first.
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
  return true;
}

bool AtomicFile::write(const char* data, size_t n) {
  if (fd_ < 0) return false;
  while (n > 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail("writing", errno);
    }
    // No progress without an error would repeat this loop forever, so it is reported as a full
    // disk.
    if (w == 0) return fail("writing", ENOSPC);
    data += w;
    n -= static_cast<size_t>(w);
    written_ += static_cast<uint64_t>(w);
  }
  startWriteOut();
  return true;
}

// A large file goes to disk while it is still being written: every few megabytes the bytes
// written since are handed to the disk (without waiting), so commit's flush finds little left.
// Only a hint: where the system cannot, commit's fsync does it all, and reports any failure.
void AtomicFile::startWriteOut() {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  constexpr uint64_t kWriteOutBytes = uint64_t{8} << 20;
  // With writes of 5 MiB the first hands over nothing and the second hands over all 10 MiB at
  // once.
  if (written_ - writtenOut_ < kWriteOutBytes) return;
  ::sync_file_range(fd_, static_cast<off_t>(writtenOut_),
                    static_cast<off_t>(written_ - writtenOut_), SYNC_FILE_RANGE_WRITE);
  writtenOut_ = written_;
#endif
}

bool AtomicFile::commit() {
  if (fd_ < 0) return false;
  // Has to precede the rename, or a crash could leave the target's name on a file whose data never
  // reached the disk.
  if (::fsync(fd_) != 0) return fail("flushing", errno);
  const int fd = fd_;
  // Given up before the close, so that no later cancel closes the same descriptor number twice.
  fd_ = -1;
  if (::close(fd) != 0) {
    // Saved first because the unlink may change errno.
    const int err = errno;
    ::unlink(tmp_.c_str());
    tmp_.clear();
    error_ = err;
    reason_ = "closing failed: " + systemReason(err);
    return false;
  }
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp_.c_str());
    tmp_.clear();
    error_ = err;
    reason_ = "renaming failed: " + systemReason(err);
    return false;
  }
  // The temporary's name is gone after the rename; clearing it leaves the destructor's cancel
  // nothing to unlink.
  tmp_.clear();
  // The rename itself made durable; a failure here no longer endangers either file.
  const int dir = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void AtomicFile::cancel() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tmp_.empty()) {
    ::unlink(tmp_.c_str());
    tmp_.clear();
  }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& reason) {
  AtomicFile f;
  if (f.open(path) && f.write(bytes) && f.commit()) return true;
  reason = f.reason();
  return false;
}

std::optional<pid_t> temporaryWriter(std::string_view name) {
  // "<target>.tmp<pid>-<n>" with a target of at least one character.
  const size_t dash = name.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == name.size()) return std::nullopt;
  for (size_t i = dash + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
  // Takes the last mark before the dash, so "a.tmp.tmp12-3" is the temporary of "a.tmp" and gives
  // 12.
  const size_t mark = name.rfind(kTmpMark, dash);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  const size_t from = mark + kTmpMark.size();
  const std::string_view digits = name.substr(from, dash - from);
  if (digits.empty()) return std::nullopt;
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // from_chars accepts a minus sign and stops at the first non-digit, so "a.tmp-5-0" fails on the
  // sign and "a.tmp12x-0" on the end; a number too large for pid_t sets ec.
  if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace pm::core
