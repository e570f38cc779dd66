// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/dso_wave_trans.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <vector>
#include <utility>

#include "core/levels.h"
#include "core/number_text.h"
#include "sources/dso_decode.h"
#include "sources/dso_decode_smooth.h"
#include "sources/dso_reject.h"
#include "sources/dso_setup.h"

namespace pm::link {
using namespace pm::sources;  // the pure protocol half: replies, blocks, decoding
namespace {

// Channel 4's gate search runs on the model's own tables: the staged channel 4, the new setup
// and record length are put in place for the search and the loaded ones restored afterwards.
class GateTrial {
 public:
  GateTrial(core::Model& m, const core::WaveSetup& next)
      : m_(m), setup_(m.setup), points_(m.WavePoints), window_(m.window()) {
    m_.swapStagedChannel(3);
    m_.setup = next;
    m_.WavePoints = next.Points;
  }
  ~GateTrial() {
    m_.swapStagedChannel(3);
    m_.setup = std::move(setup_);
    m_.WavePoints = points_;
    m_.window() = window_;
  }
  GateTrial(const GateTrial&) = delete;
  GateTrial& operator=(const GateTrial&) = delete;

 private:
  core::Model& m_;
  core::WaveSetup setup_;
  int32_t points_;
  core::ChannelResult window_;
};

// The first gate pulse of the staged channel 4 as winStart .. winEnd; the whole record when
// the gate's swing is a third of a division or less.
void findGate(DsoContext& c, const core::WaveSetup& next, int32_t& winStart, int32_t& winEnd) {
  const int32_t n = next.Points;
  const float hysteresis = static_cast<float>(core::readLenient(c.settings.Histerisis));
  GateTrial trial(c.model, next);
  c.model.window().WinStart = 0;
  c.model.window().WinEnd = n - 1;
  const core::LevelPair g = core::FindGateLevels(c.model, 0, n - 1);
  if (g.upper - g.lower > next.VoltPerDiv[3] / 3.0f)
    core::FindGateWindow(c.model, g, hysteresis, 0, n - 1);
  winStart = c.model.window().WinStart;
  winEnd = c.model.window().WinEnd;
}

bool present(const core::WaveSetup& s, int ch) { return ch < 2 || s.ChannelCount != 2; }

}  // namespace

std::optional<bool> ReadDsoCursors(DsoContext& c, core::WaveSetup& setup) {
  std::string hcur, curm;
  if (!query(c, "HCUR?", kShortReplyMax, hcur) || !query(c, "CURM?", kShortReplyMax, curm))
    return std::nullopt;
  const Cursors cur = ParseCursors(hcur, curm);
  setup.CursorPos1 = cur.pos1;
  setup.CursorPos2 = cur.pos2;
  return cur.on;
}

int ReadDsoSetup(DsoContext& c, core::WaveSetup& setup) {
  if (!c.state.LinkOpen && !openLink(c, LinkUse::Setup)) return -1;

  // One query per round trip: the next query goes out once the reply before it has been read,
  // as an instrument may discard a reply not yet read when a new query arrives.
  SetupReplies r;
  const auto ask = [&](std::string_view command, size_t maxLen, std::string& reply) {
    return query(c, command, maxLen, reply);
  };
  bool ok = ask("DTINF?", kDtinfReplyMax, r.dtinf) && ask("TDIV?", kShortReplyMax, r.timePerDiv) &&
            ask("ACQ?", kShortReplyMax, r.acqMode) && ask("TSRC?", kShortReplyMax, r.trigSource) &&
            ask("TLVL?", kShortReplyMax, r.trigLevel) &&
            ask("TRDL?", kShortReplyMax, r.trigDelay) && ask("TRMD?", kShortReplyMax, r.trigMode);
  const int16_t channels = c.identity.channelCount;
  for (int n = 1; ok && n <= channels && n <= core::kChannels; ++n) {
    ChannelReplies& ch = r.ch[n - 1];
    ok = ask(channelQuery(n, kQueryVoltPerDiv), kShortReplyMax, ch.voltPerDiv) &&
         ask(channelQuery(n, kQueryOffset), kShortReplyMax, ch.offset) &&
         ask(channelQuery(n, kQueryTrace), kShortReplyMax, ch.trace) &&
         ask(channelQuery(n, kQueryCoupling), kShortReplyMax, ch.coupling) &&
         ask(channelQuery(n, kQueryBandwidth), kShortReplyMax, ch.bandwidth) &&
         ask(channelQuery(n, kQueryInvert), kShortReplyMax, ch.invert);
  }
  ok = ok && ask("HCUR?", kShortReplyMax, r.cursors) && ask("CURM?", kShortReplyMax, r.cursorMode);
  if (!ok) return -1;

  core::WaveSetup next = setup;
  next.ChannelCount = channels;
  const std::string error = FillWaveSetup(r, channels, next);
  if (!error.empty()) {
    commandFailed(c, std::string(kSetupFailed) + " " + error);
    return -1;
  }
  setup = std::move(next);
  return 0;
}

void ChannelWork::start(std::function<void()> work) {
  task_.start(1, [work = std::move(work)](int) { work(); });
}

namespace {

// Records from this length on are decoded and smoothed on helper threads.
constexpr int32_t kThreadedPoints = 262144;

// Helper threads for the decoding of one record.
int decodeThreads(int32_t n) {
  return n >= kThreadedPoints ? std::min(core::usableCores(), 16) : 1;
}

// A block that has arrived whole, with what its decoding needs.
struct ArrivedBlock {
  const BlockReader* block = nullptr;
  WaveFormat format = WaveFormat::Word;
  TransferRange range;
  ChannelScale scale;
};

// Format and request commands of one source, sent as one batch of lines.
bool requestSource(DsoContext& c, const core::WaveSetup& setup, int ch,
                   const TransferRange& range) {
  std::string& rate = c.settings.ch[ch].VRate;
  if (rate == "0" || rate == " " || rate.empty()) rate = "1.0";

  const WaveFormat format = formatForSamplingMode(setup.SamplingMode);
  std::vector<std::string> lines = formatCommands(format);
  for (std::string& command : requestCommands(range, sourceName(ch)))
    lines.push_back(std::move(command));
  std::vector<DsoQuery> batch;
  for (const std::string& line : lines) batch.push_back({line});
  return queryBatch(c, batch);
}

// The block of a source whose request has been sent, into c.blocks[slot]. False after a
// failure (the link is closed after any block fault).
bool receiveBlock(DsoContext& c, const core::WaveSetup& setup, int ch, const TransferRange& range,
                  int slot, ArrivedBlock& arrived) {
  const WaveFormat format = formatForSamplingMode(setup.SamplingMode);
  BlockReader& block = c.blocks[static_cast<size_t>(slot)];
  if (!c.link.ReadBinaryBlock(block, blockBytes(range, format))) return linkFailed(c);

  const ChannelScale scale{setup.VoltPerDiv[ch], setup.ChOffset[ch], setup.ChInvert[ch]};
  if (block.data().size() < blockBytes(range, format)) {
    // The block was complete but shorter than asked for: the link is reopened next time.
    commandFailed(c, DecodeWave(block.data(), format, range.start, range.end, scale,
                                sourceName(ch), nullptr, nullptr));
    c.link.close();
    c.state.LinkOpen = false;
    return false;
  }
  arrived = {&block, format, range, scale};
  return true;
}

// Format and request commands of one source, then its block into c.blocks[slot].
bool requestBlock(DsoContext& c, const core::WaveSetup& setup, int ch, const TransferRange& range,
                  int slot, ArrivedBlock& arrived) {
  return requestSource(c, setup, ch, range) && receiveBlock(c, setup, ch, range, slot, arrived);
}

// The blocks of the sources in order, each kept in a block of its own (slots first, first + 1,
// ...). The next request goes out only once the block before it is complete: an instrument
// whose block stops short of its header's length then times out, instead of the next block's
// bytes being taken for the rest of it.
struct KeptSource {
  int ch;
  TransferRange range;
};
bool receiveInTurn(DsoContext& c, const core::WaveSetup& setup, std::span<const KeptSource> list,
                   int first, std::array<std::optional<ArrivedBlock>, core::kChannels>& kept) {
  for (size_t k = 0; k < list.size(); ++k) {
    ArrivedBlock a;
    if (!requestBlock(c, setup, list[k].ch, list[k].range, first + static_cast<int>(k), a))
      return false;
    kept[static_cast<size_t>(list[k].ch)] = a;
  }
  return true;
}

// Decoding, 0 V outside the range and smoothing over 0 .. n - 1 into raw and volts.
void decode(const ArrivedBlock& a, int32_t n, int32_t smooth, core::Model& m, int16_t* raw,
            float* volts, int threads) {
  DecodeAndSmooth(a.block->data(), a.format, a.range.start, a.range.end, a.scale, n, smooth,
                  threads, m.RawScratch(), m.VoltScratch(), raw, volts);
}

bool decodeWhileArriving(const DsoContext& c) {
  switch (c.decodePlan) {
    case DsoContext::DecodePlan::WhileArriving:
      return true;
    case DsoContext::DecodePlan::AtEnd:
      return false;
    case DsoContext::DecodePlan::Auto:
      break;
  }
  // Measured on 2 and on 15 cores against dso-sim (bench_acquisition, TransferPlan): the end
  // was as fast or faster on both (15 cores: 11.5-11.8 ms against 12.0; 2 cores: 13.3 against
  // 15.6-16.7), since decoding beside the arriving blocks slows the receiving (both share the
  // memory bandwidth) and the released staging tables cost fresh pages on every transfer. Even
  // with staging tables kept resident (a second set of tables) it gained only about 0.5 ms.
  return false;
}

}  // namespace

bool FetchSourceWave(DsoContext& c, const core::WaveSetup& setup, int ch,
                     const TransferRange& range, int slot, ChannelWork& work, int16_t* raw,
                     float* volts) {
  ArrivedBlock arrived;
  if (!requestBlock(c, setup, ch, range, slot, arrived)) return false;
  // The previous channel's work uses the scratch tables until it has finished.
  work.finish();
  const int32_t n = transferPoints(setup.Points);
  const int32_t smooth = c.state.SmoothCount;
  core::Model& m = c.model;
  const auto job = [=, &m] { decode(arrived, n, smooth, m, raw, volts, decodeThreads(n)); };
  if (n >= kThreadedPoints)
    work.start(job);
  else
    job();
  return true;
}

int WaveTransFromDso(DsoContext& c) {
  core::Model& m = c.model;
  m.ResetSearchFields();
  c.failure.clear();
  c.view.status(kReadingSetup);
  core::WaveSetup next = m.setup;
  if (ReadDsoSetup(c, next) != 0) {
    // A dead link has said so already; a bad reply says what was wrong.
    if (c.failure.empty()) commandFailed(c, kSetupFailed);
    return -1;
  }
  next.Points = transferPoints(next.Points);
  next.SmoothCount = c.state.SmoothCount;

  c.view.status(kTransferring);
  const int32_t n = next.Points;
  const bool whileArriving = decodeWhileArriving(c);
  int32_t winStart = 0, winEnd = n - 1;
  std::array<bool, core::kChannels> staged{};  // decoded into the staging tables
  std::array<std::optional<ArrivedBlock>, core::kChannels> kept;  // decoded at the end
  ChannelWork work;  // finished before anything reads what it writes
  int slot = 0;

  const auto wanted = [&](int ch) {
    return present(next, ch) && !c.settings.ch[ch].DispOff && next.ChDisplay[ch] == "ON";
  };
  const bool ch4 = present(next, 3) && next.ChDisplay[3] == "ON";
  const bool gate = ch4 && c.settings.isGate(3);
  int lastOther = -1;  // the last of channels 1 to 3 to transfer
  for (int ch = 0; ch < 3; ++ch)
    if (wanted(ch)) lastOther = ch;
  // Blocks kept until every channel has arrived and then decoded into the channel tables: all
  // of them, or when decoding while the next block arrives, the last one (nothing arrives
  // behind it, and its channel's tables need no fresh pages).
  std::vector<KeptSource> inTurn;
  // A staged channel is decoded on the pool into the staging tables as soon as its block is
  // complete, while the next block arrives.
  const auto stage = [&](int ch, const TransferRange& range) {
    if (whileArriving && n >= kThreadedPoints) m.adviseHugeStage(ch, static_cast<size_t>(n));
    if (!FetchSourceWave(c, next, ch, range, slot, work, m.StageRaw(ch), m.StageWave(ch)))
      return false;
    staged[ch] = true;
    slot = whileArriving ? slot ^ 1 : slot + 1;
    return true;
  };

  if (ch4) {
    const TransferRange range = transferRange(n, gate, winStart, winEnd);
    if (!range.ok()) return commandFailed(c, range.error), -1;
    // A gate is searched on its decoded samples before the other channels are asked for.
    if (gate || (whileArriving && lastOther >= 0)) {
      if (!stage(3, range)) return -1;
    } else {
      inTurn.push_back({3, range});
    }
    if (gate) {
      work.finish();
      findGate(c, next, winStart, winEnd);
    }
  }
  // Channels 1 to 3 share one range: channel 4's window.
  const TransferRange range = transferRange(n, false, winStart, winEnd);
  if (lastOther >= 0 && !range.ok()) return commandFailed(c, range.error), -1;
  for (int ch = 0; ch < 3; ++ch) {
    if (!wanted(ch)) continue;
    if (whileArriving && ch != lastOther) {
      if (!stage(ch, range)) return -1;
    } else {
      inTurn.push_back({ch, range});
    }
  }
  if (!receiveInTurn(c, next, inTurn, slot, kept)) return -1;
  work.finish();

  // Every channel has arrived: the new wave set replaces the loaded one.
  // The channels side by side, the threads shared out among them. Windows wider than 129
  // samples go through the one pair of scratch tables, one channel after the other.
  std::vector<int> keptChannels;
  for (int ch = 0; ch < core::kChannels; ++ch)
    if (kept[ch]) keptChannels.push_back(ch);
  const int channels = static_cast<int>(keptChannels.size());
  const auto decodeKept = [&](int k, int threads) {
    const int ch = keptChannels[static_cast<size_t>(k)];
    decode(*kept[ch], n, next.SmoothCount, m, m.ChRaw(ch), m.ChWave(ch), threads);
  };
  if (SmoothsInParts(next.SmoothCount)) {
    const int each = std::max(1, decodeThreads(n) / std::max(channels, 1));
    core::runParts(channels, [&](int k) { decodeKept(k, each); });
  } else {
    for (int k = 0; k < channels; ++k) decodeKept(k, decodeThreads(n));
  }
  m.setup = std::move(next);
  m.WavePoints = n;
  m.window().WinStart = winStart;
  m.window().WinEnd = winEnd;
  for (int ch = 0; ch < core::kChannels; ++ch)
    if (staged[ch]) m.commitStagedChannel(ch);
  c.identity.model = m.setup.ModelName;
  c.view.status(kTransferDone);
  return 0;
}

}  // namespace pm::link
