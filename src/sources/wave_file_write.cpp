// SPDX-License-Identifier: GPL-3.0-or-later
// Wave file writer and the appended sample table. Rows are formatted into large buffers, by
// several threads for long tables, and written in order; every write is checked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_file.h"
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

// Where the bytes go: the temporary of a file being replaced, or a file opened for appending.
// The first failure stops all further writing and keeps its reason.
class Sink {
 public:
  explicit Sink(core::AtomicFile& f) : file_(&f) {}
  explicit Sink(int fd) : fd_(fd) {}

  bool put(const char* p, size_t n) {
    if (!reason_.empty()) return false;
    if (file_) {
      if (!file_->write(p, n)) reason_ = file_->reason();
      return reason_.empty();
    }
    while (n > 0) {
      const ssize_t r = ::write(fd_, p, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        reason_ = "writing failed: " + core::systemReason(r < 0 ? errno : ENOSPC);
        return false;
      }
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  const std::string& reason() const { return reason_; }

 private:
  core::AtomicFile* file_ = nullptr;
  int fd_ = -1;
  std::string reason_;
};

// Output buffer of the header lines: text goes to the buffer, a full buffer goes to the file.
// The first failing write is remembered and stops all further writing.
class FileOut {
 public:
  explicit FileOut(Sink& sink) : sink_(sink), buf_(new char[kFlushBytes]), p_(buf_.get()) {}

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
    if (ok_ && !sink_.put(buf_.get(), static_cast<size_t>(p_ - buf_.get()))) ok_ = false;
    p_ = buf_.get();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  Sink& sink_;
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

// Writes rows 0 .. count - 1, formatted by rows(out, from, to) (at most kRowBytes each), after
// what out holds. Rounds of segments of rows are formatted on several threads, and each round
// is written in order while the next one is formatted (two sets of segment buffers).
template <class RowFormat>
bool writeRows(Sink& sink, FileOut& out, int32_t count, const RowFormat& rows) {
  if (!out.flush()) return false;
  constexpr int32_t kSegmentRows = 32768;
  const int threads =
      std::min(jobThreads(), static_cast<int>((count + kSegmentRows - 1) / kSegmentRows));
  if (threads <= 0) return true;
  struct Round {
    std::vector<std::unique_ptr<char[]>> segment;
    std::vector<size_t> length;
    int parts = 0;  // segments of the round that hold rows
  };
  Round rounds[2];
  for (Round& r : rounds) {
    r.segment.resize(static_cast<size_t>(threads));
    r.length.assign(static_cast<size_t>(threads), 0);
  }
  bool ok = true;
  auto writeRound = [&](const Round& r) {
    for (int t = 0; t < r.parts && ok; ++t)
      if (!sink.put(r.segment[t].get(), r.length[t])) ok = false;
  };
  int current = 0;
  for (int32_t base = 0; base < count && ok; base += threads * kSegmentRows) {
    Round& fill = rounds[current];
    Round& previous = rounds[1 - current];
    fill.parts =
        std::min(threads, static_cast<int>((count - base + kSegmentRows - 1) / kSegmentRows));
    for (int t = 0; t < fill.parts; ++t)
      if (!fill.segment[t]) fill.segment[t].reset(new char[kSegmentRows * kRowBytes]);
    auto job = [&](int k) {
      if (k == 0) {  // the round before, written while this one is formatted
        writeRound(previous);
        previous.parts = 0;
        return;
      }
      const int t = k - 1;
      const int32_t from = base + t * kSegmentRows;
      const int32_t to = std::min(count, from + kSegmentRows);
      char* const p = rows(fill.segment[t].get(), from, to);
      fill.length[t] = static_cast<size_t>(p - fill.segment[t].get());
    };
    runParts(fill.parts + 1, job);
    current = 1 - current;
  }
  writeRound(rounds[1 - current]);
  return ok;
}

}  // namespace

static int writeWaveFile(const std::string& path, const core::WaveSetup& setup,
                         const float* const ch[4], std::string& reason) {
  const auto failed = [&](const std::string& why) {
    reason = why;
    return -1;
  };
  const int32_t points = setup.Points;
  if (points < 0 || points > core::kSampleSlots)
    return failed("the record length " + std::to_string(points) + " is out of range");
  const bool twoChannels = setup.ChannelCount == 2;
  const int columns = twoChannels ? 2 : 4;
  for (int c = 0; c < columns; ++c)
    if (points > 0 && !ch[c]) return failed("no samples for channel " + std::to_string(c + 1));
  const int perChannel = std::clamp<int>(setup.ChannelCount, 0, 5);

  core::AtomicFile file;
  if (!file.open(path)) return failed(file.reason());
  Sink sink(file);
  bool ok = true;
  try {
    FileOut out(sink);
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

    ok = writeRows(sink, out, points, [&](char* p, int32_t from, int32_t to) {
      return core::writePrintRows(p, ch, columns, from, to);
    });
  } catch (const std::exception& e) {
    return failed(std::string("out of memory: ") + e.what());
  }
  if (!ok) return failed(sink.reason());
  if (!file.commit()) return failed(file.reason());
  return 0;
}

int WriteWaveFile(const std::string& path, const core::WaveSetup& setup,
                  const float* const ch[4], std::string* reason) {
  std::string why;
  const int r = writeWaveFile(path, setup, ch, why);
  core::logFileWrite("the wave file", path, r == 0, why);
  if (r != 0 && reason) *reason = why;
  return r;
}

static int appendWaveCsv(const std::string& path, const float* const ch[4], int32_t count,
                         const std::array<bool, 4>& dispOff, std::string& reason) {
  const auto failed = [&](const std::string& why) {
    reason = why;
    return -1;
  };
  if (count > core::kSampleSlots)
    return failed("the record length " + std::to_string(count) + " is out of range");
  count = std::max(count, 0);
  for (int c = 0; c < 4; ++c)
    if (!dispOff[c] && count > 0 && !ch[c])
      return failed("no samples for channel " + std::to_string(c + 1));

  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed("cannot open the file: " + core::systemReason(errno));
  Sink sink(fd);
  // The length the file had, so that a table that fails part way is cut off again and the
  // tables before it stay as the last complete ones.
  struct stat before {};
  const bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  bool ok = true;
  std::string why;
  try {
    FileOut out(sink);
    out.text(core::toShiftJis("//波形のcsv形式ファイル"));
    out.text(kCrLf);
    std::string heading = "Address";
    for (int c = 0; c < 4; ++c) {
      heading += ',';
      if (!dispOff[c]) heading += "Ch" + std::to_string(c + 1) + "(V)";
    }
    out.text(heading);
    out.text(kCrLf);
    const auto sampleRow = [&](char* p, int32_t i) {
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
    };
    ok = writeRows(sink, out, count, [&](char* p, int32_t from, int32_t to) {
      for (int32_t i = from; i < to; ++i) p = sampleRow(p, i);
      return p;
    });
    if (!ok) why = sink.reason();
  } catch (const std::exception& e) {
    ok = false;
    why = std::string("out of memory: ") + e.what();
  }
  if (!ok && sized) {
    [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = "closing failed: " + core::systemReason(errno);
  }
  return ok ? 0 : failed(why);
}

int AppendWaveCsv(const std::string& path, const float* const ch[4], int32_t count,
                  const std::array<bool, 4>& dispOff, std::string* reason) {
  std::string why;
  const int r = appendWaveCsv(path, ch, count, dispOff, why);
  core::logFileWrite("a sample table to", path, r == 0, why);
  if (r != 0 && reason) *reason = why;
  return r;
}

}  // namespace pm::sources
