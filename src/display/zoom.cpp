// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/zoom.h"

#include <algorithm>
#include <cmath>

#include "core/number_text.h"

namespace pm::display {

// Writes corrected limits back into texts, so the caller's copy shows the values really used.
// Without points it returns before touching them.
std::optional<ViewRange> ExpandRange(ZoomControls& texts, int32_t points, float timePerDiv) {
  if (points < 1) return std::nullopt;

  double rateValue = core::readLenient(texts.ZoomRate);
  // The negated test also catches NaN, which a plain "< 1" would let through.
  if (texts.ZoomRate.empty() || !(rateValue >= 1)) {
    texts.ZoomRate = "1";
    rateValue = 1;
  } else if (rateValue > kMaxZoomRate) {
    texts.ZoomRate = "2000";
    rateValue = kMaxZoomRate;
  }
  const float rate = static_cast<float>(rateValue);

  double centreValue = core::readLenient(texts.ExpCenter);
  // NaN counts as the middle, and the text stays as typed.
  if (std::isnan(centreValue)) centreValue = 0;
  if (centreValue < -kMaxExpCenter) {
    texts.ExpCenter = "-5";
    centreValue = -kMaxExpCenter;
  } else if (centreValue > kMaxExpCenter) {
    texts.ExpCenter = "5";
    centreValue = kMaxExpCenter;
  }

  const double n = points;
  // Maps -5 .. 5 onto 0 .. n: with 1000 points, 0 gives sample 500, while 5 gives 1000 and is cut
  // to 999 below.
  double centre = core::roundHalfEven((centreValue + 5) / 10 * n);
  if (centre < 1) centre = 0;
  if (centre > n - 1) centre = n - 1;

  ViewRange v;
  // Divides the distance on either side of centre by rate, so centre keeps its relative place in
  // the view. For 10000 points, centre 7500 and rate 4 the view is 5625 .. 8125.
  v.start = static_cast<int32_t>(core::roundHalfEven(centre - centre / rate));
  v.end = static_cast<int32_t>(core::roundHalfEven((n - centre) / rate + centre));
  v.timeDiv = timePerDiv / rate;
  // Too narrow a view is widened around centre, then pushed back inside 0 .. points; with fewer
  // points than the minimum it becomes the whole range.
  if (v.end - v.start < kMinViewSamples) {
    const int32_t c = static_cast<int32_t>(centre);
    v.start = c - kMinViewSamples / 2;
    v.end = v.start + kMinViewSamples;
    if (v.start < 0) {
      v.start = 0;
      v.end = std::min(kMinViewSamples, points);
    }
    if (v.end > points) {
      v.end = points;
      v.start = std::max(0, points - kMinViewSamples);
    }
    // The widened view no longer matches rate, so the time comes from its real width.
    v.timeDiv = timePerDiv * static_cast<float>(v.end - v.start) / static_cast<float>(points);
  }
  return v;
}

// Applies the same limits as ExpandRange but leaves the text alone.
float zoomRateOf(const std::string& zoomRate) {
  const double v = core::readLenient(zoomRate);
  if (zoomRate.empty() || !(v >= 1)) return 1;
  return static_cast<float>(std::min<double>(v, kMaxZoomRate));
}

// Here centre is a sample index; ExpCenter is not read.
std::optional<ViewRange> CentredRange(const ZoomControls& texts, int32_t points, float timePerDiv,
                                      int32_t centre) {
  if (points < 1) return std::nullopt;
  const double n = points;
  const double rate = zoomRateOf(texts.ZoomRate);
  const double c = std::clamp<double>(centre, 0, n - 1);
  const double width = std::max<double>(n / rate, std::min<double>(kMinViewSamples, n));
  double start = core::roundHalfEven(c - width / 2);
  double end = start + core::roundHalfEven(width);
  // Shifts the view instead of cutting it, so the width survives at either end.
  if (start < 0) {
    end -= start;
    start = 0;
  }
  if (end > n) {
    start = std::max(0.0, start - (end - n));
    end = n;
  }
  ViewRange v;
  v.start = static_cast<int32_t>(start);
  v.end = static_cast<int32_t>(end);
  v.timeDiv = static_cast<float>(static_cast<double>(timePerDiv) * (end - start) / n);
  return v;
}

std::optional<ViewRange> Expand_Click(core::WaveSetup& s, ZoomControls& texts, bool wavesLoaded,
                                      bool wavesDrawn) {
  if (!wavesLoaded || !wavesDrawn) return std::nullopt;
  const std::optional<ViewRange> v = ExpandRange(texts, s.Points, s.TimePerDiv);
  // Set only once a range exists; DispType_Click later chooses by this flag.
  if (v) s.ExpandedView = true;
  return v;
}

std::optional<ViewRange> XReset_Click(core::WaveSetup& s, bool wavesLoaded) {
  if (!wavesLoaded) return std::nullopt;
  s.ExpandedView = false;
  return SourceRange(s.Points, s.TimePerDiv);
}

std::optional<DisplayType> displayTypeFromIndex(int index) {
  // Checked first because the cast itself would accept other integers.
  if (index < 0 || index > 2) return std::nullopt;
  return static_cast<DisplayType>(index);
}

WindowVisibility windowsFor(DisplayType t) {
  return {t == DisplayType::On, t == DisplayType::Each};
}

DisplayChange DispType_Click(DisplayType t, core::WaveSetup& s, ZoomControls& texts,
                             bool wavesLoaded, bool wavesDrawn) {
  DisplayChange c;
  c.windows = windowsFor(t);
  // Recomputes the view from the current texts and points. Without loaded waves it is empty, yet
  // windows is still set.
  c.view = s.ExpandedView ? Expand_Click(s, texts, wavesLoaded, wavesDrawn)
                          : XReset_Click(s, wavesLoaded);
  return c;
}

}  // namespace pm::display
