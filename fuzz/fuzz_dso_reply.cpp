// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument's text replies: "*IDN?", "DTINF?", the numeric replies, "HCUR?"/"CURM?",
// "TESR?", and the setup record filled from a whole set of replies.
//
// The first byte picks the channel count; the rest is split at LF into the replies, each cut at
// its line end as the link does. Checked:
// - the identification is a channel count of 1 to 4 taken from the model text, or an error;
// - a record length is a multiple of ten within the tables, or an error;
// - FillWaveSetup either fails with a message and leaves the setup record exactly as it was,
//   or fills a record that the transfer can use: a positive finite time base and sample
//   interval, the record length of "DTINF?", a positive finite V/div and finite offsets for
//   the queried channels, a finite trigger level and delay, ordered cursors, and the other
//   channels' settings as they were;
// - the zoom window is ordered, and cursors within 0 .. 10 divisions map into it.
#include <cmath>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "fuzz_support.h"
#include "sources/dso_reject.h"
#include "sources/dso_reply.h"
#include "sources/dso_setup.h"

namespace {

using pm::sources::SetupReplies;

bool finite(float v) { return std::isfinite(v); }

void checkIdentity(std::string_view reply) {
  const pm::sources::Identity id = pm::sources::ParseIdentity(reply);
  if (id.ok()) {
    PM_CHECK(id.channelCount >= 1 && id.channelCount <= 4);
    PM_CHECK(pm::sources::modelDigit(id.model, 7) == id.channelCount);
  } else {
    PM_CHECK(!id.error.empty());
  }
  for (size_t pos = 0; pos < 10; ++pos) {
    const int d = pm::sources::modelDigit(reply, pos);
    PM_CHECK(d >= -1 && d <= 9);
  }
  (void)pm::sources::needsDisplayStop(reply);
  (void)pm::sources::acquisitionComplete(reply);
}

void checkRecordLength(std::string_view dtinf, int16_t channelCount) {
  const pm::sources::DtinfInfo info = pm::sources::ParseDtinf(dtinf, channelCount);
  PM_CHECK(info.model.size() <= 7 && info.version.size() <= 1 && info.acqTime.size() <= 19);
  if (info.ok()) {
    PM_CHECK(info.length.points >= 10 && info.length.points <= pm::core::kSampleSlots);
    PM_CHECK(info.length.points % 10 == 0);
  } else {
    PM_CHECK(!info.length.error.empty());
  }
}

void checkFill(const SetupReplies& r, int16_t channelCount) {
  const pm::core::WaveSetup before = pm::fuzz::sentinelSetup();
  pm::core::WaveSetup s = before;
  const std::string error = pm::sources::FillWaveSetup(r, channelCount, s);
  if (!error.empty()) {
    PM_CHECK_MSG(pm::fuzz::sameSetup(s, before), "a failed setup query changed the setup: " + error);
    return;
  }
  const pm::sources::DtinfInfo info = pm::sources::ParseDtinf(r.dtinf, channelCount);
  PM_CHECK(info.ok());
  PM_CHECK(s.Points == info.length.points);
  PM_CHECK(s.ModelName == info.model && s.FileVersion == info.version && s.AcqTime == info.acqTime);
  PM_CHECK_MSG(s.TimePerDiv > 0 && finite(s.TimePerDiv), pm::core::generalText(s.TimePerDiv));
  PM_CHECK_MSG(s.Delta > 0 && finite(s.Delta),
               "time base " + pm::core::generalText(s.TimePerDiv) + " over " +
                   std::to_string(s.Points) + " points gives Delta " +
                   pm::core::generalText(s.Delta));
  PM_CHECK_MSG(finite(s.TrigLevel), "trigger level " + pm::core::generalText(s.TrigLevel));
  PM_CHECK_MSG(finite(s.Delay), "delay " + pm::core::generalText(s.Delay));
  PM_CHECK(s.CursorPos1 <= s.CursorPos2);
  PM_CHECK(s.SamplingMode == r.acqMode && s.TrigSource == r.trigSource && s.AcqMode == r.trigMode);
  const int count = channelCount < 0 ? 0 : channelCount > 4 ? 4 : channelCount;
  for (int c = 0; c < 5; ++c) {
    if (c < count) {
      PM_CHECK(s.VoltPerDiv[c] > 0 && finite(s.VoltPerDiv[c]));
      PM_CHECK_MSG(finite(s.ChOffset[c]), "offset " + pm::core::generalText(s.ChOffset[c]));
      PM_CHECK(s.ChInvert[c] == (r.ch[c].invert == "ON"));
      PM_CHECK(s.ChDisplay[c] == r.ch[c].trace && s.Coupling[c] == r.ch[c].coupling &&
               s.Bandwidth[c] == r.ch[c].bandwidth);
    } else {
      PM_CHECK(pm::fuzz::sameBits(s.VoltPerDiv[c], before.VoltPerDiv[c]));
      PM_CHECK(pm::fuzz::sameBits(s.ChOffset[c], before.ChOffset[c]));
      PM_CHECK(s.ChDisplay[c] == before.ChDisplay[c] && s.Coupling[c] == before.Coupling[c]);
      if (c < 4) PM_CHECK(!s.ChInvert[c]);
    }
  }
}

void checkZoom(const pm::core::WaveSetup& s, std::string_view zoomTdiv, std::string_view zoomDelay,
               const pm::sources::Cursors& cur) {
  const float zt = pm::sources::replyNumber(zoomTdiv);
  const float zd = pm::sources::replyNumber(zoomDelay);
  const pm::sources::SampleRange zoom =
      pm::sources::ZoomWindow(s.Points, s.TimePerDiv, s.Delay, zt, zd);
  if (!zoom.ok()) {
    PM_CHECK(!zoom.error.empty());
    return;
  }
  PM_CHECK(zoom.start <= zoom.end);
  const pm::sources::SampleRange reject =
      pm::sources::RejectRange(zoom.start, zoom.end, cur.pos1, cur.pos2);
  if (!reject.ok()) {
    PM_CHECK(!reject.error.empty());
    return;
  }
  if (cur.pos1 >= 0 && cur.pos2 <= 10) {
    PM_CHECK(zoom.start <= reject.start && reject.start <= reject.end && reject.end <= zoom.end);
  }
  const std::string command = pm::sources::TimeBaseCommand(s.TimePerDiv);
  PM_CHECK(command.rfind("TDIV ", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pm::fuzz::InputReader in(data, size);
  static constexpr int16_t kCounts[] = {4, 2, 1, 3, 0, 5};
  const int16_t channelCount = kCounts[in.byte() % 6];
  const std::string_view text = in.take(in.left());

  std::vector<std::string> replies;
  for (size_t start = 0;;) {
    const size_t lf = text.find('\n', start);
    const std::string_view piece = text.substr(start, lf == std::string_view::npos ? lf : lf - start);
    const std::string cut = pm::sources::CutAtLineEnd(piece);
    PM_CHECK(piece.substr(0, cut.size()) == cut);
    PM_CHECK(cut.find_first_of("\r\n") == std::string::npos);
    replies.push_back(cut);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  size_t next = 0;
  auto reply = [&]() -> const std::string& {
    static const std::string empty;
    return next < replies.size() ? replies[next++] : empty;
  };

  SetupReplies r;
  r.dtinf = reply();
  r.timePerDiv = reply();
  r.acqMode = reply();
  r.trigSource = reply();
  r.trigLevel = reply();
  r.trigDelay = reply();
  r.trigMode = reply();
  for (auto& ch : r.ch) {
    ch.voltPerDiv = reply();
    ch.offset = reply();
    ch.trace = reply();
    ch.coupling = reply();
    ch.bandwidth = reply();
    ch.invert = reply();
  }
  r.cursors = reply();
  r.cursorMode = reply();
  const std::string identity = reply();
  const std::string zoomTdiv = reply();
  const std::string zoomDelay = reply();

  for (const std::string& one : replies) {
    checkIdentity(one);
    const float v = pm::sources::replyNumber(one);
    PM_CHECK(pm::fuzz::sameBits(
        v, static_cast<float>(pm::core::readLenient(one.empty() || one == " " ? "0" : one))));
  }
  checkIdentity(identity);
  checkRecordLength(r.dtinf, 4);
  checkRecordLength(r.dtinf, 2);

  const pm::sources::Cursors cur = pm::sources::ParseCursors(r.cursors, r.cursorMode);
  PM_CHECK(cur.pos1 <= cur.pos2);
  PM_CHECK(cur.on == (r.cursorMode == "DH" || r.cursorMode == "DHDV"));
  if (!cur.on) PM_CHECK(cur.pos1 == 1 && cur.pos2 == 9);

  checkFill(r, channelCount);
  pm::core::WaveSetup s = pm::fuzz::sentinelSetup();
  if (pm::sources::FillWaveSetup(r, channelCount, s).empty()) checkZoom(s, zoomTdiv, zoomDelay, cur);
  return 0;
}
