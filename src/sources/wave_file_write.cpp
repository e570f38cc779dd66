// Wave file writer and the appended sample table. Rows are formatted into large buffers, by
// several threads for long tables, and written in order; every write is checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "core/number_text.h"
#include "core/text_codec.h"
#include "sources/run_parts.h"
#include "sources/wave_file.h"

namespace pm::sources {
namespace {

constexpr size_t kFlushBytes = size_t{64} << 10;
constexpr size_t kRowBytes = 5 * (core::kMaxNumberTextLength + 1) + 2;  // one row at most
constexpr std::string_view kCrLf = "\r\n";

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::write(fd, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Output buffer of the header lines: text goes to the buffer, a full buffer goes to the file.
// The first failing write is remembered and stops all further writing.
class FileOut {
 public:
  explicit FileOut(int fd) : fd_(fd), buf_(new char[kFlushBytes]), p_(buf_.get()) {}

  void text(std::string_view s) {
    while (!s.empty()) {
      const size_t room = kFlushBytes - static_cast<size_t>(p_ - buf_.get());
      const size_t n = std::min(room, s.size());
      std::memcpy(p_, s.data(), n);
      p_ += n;
      s.remove_prefix(n);
      if (p_ - buf_.get() >= static_cast<ptrdiff_t>(kFlushBytes)) flush();
    }
  }
  bool flush() {
    if (ok_ && !writeAll(fd_, buf_.get(), static_cast<size_t>(p_ - buf_.get()))) ok_ = false;
    p_ = buf_.get();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  int fd_;
  std::unique_ptr<char[]> buf_;
  char* p_;
  bool ok_ = true;
};

// A text field of the file: Shift_JIS, without the line-end characters it cannot hold.
std::string fileText(const std::string& s) {
  std::string t;
  for (char c : s)
    if (c != '\r' && c != '\n') t.push_back(c);
  return core::toShiftJis(t);
}

std::string printNum(float v) { return core::printText(v); }
std::string printNum(int64_t v) { return core::printText(v); }

void headerLine(FileOut& out, std::string_view key, const std::string& value) {
  out.text(key);
  out.text(value);
  out.text(kCrLf);
}

// Trigger position as a sample index: the middle of the 10-division record, shifted by the delay.
int32_t triggerAddress(const core::WaveSetup& s) {
  const float divs = s.Delay / s.TimePerDiv + 5.0f;
  return core::toInt32(static_cast<double>(divs) * s.Points / 10.0).value_or(0);
}

// A name for the new file beside the target, not used by any other file.
int createTemporary(const std::string& path, std::string& tmp) {
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Writes rows 0 .. count - 1, formatted by row(out, i) (at most kRowBytes each), after what out
// holds. Segments of rows are formatted on several threads and written in order.
template <class RowFormat>
bool writeRows(int fd, FileOut& out, int32_t count, const RowFormat& row) {
  if (!out.flush()) return false;
  constexpr int32_t kSegmentRows = 32768;
  const int threads =
      std::min(jobThreads(), static_cast<int>((count + kSegmentRows - 1) / kSegmentRows));
  if (threads <= 0) return true;
  std::vector<std::unique_ptr<char[]>> segment(static_cast<size_t>(threads));
  std::vector<size_t> length(static_cast<size_t>(threads));
  for (auto& seg : segment) seg.reset(new char[kSegmentRows * kRowBytes]);
  for (int32_t base = 0; base < count; base += threads * kSegmentRows) {
    const int parts =
        std::min(threads, static_cast<int>((count - base + kSegmentRows - 1) / kSegmentRows));
    auto format = [&](int t) {
      const int32_t from = base + t * kSegmentRows;
      const int32_t to = std::min(count, from + kSegmentRows);
      char* p = segment[t].get();
      for (int32_t i = from; i < to; ++i) p = row(p, i);
      length[t] = static_cast<size_t>(p - segment[t].get());
    };
    runParts(parts, format);
    for (int t = 0; t < parts; ++t)
      if (!writeAll(fd, segment[t].get(), length[t])) return false;
  }
  return true;
}

}  // namespace

static int writeWaveFile(const std::string& path, const core::WaveSetup& setup,
                         const float* const ch[4]) {
  const int32_t points = setup.Points;
  if (points < 0 || points > core::kSampleSlots) return -1;
  const bool twoChannels = setup.ChannelCount == 2;
  const int columns = twoChannels ? 2 : 4;
  for (int c = 0; c < columns; ++c)
    if (points > 0 && !ch[c]) return -1;
  const int perChannel = std::clamp<int>(setup.ChannelCount, 0, 5);

  std::string tmp;
  const int fd = createTemporary(path, tmp);
  if (fd < 0) return -1;
  bool ok = true;
  try {
    FileOut out(fd);
    headerLine(out, "ModelName,", fileText(setup.ModelName));
    headerLine(out, "FileVersion,", fileText(setup.FileVersion));
    headerLine(out, "Acquisition Time, ", fileText(setup.AcqTime));
    headerLine(out, "Time/div(second),", printNum(setup.TimePerDiv));
    headerLine(out, "Delay (second),", printNum(setup.Delay));
    headerLine(out, "Delta (second),", printNum(setup.Delta));
    headerLine(out, "Acquisition Mode,", fileText(setup.AcqMode));
    headerLine(out, "Trigger Address,", printNum(int64_t{triggerAddress(setup)}));
    auto block = [&](const char* name, auto value) {
      for (int n = 1; n <= perChannel; ++n)
        headerLine(out, "CH" + std::to_string(n) + name, value(n - 1));
    };
    block(" Display,", [&](int c) { return fileText(setup.ChDisplay[c]); });
    block(" Volt/div,", [&](int c) { return printNum(setup.VoltPerDiv[c]); });
    block(" Offset,", [&](int c) { return printNum(setup.ChOffset[c]); });
    block(" Coupling,", [&](int c) { return fileText(setup.Coupling[c]); });
    block(" Bandwidth,", [&](int c) { return fileText(setup.Bandwidth[c]); });
    headerLine(out, "Points ,", printNum(int64_t{points}));
    out.text(twoChannels ? "Ch1 V,Ch2 V\r\n" : "Ch1 V,Ch2 V,Ch3 V,Ch4 V\r\n");

    ok = writeRows(fd, out, points, [&](char* p, int32_t i) {
      p = core::writePrintText(p, ch[0][i]);
      for (int c = 1; c < columns; ++c) {
        *p++ = ',';
        p = core::writePrintText(p, ch[c][i]);
      }
      *p++ = '\r';
      *p++ = '\n';
      return p;
    });
  } catch (const std::exception&) {
    ok = false;
  }
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return -1;
  }
  return 0;
}

int WriteWaveFile(const std::string& path, const core::WaveSetup& setup,
                  const float* const ch[4]) {
  const int r = writeWaveFile(path, setup, ch);
  core::logFileWrite("the wave file", path, r == 0);
  return r;
}

static int appendWaveCsv(const std::string& path, const float* const ch[4], int32_t count,
                         const std::array<bool, 4>& dispOff) {
  if (count > core::kSampleSlots) return -1;
  count = std::max(count, 0);
  for (int c = 0; c < 4; ++c)
    if (!dispOff[c] && count > 0 && !ch[c]) return -1;

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  // The length the file had, so that a table that fails part way is cut off again and the
  // tables before it stay as the last complete ones.
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  bool ok = true;
  try {
    FileOut out(fd);
    out.text(core::toShiftJis("//波形のcsv形式ファイル"));
    out.text(kCrLf);
    std::string heading = "Address";
    for (int c = 0; c < 4; ++c) {
      heading += ',';
      if (!dispOff[c]) heading += "Ch" + std::to_string(c + 1) + "(V)";
    }
    out.text(heading);
    out.text(kCrLf);
    ok = writeRows(fd, out, count, [&](char* p, int32_t i) {
      p = core::writeGeneralText(p, int64_t{i});
      for (int c = 0; c < 3; ++c) {
        *p++ = ',';
        if (!dispOff[c]) p = core::writeGeneralText(p, ch[c][i]);
      }
      if (!dispOff[3]) {
        *p++ = ',';
        p = core::writeGeneralText(p, ch[3][i]);
      }
      *p++ = '\r';
      *p++ = '\n';
      return p;
    });
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok && sized) {
    [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
  }
  if (::close(fd) != 0) ok = false;
  return ok ? 0 : -1;
}

int AppendWaveCsv(const std::string& path, const float* const ch[4], int32_t count,
                  const std::array<bool, 4>& dispOff) {
  const int r = appendWaveCsv(path, ch, count, dispOff);
  core::logFileWrite("a sample table to", path, r == 0);
  return r;
}

}  // namespace pm::sources
