#include "results/test_results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/log.h"
#include "core/number_text.h"
#include "core/text_codec.h"
#include "results/result_display.h"

namespace pm::results {
namespace {

constexpr std::string_view kHeader2Block = ",Min/Mean(%),Max/Mean(%),Means),σ(s),No. of Pulse";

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

// Creates the file (only if nothing is there) and writes both header lines. A file created
// here whose header did not get written whole is removed again.
bool createWithHeader(const std::string& path, const core::Settings& s) {
  const int fd = openRetrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return false;
  const std::string header = core::toShiftJis(testResultsHeader1(s)) + "\r\n" +
                             core::toShiftJis(testResultsHeader2()) + "\r\n";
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

std::string testResultsHeader1(const core::Settings& s) {
  std::string out = "Sample Name";
  for (int ch = 0; ch < core::kChannels; ++ch) {
    out += ",Ch" + core::generalText(static_cast<int64_t>(ch + 1)) + ",";
    out += s.ch[ch].InputSignal;
    out += ch < 3 ? ",,,," : ",,,";
  }
  return out;
}

std::string testResultsHeader2() {
  std::string out;
  for (int ch = 0; ch < core::kChannels; ++ch) {
    if (ch > 0) out += ",";
    out += kHeader2Block;
  }
  return out;
}

std::string testResultsLine(const core::Model& m, const core::Settings& s) {
  std::string out = s.SampleNo + s.SampleIndex;
  static const core::ChannelResult kNotMeasured{};
  for (int ch = 0; ch < core::kChannels; ++ch) {
    // The row the result grid shows for the channel's type; zeros for a channel that is not
    // shown or has no statistics (a gate).
    const int kind = core::resultKind(s.type(ch));
    const core::ChannelResult& r =
        kind >= 0 && channelShown(m, s, ch) ? m.ChResult[ch][kind] : kNotMeasured;
    out += ",";
    out += core::generalText(r.MinValue);
    out += ",";
    out += core::generalText(r.MaxValue);
    out += ",";
    out += core::generalText(r.MeanValue);
    out += ",";
    out += core::generalText(r.SigmaValue);
    out += ",";
    out += core::generalText(static_cast<int64_t>(r.TotalCount));
    out += ",";
  }
  return out;
}

static SaveOutcome saveTestResults(const std::string& path, const core::Model& m,
                                   const core::Settings& s) {
  const auto failed = [](int error) { return SaveOutcome{false, kTestResultsFailed, error}; };
  if (path.empty()) return failed(ENOENT);
  std::error_code ec;
  // symlink_status: a dangling link is "something there" and is not replaced.
  const bool present = std::filesystem::symlink_status(path, ec).type() !=
                       std::filesystem::file_type::not_found;
  if (ec && present) return failed(ec.value());  // the folder cannot be examined
  if (!present && !createWithHeader(path, s)) return failed(errno);
  if (!appendLine(path, core::toShiftJis(testResultsLine(m, s)) + "\r\n")) return failed(errno);
  return {true, "Saved Test Results to the " + path + "."};
}

SaveOutcome SaveTestResults(const std::string& path, const core::Model& m,
                            const core::Settings& s) {
  SaveOutcome r = saveTestResults(path, m, s);
  core::logFileWrite("a test-results line to", path, r.ok);
  return r;
}

}  // namespace pm::results

