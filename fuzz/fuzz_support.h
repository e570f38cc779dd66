// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the fuzz targets: a failed check that the fuzzer reports as a crash, an
// in-memory file with a path, field-wise comparison of the setup record and of result records,
// and a reader of small values from the front of the fuzzer's input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/model.h"

namespace pm::fuzz {

// A violated property: print what and where, then abort so that libFuzzer keeps the input.
[[noreturn]] inline void checkFailed(const char* what, const char* file, int line,
                                     const std::string& detail) {
  std::fprintf(stderr, "\n*** fuzz check failed: %s\n    at %s:%d\n", what, file, line);
  if (!detail.empty()) std::fprintf(stderr, "    %s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

#define PM_CHECK(cond) \
  do { \
    if (!(cond)) ::pm::fuzz::checkFailed(#cond, __FILE__, __LINE__, {}); \
  } while (0)
#define PM_CHECK_MSG(cond, detail) \
  do { \
    if (!(cond)) ::pm::fuzz::checkFailed(#cond, __FILE__, __LINE__, (detail)); \
  } while (0)

// The input as a file that the readers can open by name, held in memory (no disk traffic).
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("pm-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { ::close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the file's contents.
  void set(const uint8_t* data, size_t n) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < n) {
      const ssize_t w = ::pwrite(fd_, data + done, n - done, static_cast<off_t>(done));
      if (w <= 0) std::abort();
      done += static_cast<size_t>(w);
    }
  }
  void set(std::string_view s) { set(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

// Bitwise equality of floats, so that a NaN that stayed a NaN counts as unchanged.
inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
inline bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class T, size_t N>
bool sameArray(const std::array<T, N>& a, const std::array<T, N>& b) {
  for (size_t i = 0; i < N; ++i) {
    if constexpr (std::is_floating_point_v<T>) {
      if (!sameBits(a[i], b[i])) return false;
    } else if (!(a[i] == b[i])) {
      return false;
    }
  }
  return true;
}

// Every field of the setup record. The size check below stops the build when a field is added
// to WaveSetup, so that this comparison is brought up to date with it.
inline bool sameSetup(const core::WaveSetup& a, const core::WaveSetup& b) {
  static_assert(sizeof(core::WaveSetup) == 824, "WaveSetup changed: update sameSetup");
  return a.ModelName == b.ModelName && a.ChannelCount == b.ChannelCount &&
         a.FileVersion == b.FileVersion && a.AcqTime == b.AcqTime &&
         a.SamplingMode == b.SamplingMode && sameBits(a.TimePerDiv, b.TimePerDiv) &&
         sameBits(a.Delay, b.Delay) && sameBits(a.Delta, b.Delta) && a.Points == b.Points &&
         sameBits(a.TrigLevel, b.TrigLevel) && a.TrigSource == b.TrigSource &&
         a.AcqMode == b.AcqMode && sameArray(a.VoltPerDiv, b.VoltPerDiv) &&
         sameArray(a.ChOffset, b.ChOffset) && sameArray(a.ChInvert, b.ChInvert) &&
         sameArray(a.Coupling, b.Coupling) && sameArray(a.Bandwidth, b.Bandwidth) &&
         sameArray(a.ChDisplay, b.ChDisplay) && sameBits(a.CursorPos1, b.CursorPos1) &&
         sameBits(a.CursorPos2, b.CursorPos2) && a.RejectRangeSet == b.RejectRangeSet &&
         a.ViewStart == b.ViewStart && a.ViewEnd == b.ViewEnd &&
         sameBits(a.ViewTimeDiv, b.ViewTimeDiv) && a.ExpandedView == b.ExpandedView &&
         sameBits(a.ZoomTimePerDiv, b.ZoomTimePerDiv) && sameBits(a.ZoomDelay, b.ZoomDelay) &&
         a.ZoomStart == b.ZoomStart && a.ZoomEnd == b.ZoomEnd &&
         a.RejectStart == b.RejectStart && a.RejectEnd == b.RejectEnd &&
         a.SmoothCount == b.SmoothCount && a.SearchPoint == b.SearchPoint;
}

// A setup record in which every field holds a value no reader would pick by chance.
inline core::WaveSetup sentinelSetup() {
  core::WaveSetup s;
  s.ModelName = "sentinel model 3";  // a model text gives the channel count by its last digit
  s.ChannelCount = 3;
  s.FileVersion = "sentinel version";
  s.AcqTime = "sentinel time";
  s.SamplingMode = "sentinel mode";
  s.TimePerDiv = 1.25e-3f;
  s.Delay = -7.5e-4f;
  s.Delta = 3.125e-7f;
  s.Points = 40;
  s.TrigLevel = 0.375f;
  s.TrigSource = "sentinel source";
  s.AcqMode = "sentinel acq";
  for (size_t c = 0; c < s.VoltPerDiv.size(); ++c) s.VoltPerDiv[c] = 0.5f + static_cast<float>(c);
  for (size_t c = 0; c < s.ChOffset.size(); ++c) s.ChOffset[c] = -0.25f * static_cast<float>(c + 1);
  for (size_t c = 0; c < s.ChInvert.size(); ++c) s.ChInvert[c] = c % 2 == 0;
  for (size_t c = 0; c < s.Coupling.size(); ++c) {
    s.Coupling[c] = "cpl" + std::to_string(c);
    s.Bandwidth[c] = "bwl" + std::to_string(c);
    s.ChDisplay[c] = "disp" + std::to_string(c);
  }
  s.CursorPos1 = 2.5f;
  s.CursorPos2 = 7.5f;
  s.RejectRangeSet = true;
  s.ViewStart = 3;
  s.ViewEnd = 33;
  s.ViewTimeDiv = 1e-4f;
  s.ExpandedView = true;
  s.ZoomTimePerDiv = 2e-4f;
  s.ZoomDelay = 1e-5f;
  s.ZoomStart = 5;
  s.ZoomEnd = 25;
  s.RejectStart = 7;
  s.RejectEnd = 17;
  s.SmoothCount = 5;
  s.SearchPoint = 11;
  return s;
}

// Every field of one result record.
inline bool sameResult(const core::ChannelResult& a, const core::ChannelResult& b) {
  static_assert(sizeof(core::ChannelResult) == 112, "ChannelResult changed: update sameResult");
  return a.NoCycle == b.NoCycle && sameBits(a.MinValue, b.MinValue) &&
         sameBits(a.MaxValue, b.MaxValue) && sameBits(a.MeanValue, b.MeanValue) &&
         sameBits(a.SigmaValue, b.SigmaValue) && a.CycleCount == b.CycleCount &&
         a.TotalCount == b.TotalCount && a.CountUpperLimit == b.CountUpperLimit &&
         a.CountLowerLimit == b.CountLowerLimit && a.CountGo == b.CountGo &&
         sameBits(a.UpperLimit, b.UpperLimit) && sameBits(a.LowerLimit, b.LowerLimit) &&
         a.NgCount == b.NgCount && a.NgCompanion == b.NgCompanion &&
         a.SearchPos == b.SearchPos && a.SearchMark == b.SearchMark &&
         sameBits(a.SearchValue, b.SearchValue) && sameBits(a.TopLevel, b.TopLevel) &&
         sameBits(a.BaseLevel, b.BaseLevel) && sameBits(a.CenterLevel, b.CenterLevel) &&
         a.AnaStart == b.AnaStart && a.AnaEnd == b.AnaEnd && a.WinStart == b.WinStart &&
         a.WinEnd == b.WinEnd;
}

// Takes small values from the front of the input; what is left is the payload. Past the end
// every value reads as 0, so a short input still makes a complete case.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t n) : p_(data), end_(data + n) {}
  uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
  float f32() {
    const uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  size_t left() const { return static_cast<size_t>(end_ - p_); }
  const uint8_t* rest() const { return p_; }
  // The next n bytes (fewer at the end) as a view.
  std::string_view take(size_t n) {
    n = n < left() ? n : left();
    std::string_view s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace pm::fuzz
