// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/encoder_file.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "core/log.h"
#include "core/number_text.h"
#include "core/text_codec.h"
#include "results/csv_append.h"
#include "results/encoder_grid.h"

namespace pm::results {
namespace {

// Builds the encoder CSV text and hands it to AppendResultLine. SaveEncoderData joins the two
// header lines and one data line, each converted to Shift_JIS and ended with CR LF, and turns the
// result of the append into a SaveOutcome. The two header functions and encoderDataLine walk the
// same kEncoderMeasureRows with five fields per row, after two leading fields and before five
// trailing ones, which makes 2 + 11 * 5 + 5 = 62 columns. A column added to one of the three has
// to be added to the others, or the data shifts under the wrong heading.
constexpr std::array<const char*, kEncoderMeasureRows> kUnits = {
    "", " (s)", " (%)", " (%)", " (%)", " (%)", " (s)", "", "", "", ""};
constexpr const char* kTrailer =
    "Index state,Edge separation min (%),Phase Go/NG,State Go/NG,PPR Go/NG";

// An infinite or NaN value becomes an empty field, so the column count holds and no "nan" text
// gets into the CSV.
std::string number(double v) { return std::isfinite(v) ? core::generalText(v) : std::string(); }
std::string number(int64_t n) { return core::generalText(n); }

std::string directionWord(core::EncoderDirection d) {
  switch (d) {
    case core::EncoderDirection::ALeads: return "A leads";
    case core::EncoderDirection::BLeads: return "B leads";
    case core::EncoderDirection::Reverses: return "reverses";
    default: return {};
  }
}

}  // namespace

std::string encoderDataHeader1() {
  std::string out = "Sample Name,Date Time";
  for (int r = 0; r < kEncoderMeasureRows; ++r)
    out += std::string(",") + kEncoderRowNames[static_cast<size_t>(r)] +
           kUnits[static_cast<size_t>(r)] + ",,,,";
  return out + "," + kTrailer;
}

std::string encoderDataHeader2() {
  std::string out = ",";
  for (int r = 0; r < kEncoderMeasureRows; ++r) out += ",Min,Max,Mean,σ,Count";
  return out + ",,,,,";
}

std::string encoderDataLine(const core::EncoderMeasures& e, const core::Settings& s,
                            const std::string& dateTime) {
  std::string out = s.SampleNo + s.SampleIndex + "," + dateTime;
  for (int r = 0; r < kEncoderMeasureRows; ++r) {
    std::array<std::string, 5> f{};
    if (const core::EncoderStat* st = encoderRowStat(e, r)) {
      const bool index = r == kEncIndexWidth || r == kEncPulsesPerIndex;
      // The two index rows need indexMeasured as well; without it even their count stays empty,
      // which tells "no index" apart from a count of 0.
      if (e.measured && (!index || e.indexMeasured)) {
        if (st->measured()) {
          f = {number(st->min), number(st->max), number(st->mean), number(st->sigma), ""};
        }
        // Written even when the statistic has no values, so such a row reads as four empty fields
        // and its count.
        f[4] = number(static_cast<int64_t>(st->count));
      }
    } else if (e.measured) {
      if (r == kEncDirection) {
        f[0] = directionWord(e.direction);
        f[4] = number(static_cast<int64_t>(e.reversals));
      } else if (r == kEncIllegal) {
        f[4] = number(static_cast<int64_t>(e.illegalTransitions));
      } else if (r == kEncPprErrors && e.pprErrors >= 0) {
        f[4] = number(static_cast<int64_t>(e.pprErrors));
      }
    }
    for (const std::string& x : f) out += "," + x;
  }
  std::string state;
  // Tested before the lookup below, so the mixed marker is not used as an index into the state
  // names. Other negative states leave the field empty.
  if (e.indexState == core::kIndexStateMixed)
    state = "mixed";
  else if (e.indexState >= 0)
    state = core::kEncoderStateNames[static_cast<size_t>(e.indexState)];
  out += "," + state + "," + number(e.edgeSeparationMinPct);
  for (core::EncoderVerdict v : {e.phaseVerdict, e.stateVerdict, e.pprVerdict})
    out += std::string(",") + core::verdictText(v);
  return out;
}

std::string dateTimeText(std::time_t t) {
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return {};
  // Six ints of at most 11 characters, five separators and the terminator need 72 bytes, so even
  // extreme tm values fit.
  char buf[80];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

SaveOutcome SaveEncoderData(const std::string& path, const core::EncoderMeasures& e,
                            const core::Settings& s) {
  const std::string header = core::toShiftJis(encoderDataHeader1()) + "\r\n" +
                             core::toShiftJis(encoderDataHeader2()) + "\r\n";
  // The time stamp is the moment of saving, not that of the analysis.
  const std::string line =
      core::toShiftJis(encoderDataLine(e, s, dateTimeText(std::time(nullptr)))) + "\r\n";
  const bool ok = AppendResultLine(path, header, line);
  core::logFileWrite("an encoder-data line to", path, ok);
  if (!ok) return {false, kEncoderDataFailed};
  return {true, "Saved Encoder Data to the " + path + "."};
}

}  // namespace pm::results
