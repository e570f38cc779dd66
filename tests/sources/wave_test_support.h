// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the wave file tests: a scratch folder and small sample tables.
#pragma once

#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "support/file_bytes.h"

namespace pm::sources::testing {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("pm_wave_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

using pm::testing::readBytes;

// Four channel tables of n samples, every sample set to a marker so that untouched samples show.
struct Tables {
  explicit Tables(size_t n, float marker = -777.0f) {
    for (auto& t : ch) t.assign(n, marker);
    for (int c = 0; c < 4; ++c) ptr[c] = ch[c].data();
  }
  float* const* out() { return ptr.data(); }
  const float* const* in() const { return ptr.data(); }
  std::array<std::vector<float>, 4> ch;
  std::array<float*, 4> ptr{};
};

}  // namespace pm::sources::testing
