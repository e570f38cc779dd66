// SPDX-License-Identifier: GPL-3.0-or-later
// The setup query's reply rules: what the replies of "DTINF?", "TDIV?", "ACQ?", the trigger
// queries, the per-channel queries and the cursor queries put into the setup record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/model.h"

namespace pm::sources {

// Per-channel query suffixes; channelQuery(2, kQueryOffset) gives "C2:OFST? ".
inline constexpr std::string_view kQueryVoltPerDiv = ":VDIV?";
inline constexpr std::string_view kQueryOffset = ":OFST? ";
inline constexpr std::string_view kQueryTrace = ":TRA? ";
inline constexpr std::string_view kQueryCoupling = ":CPL? ";
inline constexpr std::string_view kQueryBandwidth = ":BWL? ";
inline constexpr std::string_view kQueryInvert = ":INV? ";
std::string channelQuery(int n, std::string_view suffix);  // n = 1..4

// Longest replies read: "DTINF?" and "*IDN?"/"TESR?"; every other query.
inline constexpr size_t kDtinfReplyMax = 1000;
inline constexpr size_t kIdentityReplyMax = 256;
inline constexpr size_t kShortReplyMax = 80;

// The record length of a "DTINF?" record-length field: the number formed by its characters 17
// to 26, rounded to a multiple of ten (halves to even), 500 when that is below 1. Fails when the
// length is more than a channel table holds.
struct RecordLength {
  int32_t points = 0;
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }
};
RecordLength RecordLengthFromField(std::string_view field);

// Field number (1-based) of the record length in the "DTINF?" reply.
inline int recordLengthField(int16_t channelCount) { return channelCount == 4 ? 24 : 16; }

struct DtinfInfo {
  std::string model;    // last 7 characters of field 1
  std::string version;  // last character of field 2
  std::string acqTime;  // last 19 characters of field 3
  RecordLength length;
  bool ok() const { return length.ok(); }
};
DtinfInfo ParseDtinf(std::string_view reply, int16_t channelCount);

struct ChannelReplies {
  std::string voltPerDiv, offset, trace, coupling, bandwidth, invert;
};

// Every reply the setup query gathers, each already cut at its line end.
struct SetupReplies {
  std::string dtinf, timePerDiv, acqMode, trigSource, trigLevel, trigDelay, trigMode;
  std::array<ChannelReplies, core::kChannels> ch;  // channels 1..channelCount are used
  std::string cursors, cursorMode;                 // "HCUR?" and "CURM?"
};

// Fills setup from the replies. Channels above channelCount keep their settings except the
// inversion flag, which is cleared for all four. Returns an empty text on success; otherwise a
// message for the operator, and setup is left exactly as it was.
std::string FillWaveSetup(const SetupReplies& replies, int16_t channelCount,
                          core::WaveSetup& setup);

}  // namespace pm::sources
