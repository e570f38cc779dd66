// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument branch of WaveTrans: the setup query, then the transfer of every displayed
// channel (channel 4 first, and when it is a gate, channels 1 to 3 only over its first pulse),
// decoded to codes and volts and smoothed.
//
// The new setup and samples are staged and taken over only when every channel has arrived: a
// failed query or transfer leaves the wave set, WaveSetup included, exactly as it was. By
// default the blocks themselves are the stage (two bytes a sample instead of six) and are
// decoded on the pool straight into the channel tables once the last one has arrived; the
// other plan decodes each block but the last into staging tables (on huge pages, for a long
// record) while the next one arrives, the last one into its channel tables once it has
// arrived, and releases the tables swapped out afterwards. Either way one set of sample tables
// stays resident between transfers.
#pragma once

#include <cstdint>
#include <functional>

#include "core/model.h"
#include "core/run_parts.h"
#include "link/dso_commands.h"
#include "sources/dso_transfer.h"

namespace pm::link {

// Reads the instrument's settings into setup (a copy of the loaded setup, normally): the
// "DTINF?" summary, time base, trigger, the channels 1 .. ChannelCount and the horizontal
// cursors. Connects first when LinkOpen is false ("DSO not interfaced normally." on failure).
// Returns 0, or -1 with setup unchanged and c.failure saying why.
int ReadDsoSetup(DsoContext& c, core::WaveSetup& setup);

// The horizontal cursors ("HCUR?", "CURM?") into CursorPos1/2 of setup; returns whether they
// are on, nullopt when the link failed.
std::optional<bool> ReadDsoCursors(DsoContext& c, core::WaveSetup& setup);

// WaveTrans for the instrument (in c.decodePlan): search fields reset, "Translation the DSO
// setup.", the setup query, "Transferring waves from the DSO.", the transfer, "Completed wave
// translation.".
// On success the model holds the new setup (with the link's ChannelCount and the main window's
// SmoothCount), WavePoints = Points, channel 4's window (the gate pulse or the whole record) and
// the new samples of every transferred channel; channels not transferred keep theirs.
// Returns 0, or -1 after a failure, which panel 1 and c.failure describe.
int WaveTransFromDso(DsoContext& c);

// One source of a transfer (FetchSourceWave): format and request commands, the block into
// c.blocks[slot], decoded into the scratch tables over range, 0 V outside it, smoothed over
// 0 .. setup.Points - 1 into raw and volts. The decoding and smoothing of a long record run on
// helper threads and may still be running when this returns: work.finish() waits for them,
// and must be called before the scratch tables, raw or volts are used again. False after a
// failure (the link is closed after any block fault).
class ChannelWork {
 public:
  ChannelWork() = default;
  ChannelWork(const ChannelWork&) = delete;
  ChannelWork& operator=(const ChannelWork&) = delete;
  ~ChannelWork() { finish(); }
  void finish() { task_.wait(); }
  // Runs work on the process's pool (on the calling thread where the pool has no thread),
  // after the previous work has finished.
  void start(std::function<void()> work);

 private:
  core::PartsTask task_;
};

bool FetchSourceWave(DsoContext& c, const core::WaveSetup& setup, int ch,
                     const sources::TransferRange& range, int slot, ChannelWork& work, int16_t* raw,
                     float* volts);

}  // namespace pm::link
