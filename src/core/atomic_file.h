// SPDX-License-Identifier: GPL-3.0-or-later
// Files replaced whole or not at all: the new contents go to a temporary file beside the target,
// created exclusively, and are renamed over the target only when every byte is on disk. A
// failure at any step removes the temporary and leaves the target as it was; the reason names
// the step and the system's reason ("writing failed: No space left on device").
//
// Temporary names are "<target>.tmp<pid>-<n>", so that a temporary left behind by a killed
// writer can be told apart and removed once its process no longer runs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pm::core {

// The system's text for an errno value, e.g. "Permission denied".
std::string systemReason(int err);

// A reason as a sentence to follow a message: "writing failed: No space left on device" gives
// "Writing failed: No space left on device."
std::string reasonSentence(std::string_view why);

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // a file not committed is removed
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary beside target (O_EXCL: nothing already there is followed or written
  // through). A replaced regular file keeps its permissions; a new one gets 0666 less the umask.
  bool open(const std::string& target);
  // Writes every byte, continuing after short writes; false when the system takes no more.
  bool write(const char* data, size_t n);
  bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
  // Flushes the file to disk, closes it, renames it over the target and flushes the folder.
  bool commit();
  // Removes the temporary; the target stays as it was.
  void cancel();

  bool isOpen() const { return fd_ >= 0; }
  const std::string& temporaryPath() const { return tmp_; }
  // Why the last step failed, and its errno (0 when the reason is not the system's).
  const std::string& reason() const { return reason_; }
  int error() const { return error_; }

 private:
  bool fail(const char* step, int err);
  void startWriteOut();

  int fd_ = -1;
  std::string target_;
  std::string tmp_;
  std::string reason_;
  int error_ = 0;
  uint64_t written_ = 0;     // bytes written so far
  uint64_t writtenOut_ = 0;  // of them, handed to the disk before commit
};

// Replaces the file at path with bytes as above; on failure reason says why.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& reason);

// The process id in a temporary's file name ("Resume340.txt.tmp4711-0" gives 4711), or nothing
// when the name is not one of ours.
std::optional<pid_t> temporaryWriter(std::string_view fileName);

}  // namespace pm::core
