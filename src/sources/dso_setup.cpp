// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_setup.h"

#include <cmath>

#include "core/number_text.h"
#include "sources/csv_line.h"
#include "sources/dso_reject.h"
#include "sources/dso_reply.h"

namespace pm::sources {
namespace {

// Turns an oscilloscope's text replies into a filled setup record. FillWaveSetup drives the work:
// ParseDtinf splits the summary reply and hands its length field to RecordLengthFromField, then
// the time base, trigger, channel and cursor replies are read in turn. Errors travel upward as
// message texts, where an empty text means success.
std::string lastChars(std::string_view text, size_t n) {
  return std::string(text.size() > n ? text.substr(text.size() - n) : text);
}

std::string quoted(std::string_view reply) {
  std::string shown(reply.substr(0, 40));
  if (reply.size() > 40) shown += "...";
  return "\"" + shown + "\"";
}

}  // namespace

// The number is added to '0' as one character, so only a single digit gives a valid name.
std::string channelQuery(int n, std::string_view suffix) {
  std::string q = "C";
  q += static_cast<char>('0' + n);
  q += suffix;
  return q;
}

RecordLength RecordLengthFromField(std::string_view field) {
  RecordLength r;
  // The size test comes first because substr throws when its start lies past the end of the text.
  const std::string_view digits = field.size() > 16 ? field.substr(16, 10) : std::string_view{};
  const double stated = core::roundHalfEven(core::readLenient(digits));
  // Rounds to whole points, then to tens, halves to even both times: 1005 gives 100.5, then 100,
  // so 1000 points, while 1015 gives 1020.
  const double rounded = core::roundHalfEven(stated / 10) * 10;
  // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
  if (!(rounded <= core::kSampleSlots)) {
    r.error = "The DSO's record length of " + std::string(digits) + " points is more than the " +
              core::generalText(int64_t{core::kSampleSlots}) + " points a channel holds.";
    return r;
  }
  r.points = rounded < 1 ? 500 : static_cast<int32_t>(rounded);
  return r;
}

DtinfInfo ParseDtinf(std::string_view reply, int16_t channelCount) {
  DtinfInfo info;
  const auto fields = SplitCsvLine(reply);
  info.model = lastChars(CsvField(fields, 0), 7);
  info.version = lastChars(CsvField(fields, 1), 1);
  info.acqTime = lastChars(CsvField(fields, 2), 19);
  const size_t lengthField = static_cast<size_t>(recordLengthField(channelCount));
  // lengthField counts from 1, so a reply with exactly that many fields is enough; with four
  // channels, field 24 is index 23.
  if (fields.size() < lengthField) {
    info.length.error = "The DSO's setup summary has " + std::to_string(fields.size()) +
                        " fields, too few to hold the record length (field " +
                        std::to_string(lengthField) + ").";
    return info;
  }
  info.length = RecordLengthFromField(fields[lengthField - 1]);
  return info;
}

std::string FillWaveSetup(const SetupReplies& r, int16_t channelCount, core::WaveSetup& setup) {
  // All changes go into a copy, so an early return with a message leaves the caller's record
  // untouched; only the final move commits them.
  core::WaveSetup s = setup;
  for (int c = 0; c < core::kChannels; ++c) s.ChInvert[c] = false;

  const DtinfInfo info = ParseDtinf(r.dtinf, channelCount);
  if (!info.ok()) return info.length.error;
  s.ModelName = info.model;
  s.FileVersion = info.version;
  s.AcqTime = info.acqTime;

  s.TimePerDiv = replyNumber(r.timePerDiv, "1e-6");
  if (!(s.TimePerDiv > 0) || !std::isfinite(s.TimePerDiv))
    return "The DSO's time base " + quoted(r.timePerDiv) + " is not a time per division.";
  s.Points = info.length.points;
  // The record spans ten divisions: 0.001 s per division over 500 points gives 0.00002 s per
  // sample. The result is tested again because the arithmetic can overflow or underflow even from
  // a valid time base.
  s.Delta = s.TimePerDiv * 10.0f / static_cast<float>(s.Points);
  if (!(s.Delta > 0) || !std::isfinite(s.Delta))
    return "The DSO's time base " + quoted(r.timePerDiv) + " gives no sample interval over " +
           std::to_string(s.Points) + " points.";

  s.SamplingMode = r.acqMode;
  s.TrigSource = r.trigSource;
  s.TrigLevel = replyNumber(r.trigLevel);
  if (!std::isfinite(s.TrigLevel))
    return "The DSO's trigger level " + quoted(r.trigLevel) + " is not a level in volts.";
  s.Delay = replyNumber(r.trigDelay);
  if (!std::isfinite(s.Delay))
    return "The DSO's trigger delay " + quoted(r.trigDelay) + " is not a time.";
  // AcqMode takes the trigMode reply; the acqMode reply has already gone to SamplingMode.
  s.AcqMode = r.trigMode;

  // The clamp keeps the loop inside the channel arrays for a negative or too large count.
  const int count = channelCount < 0 ? 0 : (channelCount > 4 ? 4 : channelCount);
  for (int c = 0; c < count; ++c) {
    const ChannelReplies& ch = r.ch[c];
    s.VoltPerDiv[c] = replyNumber(ch.voltPerDiv, "1");
    if (!(s.VoltPerDiv[c] > 0) || !std::isfinite(s.VoltPerDiv[c]))
      return "The DSO's Ch" + std::to_string(c + 1) + " V/div " + quoted(ch.voltPerDiv) +
             " is not a vertical scale.";
    s.ChOffset[c] = replyNumber(ch.offset, "0");
    // Zero and negative offsets are valid, so a sign test like the one for V/div cannot be used
    // here.
    if (!std::isfinite(s.ChOffset[c]) || !replyHasNumber(ch.offset, "0"))
      return "The DSO's Ch" + std::to_string(c + 1) + " offset " + quoted(ch.offset) +
             " is not an offset in volts.";
    s.ChDisplay[c] = ch.trace;
    s.Coupling[c] = ch.coupling;
    s.Bandwidth[c] = ch.bandwidth;
    s.ChInvert[c] = ch.invert == "ON";
  }

  const Cursors cur = ParseCursors(r.cursors, r.cursorMode);
  s.CursorPos1 = cur.pos1;
  s.CursorPos2 = cur.pos2;
  s.RejectRangeSet = cur.on;

  setup = std::move(s);
  return {};
}

}  // namespace pm::sources
