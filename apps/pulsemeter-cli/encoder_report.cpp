// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder_report.h"

#include <cmath>
#include <algorithm>
#include <sstream>

#include "results/encoder_grid.h"

namespace pm::cli {
namespace {

// A cell padded to `width` characters (UTF-8 continuation bytes take no room).
std::string padded(const std::string& text, int width) {
  // Counts characters, not bytes: "—" is three bytes in UTF-8, two of them continuation bytes, and
  // counts as one. At least one space is added, so a cell that fills or exceeds its width still
  // stays apart from the next one.
  int shown = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++shown;
  return text + std::string(static_cast<size_t>(std::max(1, width - shown)), ' ');
}

// Writes one statistic as an object that always has all five keys. Without a measurement the four
// values are null and the count comes from the flag or the statistic itself, so a reader need not
// test for missing fields.
void stat(JsonWriter& j, const char* key, const core::EncoderStat& st, bool measured) {
  j.key(key).beginObject();
  for (auto [k, v] : {std::pair{"min", st.min}, std::pair{"max", st.max},
                      std::pair{"mean", st.mean}, std::pair{"sigma", st.sigma}}) {
    j.key(k);
    if (measured && st.measured())
      j.value(v);
    else
      j.null();
  }
  j.key("count").value(static_cast<long long>(measured ? st.count : 0));
  j.endObject();
}

// Turns the zero-based channel back into the number used on the command line; a negative one,
// meaning not set, becomes null.
void channel(JsonWriter& j, const char* key, int ch) {
  j.key(key);
  if (ch >= 0)
    j.value(ch + 1);
  else
    j.null();
}

void verdict(JsonWriter& j, const char* key, core::EncoderVerdict v) {
  j.key(key);
  if (v == core::EncoderVerdict::None)
    j.null();
  else
    j.value(core::verdictText(v));
}

// Separates "not known" (null) from a real count of 0.
void count(JsonWriter& j, const char* key, bool known, long long n) {
  j.key(key);
  if (known)
    j.value(n);
  else
    j.null();
}

}  // namespace

// The caller must have an object open in j, because the key is added to the innermost open one.
// Channels come from the settings, measured values from the model.
void writeEncoderJson(JsonWriter& j, const core::Model& m, const core::Settings& s) {
  if (!s.Encoder.enabled()) return;
  const core::EncoderMeasures& e = m.Encoder;
  // While this is false the measures below are written as null or with count 0, but the keys stay.
  const bool on = e.measured;
  j.key("encoder").beginObject();
  channel(j, "a", s.Encoder.A);
  channel(j, "b", s.Encoder.B);
  channel(j, "z", s.Encoder.indexSet() ? s.Encoder.Z : -1);
  stat(j, "phase_deg", e.phaseDeg, on);
  stat(j, "edge_separation_s", e.edgeSeparationS, on);
  j.key("edge_separation_min_pct");
  if (on && std::isfinite(e.edgeSeparationMinPct))
    j.value(e.edgeSeparationMinPct);
  else
    j.null();
  j.key("state_width_pct").beginObject();
  // One index serves both arrays, so the names and the widths must keep the same order.
  for (int k = 0; k < core::kEncoderStates; ++k)
    stat(j, core::kEncoderStateNames[static_cast<size_t>(k)], e.stateWidthPct[static_cast<size_t>(k)], on);
  j.endObject();
  j.key("direction");
  // An encoder that was not measured is mapped to None and so ends in the default branch as null.
  switch (on ? e.direction : core::EncoderDirection::None) {
    case core::EncoderDirection::ALeads: j.value("A leads"); break;
    case core::EncoderDirection::BLeads: j.value("B leads"); break;
    case core::EncoderDirection::Reverses: j.value("reverses"); break;
    default: j.null();
  }
  count(j, "reversals", on, e.reversals);
  j.key("index");
  // The flag passed to stat is true inside this branch because the condition has already settled
  // it; stat still checks each statistic for itself.
  if (on && e.indexMeasured) {
    j.beginObject();
    j.key("count").value(static_cast<long long>(e.indexCount));
    stat(j, "width_s", e.indexWidthS, true);
    stat(j, "width_deg", e.indexWidthDeg, true);
    stat(j, "pulses_per_index", e.pulsesPerIndex, true);
    j.key("state");
    // The mixed marker is tested before the lookup, so it is never used as a subscript. Other
    // negative values mean no state and give null.
    if (e.indexState == core::kIndexStateMixed)
      j.value("mixed");
    else if (e.indexState >= 0)
      j.value(core::kEncoderStateNames[static_cast<size_t>(e.indexState)]);
    else
      j.null();
    j.endObject();
  } else {
    j.null();
  }
  count(j, "illegal_transitions", on, e.illegalTransitions);
  // A negative number of errors means that the count was not checked, so it becomes null, while 0
  // is written as 0.
  count(j, "ppr_errors", on && e.pprErrors >= 0, e.pprErrors);
  j.key("verdicts").beginObject();
  verdict(j, "phase", e.phaseVerdict);
  verdict(j, "state_width", e.stateVerdict);
  verdict(j, "ppr", e.pprVerdict);
  j.endObject();
  j.endObject();
}

std::string encoderTable(const core::Model& m, const core::Settings& s) {
  if (!s.Encoder.enabled()) return {};
  // A fresh grid is laid out and filled on each call, so no cell can remain from an earlier
  // analysis.
  const auto g = results::makeEncoderGrid();
  results::LayoutEncoderGrid(*g);
  results::DispEncoder(*g, m.Encoder);
  std::ostringstream o;
  o << "Encoder: A = " << s.Encoder.A + 1 << ", B = " << s.Encoder.B + 1;
  if (s.Encoder.indexSet()) o << ", Z = " << s.Encoder.Z + 1;
  if (!m.Encoder.note.empty()) o << "  (" << m.Encoder.note << ")";
  o << "\n";
  // Column widths in characters, one for each grid column; a change in the number of columns needs
  // a change here.
  const int widths[results::kEncoderGridCols] = {21, 11, 11, 11, 11, 7, 7, 7, 5};
  for (int32_t r = 0; r < g->rows(); ++r) {
    std::string line;
    for (int32_t c = 0; c < g->cols(); ++c) line += padded(g->text(r, c), widths[c]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    o << line << "\n";
  }
  return o.str();
}

}  // namespace pm::cli
