// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model.h"

#include <algorithm>

namespace pm::core {

Model::Model()
    : cycles_(static_cast<size_t>(5) * kCycleSlots),
      marks_(static_cast<size_t>(5) * kCycleSlots),
      rawScratch_(kSampleSlots),
      voltScratch_(kSampleSlots) {
  for (int ch = 0; ch < kChannels; ++ch) {
    wave_[ch] = ZeroedArray<float>(kSampleSlots);
    raw_[ch] = ZeroedArray<int16_t>(kSampleSlots);
    stage_[ch] = ZeroedArray<float>(kSampleSlots);
    stageRaw_[ch] = ZeroedArray<int16_t>(kSampleSlots);
  }
}

void Model::commitStagedWaves() {
  for (int ch = 0; ch < kChannels; ++ch) {
    wave_[ch].swap(stage_[ch]);
    stage_[ch].release();
  }
}

void Model::swapStagedChannel(int ch) {
  wave_[ch].swap(stage_[ch]);
  raw_[ch].swap(stageRaw_[ch]);
}

void Model::commitStagedChannel(int ch) {
  swapStagedChannel(ch);
  stage_[ch].release();
  stageRaw_[ch].release();
}

float Model::sampleAt(int ch, int32_t i) const {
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
  ChResult[ch][0].NoCycle = ChResult[ch][1].NoCycle = false;
}

void Model::ResetSearchFields() {
  for (int ch = 0; ch < kChannels; ++ch)
    for (int kind = 0; kind < 2; ++kind) {
      ChannelResult& r = ChResult[ch][kind];
      r.SearchPos = static_cast<int16_t>(kSearchUnset);
      r.SearchMark = kSearchUnset;
      r.SearchValue = static_cast<float>(kSearchUnset);
    }
}

}  // namespace pm::core
