// SPDX-License-Identifier: GPL-3.0-or-later
// The comparator file: per channel the count limits and the per-cycle amplitude and duty
// limits, one line per channel as
//   channel (1..6), count lower, count upper, amplitude lower, amplitude upper (mV x VRate),
//   duty lower, duty upper (%)
// An empty field leaves its limit as it is; fields after the seventh are ignored. Empty lines
// and lines that begin with "%" are comments. Every number is read strictly (spaces around it
// allowed); count limits are rounded to integers, halves to even.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/model.h"

namespace pm::comparator {

inline constexpr const char* kIllegalCharacter = "Illegal Character.";
inline constexpr const char* kNoFile = "No File.";

// Channel slots a comparator line may name (numbers 1..6); slots 4 and 5 are stored, never used.
inline constexpr int kComparatorChannels = 6;

using ResultTable = std::array<std::array<core::ChannelResult, core::kKinds>, 6>;

// Applies one line (without its line end, UTF-8) to the limit fields of table: CountLowerLimit
// and CountUpperLimit of kind 0, LowerLimit and UpperLimit of kinds 0 and 1. Comment lines and
// lines whose channel number is outside 1..6 but that carry no limit change nothing. Returns
// false for a faulty line - a field that is not a number, a number the limit cannot hold, a
// limit for a channel outside 1..6, a line of spaces - and then leaves table untouched.
bool ApplyComparatorLine(std::string_view line, ResultTable& table);

enum class ComparatorStatus {
  Read,              // every line applied
  IllegalCharacter,  // a faulty line; `line` says which
  NoFile,            // the path is not a readable file
};

struct ComparatorResult {
  ComparatorStatus status = ComparatorStatus::Read;
  std::string message;  // message box text, empty when the file was read
  std::string title;    // message box title: the file's path
  int32_t line = 0;     // 1-based number of the faulty line, 0 when there is none
  bool ok() const { return status == ComparatorStatus::Read; }
};

// Reads the comparator file at path (Shift_JIS; lines ended by CR LF, LF or CR) into the limit
// fields of model.ChResult. The lines are applied to a copy of the limits, which replaces the
// model's only when the whole file has been read: a faulty line ("Illegal Character.") or a
// file that cannot be read ("No File.") leaves every limit as it was. Nothing but the limits
// is written.
ComparatorResult ReadComparatorFile(const std::string& path, core::Model& model);

}  // namespace pm::comparator
