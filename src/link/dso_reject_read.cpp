// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/dso_reject_read.h"

#include <string_view>

#include "core/atomic_file.h"
#include "core/log.h"
#include "sources/dso_reject.h"
#include "sources/dso_reply.h"
#include "sources/dso_setup.h"
#include "link/dso_wave_trans.h"

namespace pm::link {
using namespace pm::sources;  // the pure protocol half: replies, blocks, decoding
namespace {

// Largest screen picture accepted.
constexpr size_t kMaxScreenBytes = size_t{32} << 20;

}  // namespace

bool ReadRejectRange(DsoContext& c) {
  c.failure.clear();
  core::WaveSetup& s = c.model.setup;
  if (!c.state.WavesLoaded || !c.settings.OmitRangeEffect || s.Points < 500) return false;
  // Cleared before the link is used, so a cancelled or failed read leaves no reject range in
  // force, even if one was set before.
  s.RejectRangeSet = false;
  if (!openLink(c, LinkUse::Acquisition)) return false;
  if (!send(c, "GTL")) return false;
  if (c.view.message(kRejectQuestion, MessageButtons::OKCancel, kRejectTitle) !=
      MessageAnswer::OK)
    return false;

  std::string tdiv, trdl;
  if (!query(c, "TDIV?", kShortReplyMax, tdiv) || !query(c, "TRDL?", kShortReplyMax, trdl))
    return false;
  // The replies go into a copy, so a failure in any step up to the reject range leaves the loaded
  // setup's zoom, cursor and reject values as they were.
  core::WaveSetup next = s;
  next.ZoomTimePerDiv = replyNumber(tdiv);
  next.ZoomDelay = replyNumber(trdl);
  const SampleRange zoom =
      ZoomWindow(next.Points, next.TimePerDiv, next.Delay, next.ZoomTimePerDiv, next.ZoomDelay);
  if (!zoom.ok()) return commandFailed(c, zoom.error);
  next.ZoomStart = zoom.start;
  next.ZoomEnd = zoom.end;
  // An empty optional means a query failed and the failure is already recorded. A value of false
  // means the cursors are off: the positions are still stored, RejectRangeSet stays false and the
  // function still returns true.
  const std::optional<bool> on = ReadDsoCursors(c, next);
  if (!on) return false;
  const SampleRange reject = RejectRange(next.ZoomStart, next.ZoomEnd, next.CursorPos1,
                                         next.CursorPos2);
  if (!reject.ok()) return commandFailed(c, reject.error);
  next.RejectStart = reject.start;
  next.RejectEnd = reject.end;
  next.RejectRangeSet = *on;
  // What was read stays even when handing the instrument back fails.
  s = std::move(next);
  if (!send(c, TimeBaseCommand(s.TimePerDiv)) || !send(c, "GTL")) return false;
  return true;
}

int64_t CaptureDsoScreen(DsoContext& c, const std::string& path) {
  c.failure.clear();
  if (!c.state.LinkOpen && !openLink(c, LinkUse::Screen)) return -1;
  // The reason is copied into text before commandFailed reports the combined message, so the cause
  // stays behind the general sentence.
  const auto failed = [&] {
    std::string text = kScreenFailed;
    if (!c.failure.empty()) text += " " + c.failure;
    commandFailed(c, text);
    return int64_t{-2};
  };
  if (!send(c, "DISP ON") || !send(c, "TSCRN? PNG")) return failed();
  // This read goes to the link directly, not through send or query, so linkFailed has to be called
  // here to bring LinkOpen into line.
  if (!c.link.ReadBinaryBlock(c.block, kMaxScreenBytes)) {
    linkFailed(c);
    return failed();
  }
  // Sent before the file is written, so a disk error cannot keep the operator from the front
  // panel.
  if (!send(c, "GTL")) return failed();
  // A view into the shared block buffer, to be used before another block is read into it.
  const std::span<const uint8_t> png = c.block.data();
  std::string why;
  const bool written = core::WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), why);
  core::logFileWrite("the instrument's screen", path, written, why);
  if (!written) {
    c.failure = "Cannot write " + path + ": " + why + ".";
    return failed();
  }
  return static_cast<int64_t>(c.block.data().size());
}

}  // namespace pm::link
