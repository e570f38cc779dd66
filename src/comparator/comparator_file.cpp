// SPDX-License-Identifier: GPL-3.0-or-later
#include "comparator/comparator_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <optional>

#include "core/number_text.h"
#include "core/text_codec.h"
#include "sources/csv_line.h"

namespace pm::comparator {
namespace {

// A limit line is a few dozen characters; a longer one is not a comparator line (a wave file
// picked by mistake, say) and is refused before it grows without bound. Comment lines are
// skipped as they stream by and may be of any length.
constexpr size_t kMaxLineBytes = size_t{1} << 20;

std::optional<int32_t> readInt32(std::string_view field) {
  if (auto v = core::readStrict(field)) return core::toInt32(*v);
  return std::nullopt;
}

std::optional<float> readFloat32(std::string_view field) {
  auto v = core::readStrict(field);
  if (!v || !(std::fabs(*v) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(*v);
}

// Copies the limit fields (and nothing else) of every channel slot from one table to another.
void copyLimits(const ResultTable& from, ResultTable& to) {
  for (int ch = 0; ch < kComparatorChannels; ++ch) {
    const core::ChannelResult& a = from[ch][core::kAmplitude];
    const core::ChannelResult& d = from[ch][core::kDuty];
    core::ChannelResult& ta = to[ch][core::kAmplitude];
    core::ChannelResult& td = to[ch][core::kDuty];
    ta.CountLowerLimit = a.CountLowerLimit;
    ta.CountUpperLimit = a.CountUpperLimit;
    ta.LowerLimit = a.LowerLimit;
    ta.UpperLimit = a.UpperLimit;
    td.LowerLimit = d.LowerLimit;
    td.UpperLimit = d.UpperLimit;
  }
}

class LineFeed {
 public:
  explicit LineFeed(ResultTable& limits) : limits_(limits) {}

  // Feeds a block of the file; false at the first faulty line.
  bool feed(const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const char c = data[i];
      if (c == '\n' && afterCR_) {  // second half of a CR LF
        afterCR_ = false;
        continue;
      }
      afterCR_ = c == '\r';
      if (c == '\r' || c == '\n') {
        if (!endLine()) return false;
        continue;
      }
      if (atStart_) {
        atStart_ = false;
        comment_ = c == '%';
      }
      if (comment_) continue;
      if (line_.size() >= kMaxLineBytes) {
        faultyLine_ = lineNo_ + 1;
        return false;
      }
      line_.push_back(c);
    }
    return true;
  }

  // The last line when the file does not end with a line end.
  bool finish() { return atStart_ || endLine(); }

  int32_t faultyLine() const { return faultyLine_; }

 private:
  bool endLine() {
    ++lineNo_;
    const bool ok = comment_ || ApplyComparatorLine(core::fromShiftJis(line_), limits_);
    if (!ok) faultyLine_ = lineNo_;
    line_.clear();
    atStart_ = true;
    comment_ = false;
    return ok;
  }

  ResultTable& limits_;
  std::string line_;
  int32_t lineNo_ = 0;
  int32_t faultyLine_ = 0;
  bool atStart_ = true;
  bool comment_ = false;
  bool afterCR_ = false;
};

ComparatorResult failure(ComparatorStatus status, const std::string& path, int32_t line) {
  ComparatorResult r;
  r.status = status;
  r.message = status == ComparatorStatus::NoFile ? kNoFile : kIllegalCharacter;
  r.title = path;
  r.line = line;
  return r;
}

}  // namespace

bool ApplyComparatorLine(std::string_view line, ResultTable& table) {
  if (line.empty() || line.front() == '%') return true;
  const std::vector<std::string> f = sources::SplitCsvLine(line);

  std::optional<int16_t> number;
  if (auto v = core::readStrict(f[0])) number = core::toInt16(*v);
  if (!number) return false;

  std::optional<int32_t> counts[2];
  std::optional<float> values[4];
  bool anyLimit = false;
  for (size_t i = 1; i <= 6; ++i) {
    const std::string_view field = sources::CsvField(f, i);
    if (field.empty()) continue;
    anyLimit = true;
    if (i <= 2) {
      counts[i - 1] = readInt32(field);
      if (!counts[i - 1]) return false;
    } else {
      values[i - 3] = readFloat32(field);
      if (!values[i - 3]) return false;
    }
  }
  if (!anyLimit) return true;
  if (*number < 1 || *number > kComparatorChannels) return false;

  core::ChannelResult& amp = table[*number - 1][core::kAmplitude];
  core::ChannelResult& duty = table[*number - 1][core::kDuty];
  if (counts[0]) amp.CountLowerLimit = *counts[0];
  if (counts[1]) amp.CountUpperLimit = *counts[1];
  if (values[0]) amp.LowerLimit = *values[0];
  if (values[1]) amp.UpperLimit = *values[1];
  if (values[2]) duty.LowerLimit = *values[2];
  if (values[3]) duty.UpperLimit = *values[3];
  return true;
}

ComparatorResult ReadComparatorFile(const std::string& path, core::Model& model) {
  if (path.empty()) return failure(ComparatorStatus::NoFile, path, 0);
  int fd;
  do {
    // Non-blocking, so that a FIFO under the name cannot hold the window.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure(ComparatorStatus::NoFile, path, 0);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return failure(ComparatorStatus::NoFile, path, 0);
  }

  ResultTable limits = model.ChResult;
  LineFeed lines(limits);
  char buf[64 * 1024];
  bool ok = true;
  bool readError = false;
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      readError = true;
      break;
    }
    if (got == 0) break;
    if (!lines.feed(buf, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (readError) return failure(ComparatorStatus::NoFile, path, 0);
  if (ok) ok = lines.finish();
  if (!ok) return failure(ComparatorStatus::IllegalCharacter, path, lines.faultyLine());

  copyLimits(limits, model.ChResult);
  ComparatorResult r;
  r.title = path;
  return r;
}

}  // namespace pm::comparator
