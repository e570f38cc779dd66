// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model.h"

#include <algorithm>

#include "core/run_parts.h"

namespace pm::core {

// Allocates the sample and cycle tables and keeps converter codes in step with the volts they come
// from. deferCodes notes a debt per channel under owedMutex_, and settleOwedCodes pays all debts
// together before codes are read, volts are written or tables are swapped. Staged tables become
// current by exchange, not by copying.
Model::Model()
    : cycles_(static_cast<size_t>(5) * kCycleSlots),
      marks_(static_cast<size_t>(5) * kCycleSlots),
      spans_(static_cast<size_t>(kChannels) * kCycleSlots),
      rawScratch_(kSampleSlots),
      voltScratch_(kSampleSlots) {
  for (int ch = 0; ch < kChannels; ++ch) {
    wave_[ch] = ZeroedArray<float>(kSampleSlots);
    raw_[ch] = ZeroedArray<int16_t>(kSampleSlots);
    stage_[ch] = ZeroedArray<float>(kSampleSlots);
    stageRaw_[ch] = ZeroedArray<int16_t>(kSampleSlots);
  }
}

void Model::deferCodes(int ch, CodesFromVolts make, int32_t n, float offset, float voltPerDiv) {
  std::lock_guard lock(owedMutex_);
  owed_[static_cast<size_t>(ch)] = {make, n, offset, voltPerDiv};
  const unsigned bit = 1u << ch;
  // A null make or an n of 0 cancels the channel's earlier debt.
  if (make && n > 0)
    owedMask_.fetch_or(bit, std::memory_order_release);
  else
    owedMask_.fetch_and(~bit, std::memory_order_release);
}

int32_t Model::codesOwed(int ch) const {
  std::lock_guard lock(owedMutex_);
  // The bit decides, because forgiveCodes leaves the old n in owed_.
  return (owedMask_.load(std::memory_order_relaxed) >> ch & 1u) ? owed_[static_cast<size_t>(ch)].n
                                                               : 0;
}

void Model::forgiveCodes(int ch) {
  std::lock_guard lock(owedMutex_);
  owedMask_.fetch_and(~(1u << ch), std::memory_order_release);
}

void Model::settleOwedCodes() const {
  std::lock_guard lock(owedMutex_);
  const unsigned mask = owedMask_.load(std::memory_order_relaxed);
  if (mask == 0) return;  // another thread made them meanwhile
  // Packs the owing channels: mask 0b1010 gives chans {1, 3} and count 2, so part k = 1 makes
  // channel 3.
  int chans[kChannels];
  int count = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    if (mask >> ch & 1u) chans[count++] = ch;
  // The tables stay this model's: the codes are written where the eager write would have put
  // them, from the volts that were there when the debt was made (writing the volts settles it).
  auto make = [&](int k) {
    const int ch = chans[k];
    const OwedCodes& o = owed_[static_cast<size_t>(ch)];
    // Uses raw_ directly: ChRaw would enter settleCodes again while owedMutex_ is held and never
    // return.
    o.make(wave_[ch].data(), const_cast<int16_t*>(raw_[ch].data()), o.n, o.offset, o.voltPerDiv);
  };
  runParts(count, make);
  // Cleared only once the codes exist, since settleCodes skips the lock when it reads 0.
  owedMask_.store(0, std::memory_order_release);
}

void Model::commitStagedWaves() {
  settleCodes();  // owed codes are made from the volts about to be swapped out
  for (int ch = 0; ch < kChannels; ++ch) {
    wave_[ch].swap(stage_[ch]);
    stage_[ch].release();
  }
}

void Model::swapStagedChannel(int ch) {
  // Settled later, the debt would be made from the swapped-in volts and overwrite the swapped-in
  // codes.
  settleCodes();
  wave_[ch].swap(stage_[ch]);
  raw_[ch].swap(stageRaw_[ch]);
}

void Model::commitStagedChannel(int ch) {
  swapStagedChannel(ch);
  // After the swap the staging tables hold the channel's previous samples, so these are what is
  // released.
  stage_[ch].release();
  stageRaw_[ch].release();
}

float Model::sampleAt(int ch, int32_t i) const {
  // Without samples the clamp's upper bound would be -1, below its lower bound, which std::clamp
  // does not allow.
  if (WavePoints <= 0) return 0.0f;
  i = std::clamp(i, 0, WavePoints - 1);
  return wave_[ch][static_cast<size_t>(i)];
}

void Model::ClearChannelResults(int ch) {
  for (int kind = 0; kind < 2; ++kind) {
    ChannelResult& r = ChResult[ch][kind];
    r.MinValue = r.MaxValue = r.MeanValue = r.SigmaValue = 0;
    r.CycleCount = r.TotalCount = 0;
    r.NgCount = r.NgCompanion = 0;
    r.NoCycle = false;
  }
}

void Model::ZeroChannelStatistics(int ch) {
  for (int kind = 0; kind < kKinds; ++kind) {
    ChannelResult& r = ChResult[ch][kind];
    r.MinValue = r.MaxValue = r.MeanValue = r.SigmaValue = 0;
    r.CycleCount = r.TotalCount = 0;
    r.NgCount = r.NgCompanion = 0;
  }
  // NoCycle is reset for kinds 0 and 1 alone; the loop leaves it untouched in the others.
  ChResult[ch][0].NoCycle = ChResult[ch][1].NoCycle = false;
}

void Model::ResetSearchFields() {
  for (int ch = 0; ch < kChannels; ++ch)
    for (int kind = 0; kind < 2; ++kind) {
      ChannelResult& r = ChResult[ch][kind];
      // -9999 fits int16_t and is exact in float, so all three fields compare equal to
      // kSearchUnset.
      r.SearchPos = static_cast<int16_t>(kSearchUnset);
      r.SearchMark = kSearchUnset;
      r.SearchValue = static_cast<float>(kSearchUnset);
    }
}

}  // namespace pm::core
