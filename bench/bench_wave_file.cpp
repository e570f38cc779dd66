// SPDX-License-Identifier: GPL-3.0-or-later
// Wave file speed on a full-size record: 5,000,000 rows of four channels (~235 MB as
// WriteWaveFile writes it). Each benchmark also measures its baseline in the same run — a plain
// block read of the same file from the page cache, a plain write of the same bytes, a memcpy of
// the formatted rows — and reports its speed as a ratio to it (vs_baseline).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/model.h"
#include "core/number_text.h"
#include "sources/wave_file.h"
#include "sources/wave_row.h"
#include "sources/wave_trans_file.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kRows = 5'000'000;

struct Fixture {
  std::filesystem::path dir;
  std::string file;  // the wave file, written once
  pm::core::WaveSetup setup;
  std::vector<float> ch[4];
  const float* in[4];
  size_t bytes = 0;

  Fixture() {
    dir = std::filesystem::temp_directory_path() / ("pm_bench_wave_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    file = (dir / "record.csv").string();
    setup.ModelName = "DS-5354";
    setup.ChannelCount = 4;
    setup.FileVersion = "1";
    setup.AcqTime = "2024/05/06 07:08:09";
    setup.TimePerDiv = 1e-3f;
    setup.Delta = 2e-9f;
    setup.AcqMode = "SINGLE";
    setup.Points = kRows;
    for (int c = 0; c < 4; ++c) {
      setup.ChDisplay[c] = "ON";
      setup.VoltPerDiv[c] = 2;
    }
    std::mt19937 rng(5354);
    std::uniform_real_distribution<float> volts(-5, 5);
    for (int c = 0; c < 4; ++c) {
      ch[c].resize(kRows);
      for (float& v : ch[c]) v = volts(rng);
      in[c] = ch[c].data();
    }
    if (pm::sources::WriteWaveFile(file, setup, in) != 0) std::abort();
    bytes = std::filesystem::file_size(file);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Best of a few plain block reads of the file (8 MB blocks).
double plainReadSeconds(const std::string& path) {
  std::vector<char> buf(size_t{8} << 20);
  double best = 1e9;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
    ::close(fd);
    best = std::min(best, seconds(t0, Clock::now()));
  }
  return best;
}

// Best of a few plain writes of the same number of bytes (4 MB blocks) plus the rename; with
// `durable`, flushed to disk before the rename as WriteWaveFile's replacement is (fsync).
double plainWriteSeconds(const std::filesystem::path& dir, size_t bytes, bool durable) {
  std::vector<char> buf(size_t{4} << 20, ' ');
  const std::string tmp = (dir / "plain.tmp").string();
  const std::string dst = (dir / "plain.csv").string();
  double best = 1e9;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = Clock::now();
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (size_t left = bytes; left > 0;) {
      const size_t n = std::min(left, buf.size());
      if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) std::abort();
      left -= n;
    }
    if (durable && ::fsync(fd) != 0) std::abort();
    ::close(fd);
    std::rename(tmp.c_str(), dst.c_str());
    best = std::min(best, seconds(t0, Clock::now()));
  }
  std::filesystem::remove(dst);
  return best;
}

// Counters from the seconds the iterations took (timed around each call).
void report(benchmark::State& state, size_t bytes, double seconds, double baselineSeconds) {
  const double perCall = seconds / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  const double mb = static_cast<double>(bytes) / 1e6;
  state.counters["MBps"] = mb / perCall;
  state.counters["baseline_MBps"] = mb / baselineSeconds;
  state.counters["vs_baseline"] = baselineSeconds / perCall;  // speed as a share of the baseline
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_RSS_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Arg: reader threads (0 picks from the hardware).
void BM_ReadWaveFile(benchmark::State& state) {
  Fixture& f = fixture();
  const double baseline = plainReadSeconds(f.file);
  static std::vector<float> out[4];
  float* ptr[4];
  for (int c = 0; c < 4; ++c) {
    out[c].resize(pm::core::kSampleSlots);
    ptr[c] = out[c].data();
  }
  pm::sources::WaveReadOptions options;
  options.threads = static_cast<int>(state.range(0));
  double spent = 0;
  for (auto _ : state) {
    pm::core::WaveSetup s;
    std::string reason;
    const auto t0 = Clock::now();
    const int status = pm::sources::ReadWaveFile(f.file, s, ptr, nullptr, reason, options);
    spent += seconds(t0, Clock::now());
    if (status != 0 || s.Points != kRows) {
      state.SkipWithError(reason.c_str());
      break;
    }
    benchmark::DoNotOptimize(ptr[3][kRows - 1]);
  }
  report(state, f.bytes, spent, baseline);
}
BENCHMARK(BM_ReadWaveFile)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The work per byte on one core: the data rows of the file, already in memory, parsed by
// parsePlainRows into the tables (no read, no threads). Baseline: one memchr pass over the same
// bytes for its line ends (the least a row parser must do).
void BM_ParsePlainRows(benchmark::State& state) {
  Fixture& f = fixture();
  static std::string text;
  if (text.empty()) {
    const int fd = ::open(f.file.c_str(), O_RDONLY);
    text.resize(f.bytes);
    size_t got = 0;
    for (ssize_t r; got < text.size() && (r = ::read(fd, text.data() + got, text.size() - got)) > 0;)
      got += static_cast<size_t>(r);
    ::close(fd);
    text.erase(0, text.find("Ch1 V"));
    text.erase(0, text.find('\n') + 1);
  }
  static std::vector<float> out[4];
  float* ptr[4];
  for (int c = 0; c < 4; ++c) {
    out[c].resize(pm::core::kSampleSlots);
    ptr[c] = out[c].data();
  }
  double baseline = 1e9;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = Clock::now();
    size_t lines = 0;
    const char* const end = text.data() + text.size();
    for (const char* q = text.data();
         (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q))));
         ++q)
      ++lines;
    benchmark::DoNotOptimize(lines);
    baseline = std::min(baseline, seconds(t0, Clock::now()));
  }
  double spent = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const pm::sources::PlainRows r = pm::sources::parsePlainRows(
        text.data(), text.data() + text.size(), pm::core::kSampleSlots, ptr, nullptr, false);
    spent += seconds(t0, Clock::now());
    if (r.rows != kRows) {
      state.SkipWithError("not every row was plain");
      break;
    }
    benchmark::DoNotOptimize(ptr[3][kRows - 1]);
  }
  report(state, text.size(), spent, baseline);
  state.counters["ns_per_row"] =
      spent / static_cast<double>(std::max<int64_t>(state.iterations(), 1)) / kRows * 1e9;
}
BENCHMARK(BM_ParsePlainRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole file branch of WaveTrans on the shared model: read, take over, screen codes.
void BM_WaveTransFromFile(benchmark::State& state) {
  Fixture& f = fixture();
  const double baseline = plainReadSeconds(f.file);
  static pm::core::Model model;
  double spent = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const pm::sources::FileTransResult r = pm::sources::WaveTransFromFile(model, f.file);
    spent += seconds(t0, Clock::now());
    if (r.status != 0) {
      state.SkipWithError(r.statusText.c_str());
      break;
    }
  }
  report(state, f.bytes, spent, baseline);
}
BENCHMARK(BM_WaveTransFromFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: a plain write of the same bytes, flushed to disk like the file (vs_baseline); the
// ratio to a plain write left in the page cache is vs_plain_write_unflushed. The label names the
// row writer in force (PM_PRINT_ROWS=scalar, avx2 or avx512 forces one the processor has).
void BM_WriteWaveFile(benchmark::State& state) {
  Fixture& f = fixture();
  const double baseline = plainWriteSeconds(f.dir, f.bytes, true);
  const double unflushed = plainWriteSeconds(f.dir, f.bytes, false);
  const std::string path = (f.dir / "written.csv").string();
  double spent = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    const int status = pm::sources::WriteWaveFile(path, f.setup, f.in);
    spent += seconds(t0, Clock::now());
    if (status != 0) {
      state.SkipWithError("write failed");
      break;
    }
  }
  report(state, f.bytes, spent, baseline);
  state.SetLabel(pm::core::printRowWriterName(pm::core::printRowWriterInForce()));
  state.counters["vs_plain_write_unflushed"] =
      unflushed / (spent / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteWaveFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The formatting per byte on one core: the fixture's rows formatted in segments as
// WriteWaveFile formats them (no threads, no write), by each row writer (Arg: 0 one value at a
// time, 1 AVX-512 fields of 8 values, 2 AVX2 fields of 8 values, skipped where the processor
// has none). Baseline: a memcpy of the same bytes.
void BM_PrintRows(benchmark::State& state) {
  Fixture& f = fixture();
  const auto writer = static_cast<pm::core::PrintRowWriter>(state.range(0));
  if (!pm::core::printRowWriterWorks(writer)) {
    state.SkipWithError("this processor has no such row writer");
    return;
  }
  constexpr int32_t kSegment = 32768;  // one buffer, reused for every segment
  constexpr size_t kRowBytes = 4 * (pm::core::kMaxNumberTextLength + 1) + 2;
  std::vector<char> out(static_cast<size_t>(kSegment) * kRowBytes);
  std::vector<char> copy(out.size());
  size_t bytes = 0;
  double spent = 0;
  for (auto _ : state) {
    bytes = 0;
    const auto t0 = Clock::now();
    for (int32_t r = 0; r < kRows; r += kSegment) {
      const char* end = pm::core::writePrintRowsWith(writer, out.data(), f.in, 4, r,
                                                     std::min(kRows, r + kSegment));
      bytes += static_cast<size_t>(end - out.data());
      benchmark::DoNotOptimize(out.data());
    }
    spent += seconds(t0, Clock::now());
  }
  const size_t segmentBytes = bytes / ((kRows + kSegment - 1) / kSegment);
  double baseline = 1e9;
  for (int rep = 0; rep < 3; ++rep) {
    const auto t0 = Clock::now();
    for (size_t left = bytes; left > 0;) {
      const size_t n = std::min(left, segmentBytes);
      std::memcpy(copy.data(), out.data(), n);
      benchmark::DoNotOptimize(copy.data());
      left -= n;
    }
    baseline = std::min(baseline, seconds(t0, Clock::now()));
  }
  report(state, bytes, spent, baseline);
  state.counters["ns_per_value"] =
      spent / static_cast<double>(std::max<int64_t>(state.iterations(), 1)) / (4.0 * kRows) * 1e9;
}
BENCHMARK(BM_PrintRows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
