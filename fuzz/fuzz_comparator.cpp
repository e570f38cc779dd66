// SPDX-License-Identifier: GPL-3.0-or-later
// The comparator file reader on a full model.
//
// - The result is one of the three statuses, with the message box text that belongs to it.
// - Only the limit fields may change, and only when the whole file was read: on a faulty line
//   or a file that cannot be read every record of ChResult is exactly as it was.
// - The streaming reader (blocks of the file, any mix of CR LF, LF and CR) agrees with the
//   lines of the file applied one by one with ApplyComparatorLine, also on which line is faulty.
// - A faulty line changes nothing of the table it is applied to.
#include <memory>
#include <string>
#include <vector>

#include "comparator/comparator_file.h"
#include "core/text_codec.h"
#include "fuzz_support.h"

namespace {

using pm::comparator::ComparatorStatus;
using pm::comparator::ResultTable;
using pm::core::Model;

bool sameTable(const ResultTable& a, const ResultTable& b) {
  for (size_t ch = 0; ch < a.size(); ++ch)
    for (size_t k = 0; k < a[ch].size(); ++k)
      if (!pm::fuzz::sameResult(a[ch][k], b[ch][k])) return false;
  return true;
}

// Distinct values in every field of every record.
void fillTable(ResultTable& t) {
  int v = 1;
  for (auto& row : t)
    for (auto& r : row) {
      r.NoCycle = v % 2 == 0;
      r.MinValue = v + 0.25;
      r.MaxValue = v + 0.5;
      r.MeanValue = v + 0.75;
      r.SigmaValue = v + 0.125;
      r.CycleCount = v + 1;
      r.TotalCount = v + 2;
      r.CountUpperLimit = v + 3;
      r.CountLowerLimit = v + 4;
      r.CountGo = v % 3 == 0;
      r.UpperLimit = static_cast<float>(v) + 5.5f;
      r.LowerLimit = static_cast<float>(v) + 6.5f;
      r.NgCount = static_cast<int16_t>(v + 7);
      r.NgCompanion = static_cast<int16_t>(v + 8);
      r.SearchPos = static_cast<int16_t>(v + 9);
      r.SearchMark = v + 10;
      r.SearchValue = static_cast<float>(v) + 11.5f;
      r.TopLevel = static_cast<float>(v) + 12.5f;
      r.BaseLevel = static_cast<float>(v) + 13.5f;
      r.CenterLevel = static_cast<float>(v) + 14.5f;
      r.AnaStart = v + 15;
      r.AnaEnd = v + 16;
      r.WinStart = v + 17;
      r.WinEnd = v + 18;
      v += 100;
    }
}

// The table with its limit fields (kind 0 counts and limits, kind 1 limits) set from another.
ResultTable withLimitsOf(ResultTable t, const ResultTable& limits) {
  for (size_t ch = 0; ch < t.size(); ++ch) {
    t[ch][0].CountLowerLimit = limits[ch][0].CountLowerLimit;
    t[ch][0].CountUpperLimit = limits[ch][0].CountUpperLimit;
    t[ch][0].LowerLimit = limits[ch][0].LowerLimit;
    t[ch][0].UpperLimit = limits[ch][0].UpperLimit;
    t[ch][1].LowerLimit = limits[ch][1].LowerLimit;
    t[ch][1].UpperLimit = limits[ch][1].UpperLimit;
  }
  return t;
}

// The file's lines (ended by CR LF, LF or CR; a last line without an end counts).
std::vector<std::string_view> linesOf(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static pm::fuzz::MemoryFile file;
  static std::unique_ptr<Model> model = std::make_unique<Model>();
  Model& m = *model;
  fillTable(m.ChResult);
  const ResultTable before = m.ChResult;

  // The reference: the lines applied one by one to a copy.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ResultTable expected = before;
  int32_t faulty = 0;
  int32_t lineNo = 0;
  for (std::string_view raw : linesOf(bytes)) {
    ++lineNo;
    const bool comment = !raw.empty() && raw.front() == '%';
    const std::string line = pm::core::fromShiftJis(raw);
    const ResultTable copy = expected;
    const bool ok = comment || pm::comparator::ApplyComparatorLine(line, expected);
    if (!ok) {
      PM_CHECK_MSG(sameTable(copy, expected), "a faulty line changed the table: " + line);
      faulty = lineNo;
      break;
    }
  }

  file.set(data, size);
  const pm::comparator::ComparatorResult r = pm::comparator::ReadComparatorFile(file.path(), m);
  PM_CHECK(r.title == file.path());
  PM_CHECK(r.status == ComparatorStatus::Read || r.status == ComparatorStatus::IllegalCharacter);
  if (r.status == ComparatorStatus::Read) {
    PM_CHECK(r.ok() && r.message.empty() && r.line == 0);
    PM_CHECK_MSG(faulty == 0, "read whole, yet line " + std::to_string(faulty) + " is faulty");
    PM_CHECK(sameTable(m.ChResult, withLimitsOf(before, expected)));
    PM_CHECK(sameTable(expected, withLimitsOf(before, expected)));  // only limits changed
  } else {
    PM_CHECK(r.message == pm::comparator::kIllegalCharacter);
    PM_CHECK_MSG(r.line == faulty, "faulty line " + std::to_string(r.line) + ", by lines " +
                                       std::to_string(faulty));
    PM_CHECK_MSG(sameTable(m.ChResult, before), "a file that was refused changed the table");
  }
  return 0;
}
