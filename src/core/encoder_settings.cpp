// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/encoder_settings.h"

#include <cmath>

#include "core/number_text.h"

namespace pm::core {
namespace {

std::optional<double> finite(const std::string& text) {
  const auto v = readStrict(text);
  // NaN has to go here: it compares false with everything, so the check for reversed limits would
  // let it through.
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::string limitPairProblem(const std::string& what, const std::string& low,
                             const std::string& high) {
  const auto lo = finite(low), hi = finite(high);
  if (!lo || !hi) return what + ": not a number.";
  if (*lo > *hi) return what + ": the lower limit is above the upper limit.";
  return {};
}

std::string pprProblem(const std::string& text) {
  const auto v = finite(text);
  // The upper bound keeps the value within int32_t for the cast in encoderLimits.
  if (!v || *v < 1 || *v != std::floor(*v) || *v > 1e9) return "PPR: not a whole number from 1.";
  return {};
}

EncoderLimits encoderLimits(const EncoderSettings& s) {
  EncoderLimits l;
  // Keeps the first problem only, in the order phase, state, PPR; later texts are still read.
  auto note = [&](const std::string& p) {
    if (l.problem.empty()) l.problem = p;
  };
  // An empty problem means both texts were read as finite numbers, so the results of readStrict
  // can be dereferenced.
  if (const std::string p = limitPairProblem("Phase limits", s.PhaseLow, s.PhaseHigh); p.empty())
    l.phase = LimitPair{*readStrict(s.PhaseLow), *readStrict(s.PhaseHigh)};
  else
    note(p);
  if (const std::string p = limitPairProblem("State limits", s.StateLow, s.StateHigh); p.empty())
    l.state = LimitPair{*readStrict(s.StateLow), *readStrict(s.StateHigh)};
  else
    note(p);
  // A PPR of only spaces and tabs counts as empty: it stays unset and is not reported.
  bool blank = true;
  for (char c : s.PPR)
    if (c != ' ' && c != '\t') blank = false;
  if (!blank) {
    if (const std::string p = pprProblem(s.PPR); p.empty())
      l.ppr = static_cast<int32_t>(*readStrict(s.PPR));
    else
      note(p);
  }
  return l;
}

}  // namespace pm::core
