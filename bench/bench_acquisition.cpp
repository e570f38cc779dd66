// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument path against dso-sim over loopback, each figure with its ratio to a baseline
// measured in the same run:
// - transfer, decoding and smoothing of a 4-channel 5,000,000-point word record (WaveTrans for
//   the instrument, setup query included) against a plain loopback TCP transfer of the same
//   bytes, block by block on request, each channel's block from and into a table of its own
//   (target: at least 0.7 of its throughput with all cores, 0.5 on two); one block sent four
//   times, from the cache, is measured beside it;
// - a series of 100 acquisitions of 100,000 points end to end (new acquisition, transfer,
//   analysis, log and detail grids, test-results file) against 20 acquisitions per second,
//   with the resident memory after the first and after the last acquisition (target: flat);
// - a series of 5 acquisitions of 5,000,000 points, with the resident memory after the first
//   and after the fifth (target: within 10 % of the first).
// The simulators listen on <PM_TEST_NET>.91 .. .94 (127.0.0 without it), so that runs of two
// checkouts on one machine do not meet on the instrument's port.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/model.h"
#include "core/run_parts.h"
#include "core/settings.h"
#include "results/grid.h"
#include "results/grid_layout.h"
#include "shell/main_state.h"
#include "support/sim_process.h"
#include "link/acquisition.h"
#include "sources/dso_block.h"
#include "link/dso_commands.h"
#include "link/dso_link.h"
#include "link/dso_wave_trans.h"
#include "sources/dso_decode_smooth.h"

namespace {

using namespace pm;

constexpr int32_t kBigPoints = 5'000'000;
constexpr size_t kBigBlock = size_t{2} * kBigPoints;  // word format
constexpr int kSeries = 100;
constexpr int kLongSeries = 5;
constexpr size_t kBlockHeaderSize() { return sources::kBlockHeaderSize; }

// 127.0.0.<host>, or <PM_TEST_NET>.<host>.
std::string loopback(int host) {
  std::string net = "127.0.0";
  if (const char* env = std::getenv("PM_TEST_NET"); env && std::string(env).rfind("127.", 0) == 0)
    net = env;
  return net + "." + std::to_string(host);
}

double residentMiB() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

using bench::Sim;

// No window: the instrument commands' view does nothing.
struct QuietView : link::AcquisitionView {
  void status(const std::string&) override {}
  link::MessageAnswer message(const std::string&, link::MessageButtons,
                                 const std::string&) override {
    return link::MessageAnswer::Cancel;
  }
  std::function<void(int32_t)> onRepetition;
  void repetitionDone(int32_t n) override {
    if (onRepetition) onRepetition(n);
  }
};

// One main window's worth of state, connected to a simulator.
struct Window {
  QTemporaryDir dir;
  core::Model model;
  core::Settings settings;
  link::AcquisitionSettings acq;
  shell::MainState state;
  QuietView view;
  link::DsoLink link;
  results::GridBases bases;
  std::unique_ptr<results::Grid> result = results::makeResultGrid();
  std::unique_ptr<results::Grid> log = results::makeLogGrid();
  std::unique_ptr<results::Grid> detail = results::makeDetailGrid();
  link::DsoContext ctx{link, model, settings, acq, state, view};
  link::Acquisition run{ctx, {*result, *log, *detail, bases},
                           dir.filePath(QStringLiteral("ResultData.csv")).toStdString()};

  explicit Window(const char* address) {
    acq.IPAdressText = address;
    state.DataFolder = dir.path().toStdString();
    state.SmoothCount = 3;
    shell::SetDetailDataDefaults(state, settings);
    results::LayoutResultGrid(*result, bases, settings);
  }
};

// Baseline: a plain server thread that answers every request byte with a block of the same size
// as a channel of the word record, and a client that reads it whole. With four blocks, the four
// channels' bytes each come from and go to tables of their own, as in a transfer of the record
// (40 MB, more than the cache holds); with one, the same 10 MB go out four times and may come
// from the cache.
class PlainServer {
 public:
  explicit PlainServer(int blocks) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    address_ = loopback(91);
    ::inet_pton(AF_INET, address_.c_str(), &addr.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 1) != 0)
      return;
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string header = sources::BlockHeader(kBigBlock);
    blocks_.resize(static_cast<size_t>(blocks));
    for (std::vector<char>& block : blocks_) {
      block.assign(header.size() + kBigBlock + 1, 'x');
      std::memcpy(block.data(), header.data(), header.size());
      block.back() = '\n';
    }
    server_ = std::thread([this] {
      const int c = ::accept(listener_, nullptr, nullptr);
      char req;
      for (size_t k = 0; ::recv(c, &req, 1, 0) == 1; ++k) {
        const std::vector<char>& block = blocks_[k % blocks_.size()];
        for (size_t sent = 0; sent < block.size();) {
          const ssize_t n = ::send(c, block.data() + sent, block.size() - sent, 0);
          if (n <= 0) break;
          sent += static_cast<size_t>(n);
        }
      }
      ::close(c);
    });
    client_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ok_ = ::connect(client_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ins_.resize(blocks_.size());
    for (std::vector<char>& in : ins_) in.resize(blocks_[0].size());
  }
  ~PlainServer() {
    if (client_ >= 0) ::close(client_);
    if (server_.joinable()) server_.join();
    ::close(listener_);
  }
  bool ok() const { return ok_; }
  const std::string& address() const { return address_; }
  // The four blocks, each asked for and read whole.
  bool transfer() {
    for (int ch = 0; ch < 4; ++ch) {
      const char req = 'r';
      ::send(client_, &req, 1, 0);
      std::vector<char>& in = ins_[static_cast<size_t>(ch) % ins_.size()];
      for (size_t got = 0; got < in.size();) {
        const ssize_t n = ::recv(client_, in.data() + got, in.size() - got, 0);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
      }
    }
    return true;
  }

 private:
  int listener_ = -1;
  int client_ = -1;
  bool ok_ = false;
  std::string address_;
  std::vector<std::vector<char>> blocks_;
  std::vector<std::vector<char>> ins_;
  std::thread server_;
};

// Argument: the number of distinct blocks (4: the record's bytes; 1: one block four times).
void PlainLoopback(benchmark::State& state) {
  PlainServer plain(static_cast<int>(state.range(0)));
  if (!plain.ok()) {
    state.SkipWithError(("cannot listen on " + plain.address()).c_str());
    return;
  }
  for (auto _ : state) {
    if (!plain.transfer()) {
      state.SkipWithError("plain transfer broke off");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 4 * static_cast<int64_t>(kBigBlock));
}

// The simulator for the word record and the window that reads it, shared by the runs of the
// benchmarks that read it and ended in main.
std::unique_ptr<Sim> gBigSim;
std::unique_ptr<Window> gBigWindow;

Sim& bigRecordSim() {
  if (!gBigSim) {
    gBigSim = std::make_unique<Sim>();
    gBigSim->start(QString::fromStdString(loopback(92)),
                   {"--points", QString::number(kBigPoints), "--mode", "HIGH_RES"});
  }
  return *gBigSim;
}

// Baseline from the same server: a plain socket client sends the same request lines as a
// transfer of the four channels and reads each block whole, without decoding anything.
void PlainFromSim(benchmark::State& state) {
  bigRecordSim();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(5198);
  ::inet_pton(AF_INET, loopback(92).c_str(), &addr.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    state.SkipWithError("cannot connect to dso-sim");
    ::close(fd);
    return;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::vector<char> in(kBlockHeaderSize() + kBigBlock + 1);
  const auto sendLine = [&](const std::string& line) {
    const std::string l = line + "\n";
    return ::send(fd, l.data(), l.size(), 0) == static_cast<ssize_t>(l.size());
  };
  sendLine("DTBORD H/L");
  sendLine("DTFORM WORD");
  sendLine("DTPOINTS " + std::to_string(kBigPoints));
  sendLine("DTSTART 0");
  for (auto _ : state) {
    for (int ch = 1; ch <= 4; ++ch) {
      sendLine("WAVESRC CH" + std::to_string(ch));
      sendLine("DTWAVE?");
      for (size_t got = 0; got < in.size();) {
        const ssize_t n = ::recv(fd, in.data() + got, in.size() - got, 0);
        if (n <= 0) {
          state.SkipWithError("the block broke off");
          break;
        }
        got += static_cast<size_t>(n);
      }
    }
    benchmark::ClobberMemory();
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * 4 * static_cast<int64_t>(kBigBlock));
}

void transferDecodeSmooth(benchmark::State& state, link::DsoContext::DecodePlan plan) {
  // One simulator and one window for every run, as the program keeps its tables: after two
  // transfers both the channel and the staging tables are in memory.
  std::unique_ptr<Window>& w = gBigWindow;
  if (!w) {
    bigRecordSim();
    w = std::make_unique<Window>(loopback(92).c_str());
    for (int warm = 0; warm < 2; ++warm)
      if (!link::openLink(w->ctx, link::LinkUse::Acquisition) ||
          link::WaveTransFromDso(w->ctx) != 0) {
        state.SkipWithError(("no transfer from dso-sim: " + w->ctx.failure).c_str());
        return;
      }
  }
  w->ctx.decodePlan = plan;
  for (auto _ : state) {
    if (link::WaveTransFromDso(w->ctx) != 0) {
      state.SkipWithError(w->ctx.failure.c_str());
      break;
    }
  }
  w->ctx.decodePlan = link::DsoContext::DecodePlan::Auto;
  state.SetBytesProcessed(state.iterations() * 4 * static_cast<int64_t>(kBigBlock));
  state.counters["points"] = w->model.WavePoints;
}

// The setup query alone (the instrument's settings, a reply line per query), as every
// transfer starts with it.
void SetupQuery(benchmark::State& state) {
  bigRecordSim();
  Window w(loopback(92).c_str());
  if (!link::openLink(w.ctx, link::LinkUse::Acquisition)) {
    state.SkipWithError(("cannot connect to dso-sim: " + w.ctx.failure).c_str());
    return;
  }
  for (auto _ : state) {
    core::WaveSetup setup = w.model.setup;
    if (link::ReadDsoSetup(w.ctx, setup) != 0) {
      state.SkipWithError(w.ctx.failure.c_str());
      break;
    }
  }
}
BENCHMARK(SetupQuery)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The plan the transfer picks for the cores it may use.
void TransferDecodeSmooth(benchmark::State& state) {
  transferDecodeSmooth(state, link::DsoContext::DecodePlan::Auto);
}
// Each plan whatever the cores: 1 decodes while the next block arrives, 2 after the last one.
void TransferPlan(benchmark::State& state) {
  transferDecodeSmooth(state, state.range(0) == 1 ? link::DsoContext::DecodePlan::WhileArriving
                                                  : link::DsoContext::DecodePlan::AtEnd);
}

// Four word blocks of pseudo-random samples, a 5,000,000-point record per channel.
std::vector<std::vector<uint8_t>> wordBlocks() {
  std::vector<std::vector<uint8_t>> blocks(4, std::vector<uint8_t>(kBigBlock));
  uint32_t x = 12345;
  for (auto& block : blocks)
    for (auto& b : block) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  return blocks;
}

// Channel ch's block decoded and smoothed into its tables, as a transfer does.
void decodeChannel(const std::vector<std::vector<uint8_t>>& blocks, core::Model& m, int ch,
                   int32_t smooth, int threads) {
  const sources::ChannelScale scale{0.5f, 0.125f, false};
  sources::DecodeAndSmooth(blocks[ch], sources::WaveFormat::Word, 0, kBigPoints - 1, scale,
                           kBigPoints, smooth, threads, m.RawScratch(), m.VoltScratch(),
                           m.ChRaw(ch), m.ChWave(ch));
}

// The decoding and smoothing of the four channels' word blocks (three-sample smoothing, as
// the transfer benchmark) on `threads` threads into channel tables already in memory, as a
// transfer decodes them: the work it does besides receiving. Tables and blocks together are
// larger than the cache, as in a transfer.
void DecodeSmooth4(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::vector<std::vector<uint8_t>> blocks = wordBlocks();
  core::Model m;
  for (auto _ : state) {
    for (int ch = 0; ch < 4; ++ch)
      decodeChannel(blocks, m, ch, static_cast<int32_t>(state.range(1)), threads);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 4 * static_cast<int64_t>(kBigBlock));
}
// The four channels side by side on the pool, `threads` shared out among them, as a transfer
// decodes its blocks after the last one has arrived.
void DecodeSmooth4Side(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::vector<std::vector<uint8_t>> blocks = wordBlocks();
  core::Model m;
  const int each = std::max(1, threads / 4);
  for (auto _ : state) {
    core::runParts(4, [&](int ch) {
      decodeChannel(blocks, m, ch, 3, each);
    });
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 4 * static_cast<int64_t>(kBigBlock));
}
BENCHMARK(DecodeSmooth4Side)->Arg(2)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: threads, smoothing count.
BENCHMARK(DecodeSmooth4)
    ->Args({1, 3})
    ->Args({2, 3})
    ->Args({1, 1})
    ->Args({1, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The transfer and the plain loopback baselines taken in turn, one of each per iteration, so
// that other work on a shared machine weighs on all alike; the iteration time is the
// transfer's, and the counters hold the means and the ratios: `ratio` against the plain
// transfer of the record's four blocks, `ratio_one` against one block sent four times.
void TransferVsPlain(benchmark::State& state) {
  PlainServer plain(4);
  PlainServer plainOne(1);
  if (!plain.ok() || !plainOne.ok()) {
    state.SkipWithError(("cannot listen on " + plain.address()).c_str());
    return;
  }
  std::unique_ptr<Window>& w = gBigWindow;
  if (!w) {
    state.SkipWithError("TransferDecodeSmooth runs first");
    return;
  }
  double plainSeconds = 0, plainOneSeconds = 0, oursSeconds = 0;
  for (auto _ : state) {
    const auto tOne = std::chrono::steady_clock::now();
    if (!plainOne.transfer()) {
      state.SkipWithError("plain transfer broke off");
      break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (!plain.transfer()) {
      state.SkipWithError("plain transfer broke off");
      break;
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (link::WaveTransFromDso(w->ctx) != 0) {
      state.SkipWithError(w->ctx.failure.c_str());
      break;
    }
    const auto t2 = std::chrono::steady_clock::now();
    const double ours = std::chrono::duration<double>(t2 - t1).count();
    plainOneSeconds += std::chrono::duration<double>(t0 - tOne).count();
    plainSeconds += std::chrono::duration<double>(t1 - t0).count();
    oursSeconds += ours;
    state.SetIterationTime(ours);
  }
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["plain_ms"] = 1000.0 * plainSeconds / n;
  state.counters["plain_one_ms"] = 1000.0 * plainOneSeconds / n;
  state.counters["ours_ms"] = 1000.0 * oursSeconds / n;
  state.counters["ratio"] = oursSeconds > 0 ? plainSeconds / oursSeconds : 0;
  state.counters["ratio_one"] = oursSeconds > 0 ? plainOneSeconds / oursSeconds : 0;
  state.SetBytesProcessed(state.iterations() * 4 * static_cast<int64_t>(kBigBlock));
}

// A series of `repeats` acquisitions of `points` points each, one run of it per iteration.
void runSeries(benchmark::State& state, int host, int32_t points, int repeats) {
  Sim sim;
  if (!sim.start(QString::fromStdString(loopback(host)),
                 {"--points", QString::number(points), "--acquire-ms", "0"})) {
    state.SkipWithError("dso-sim did not start");
    return;
  }
  auto w = std::make_unique<Window>(loopback(host).c_str());
  w->acq.RepeatCheck = true;
  w->acq.TotalRepeats = std::to_string(repeats);
  double first = 0, last = 0;
  w->view.onRepetition = [&](int32_t n) {
    if (n == 1) first = residentMiB();
    last = residentMiB();
  };
  const double before = residentMiB();
  int64_t done = 0;
  for (auto _ : state) {
    w->run.WFStartCommand_Click();
    if (!w->run.lastRun().failure.empty()) {
      state.SkipWithError(w->run.lastRun().failure.c_str());
      break;
    }
    done += w->run.lastRun().analysed;
  }
  state.counters["acquisitions/s"] =
      benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["RSS_before_MiB"] = before;
  state.counters["RSS_first_MiB"] = first;
  state.counters["RSS_last_MiB"] = last;
}

void Series(benchmark::State& state) { runSeries(state, 93, 100'000, kSeries); }

// The resident memory of a series of long records: one set of sample tables between
// acquisitions, whatever the number of acquisitions.
void SeriesLong(benchmark::State& state) { runSeries(state, 94, kBigPoints, kLongSeries); }

BENCHMARK(Series)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(SeriesLong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(PlainLoopback)
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(PlainFromSim)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(TransferDecodeSmooth)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(TransferPlan)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(TransferVsPlain)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median of the repetitions stands for the benchmark
    // (the machine may be busy with other work now and then).
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Iteration) {
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
        for (const auto& [k, v] : r.counters) counters[r.benchmark_name() + ":" + k] = v;
        if (const auto it = r.counters.find("ratio"); it != r.counters.end())
          ratios.push_back(it->second);
        if (const auto it = r.counters.find("ratio_one"); it != r.counters.end())
          ratiosOne.push_back(it->second);
      } else if (r.aggregate_name == "median") {
        times[r.run_name.str()] = r.GetAdjustedRealTime();  // after the repetitions
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, double> counters;
  std::vector<double> ratios, ratiosOne;  // of every run of TransferVsPlain
};

}  // namespace

int main(int argc, char** argv) {
  static int qtArgc = 1;
  static char name[] = "bench_acquisition";
  static char* qtArgv[] = {name, nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  gBigWindow.reset();
  gBigSim.reset();

  // Run names carry their options ("PlainLoopback/min_time:1.000/real_time").
  const auto find = [](const auto& map, const std::string& run) {
    for (const auto& [k, v] : map)
      if (k == run || k.rfind(run + "/", 0) == 0) return v;
    return 0.0;
  };
  const double ours = find(reporter.times, "TransferDecodeSmooth");
  const double plain = find(reporter.times, "PlainLoopback/4");
  const double plainOne = find(reporter.times, "PlainLoopback/1");
  const double fromSim = find(reporter.times, "PlainFromSim");
  if (ours > 0 && plain > 0) {
    const double ratio = plain / ours;
    std::printf("Transfer + decode + smoothing of 4 x %d word samples from dso-sim: %.2f of the "
                "throughput of a plain loopback transfer of the same bytes (target at least "
                "0.7 with all cores, 0.5 on two)",
                kBigPoints, ratio);
    if (plainOne > 0)
      std::printf("; %.2f of one block sent four times from the cache", plainOne / ours);
    if (fromSim > 0)
      std::printf("; %.2f of a plain socket reading the same blocks from dso-sim", fromSim / ours);
    std::printf("\n");
  }
  {
    // The interleaved measure: the median of the repetitions' ratios when repeated.
    const auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    double plainMs = 0, plainOneMs = 0, oursMs = 0;
    for (const auto& [k, v] : reporter.counters) {
      if (k.rfind("TransferVsPlain", 0) != 0) continue;
      const std::string key = k.substr(k.rfind(':') + 1);
      if (key == "plain_ms") plainMs = v;
      if (key == "plain_one_ms") plainOneMs = v;
      if (key == "ours_ms") oursMs = v;
    }
    const std::vector<double>& ratios = reporter.ratios;
    if (!ratios.empty() && !reporter.ratiosOne.empty()) {
      std::printf("Taken in turn (%zu run%s, median): transfer + decode + smoothing %.2f of the "
                  "throughput of the plain loopback transfer of the same bytes, %.2f of one "
                  "block sent four times (last run: %.2f ms against %.2f ms and %.2f ms; target "
                  "at least 0.7 with all cores, 0.5 on two)\n",
                  ratios.size(), ratios.size() == 1 ? "" : "s", median(ratios),
                  median(reporter.ratiosOne), oursMs, plainMs, plainOneMs);
    }
  }
  double rate = -1, first = 0, last = 0, before = 0;
  double longFirst = 0, longLast = 0, longBefore = 0;
  for (const auto& [k, v] : reporter.counters) {
    if (k.rfind("SeriesLong", 0) == 0) {
      const std::string key = k.substr(k.rfind(':') + 1);
      if (key == "RSS_first_MiB") longFirst = v;
      if (key == "RSS_last_MiB") longLast = v;
      if (key == "RSS_before_MiB") longBefore = v;
      continue;
    }
    if (k.rfind("Series", 0) != 0) continue;
    const std::string key = k.substr(k.rfind(':') + 1);
    if (key == "acquisitions/s") rate = v;
    if (key == "RSS_first_MiB") first = v;
    if (key == "RSS_last_MiB") last = v;
    if (key == "RSS_before_MiB") before = v;
  }
  if (rate > 0)
    std::printf("Series of %d acquisitions of 100000 points: %.1f acquisitions/s, %.2f of the "
                "20/s target%s; RSS %.1f MiB before, %.1f MiB after the first, %.1f MiB after "
                "the last acquisition\n",
                kSeries, rate, rate / 20.0, rate >= 20.0 ? "" : "  ** under target **", before,
                first, last);
  if (longFirst > 0) {
    const double growth = longLast / longFirst - 1.0;
    std::printf("Series of %d acquisitions of %d points: RSS %.1f MiB before, %.1f MiB after the "
                "first, %.1f MiB after the last acquisition: %+.1f %% (target within 10 %%)%s\n",
                kLongSeries, kBigPoints, longBefore, longFirst, longLast, 100.0 * growth,
                growth <= 0.10 ? "" : "  ** over target **");
  }
  benchmark::Shutdown();
  return 0;
}
