// SPDX-License-Identifier: GPL-3.0-or-later
// Zoom (expand around a point of the record, back to the whole record) and the display type,
// as view arithmetic: each command says which view to draw and which windows to show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/model.h"
#include "display/wave_view.h"

namespace pm::display {

inline constexpr float kMaxZoomRate = 2000;  // the label beside ZoomRate: "<2000"
inline constexpr double kMaxExpCenter = 5;   // divisions either side of the middle
inline constexpr int32_t kMinViewSamples = 2;  // end - start of the narrowest view

// The texts of the zoom frame.
struct ZoomControls {
  std::string ZoomRate = "10";
  std::string ExpCenter = "0";
};

// The expanded view of a record of `points` samples (points >= 1):
// - ZoomRate (read leniently) below 1, empty or not a number becomes "1", above 2000 "2000";
// - ExpCenter (read leniently) outside -5 .. 5 becomes "-5" or "5";
// - centre = (ExpCenter + 5) / 10 * points rounded (halves to even), limited to 0 .. points - 1;
// - start = centre - centre / rate, end = (points - centre) / rate + centre, both rounded;
// - timeDiv = timePerDiv / rate.
// A view narrower than 2 samples is widened to 2 around the centre sample, kept inside
// 0 .. points; its time per division then follows its true width (timePerDiv * width / points).
// The texts are rewritten to the values used. nullopt (texts untouched) for a record without
// samples.
std::optional<ViewRange> ExpandRange(ZoomControls& texts, int32_t points, float timePerDiv);

// The factor of the ZoomRate text as the expansion takes it (read leniently; below 1, empty or
// not a number 1, above 2000 2000), without rewriting the text.
float zoomRateOf(const std::string& zoomRate);

// A view as wide as the expansion makes it (points / rate) with the sample `centre` in its
// middle, shifted inside 0 .. points where the record ends; at least 2 samples wide. Its time
// per division follows its width (timePerDiv * width / points). nullopt for a record without
// samples.
std::optional<ViewRange> CentredRange(const ZoomControls& texts, int32_t points, float timePerDiv,
                                      int32_t centre);

// The whole record: 0 .. points with the acquisition's time per division.
inline ViewRange SourceRange(int32_t points, float timePerDiv) { return {0, points, timePerDiv}; }

// "Expand": only when waves are loaded and have been drawn once; sets ExpandedView and returns
// the view to draw. nullopt when nothing happens.
std::optional<ViewRange> Expand_Click(core::WaveSetup& s, ZoomControls& texts, bool wavesLoaded,
                                      bool wavesDrawn);
// "Source": only when waves are loaded; clears ExpandedView, returns the whole record.
std::optional<ViewRange> XReset_Click(core::WaveSetup& s, bool wavesLoaded);

// DispType(0..2).
enum class DisplayType { Off = 0, On = 1, Each = 2 };
std::optional<DisplayType> displayTypeFromIndex(int index);
inline constexpr std::string_view displayTypeCaption(DisplayType t) {
  return t == DisplayType::Off ? "Off" : t == DisplayType::On ? "On" : "Each";
}

struct WindowVisibility {
  bool all = false;   // WaveFormAll, "DSO Wave(All)"
  bool each = false;  // WaveForm, "DSO Wave(Each)"
  friend bool operator==(const WindowVisibility&, const WindowVisibility&) = default;
};
WindowVisibility windowsFor(DisplayType t);

// What choosing a display type does: show or hide the windows, then redraw: the expansion run
// again from the current texts when the view is expanded, otherwise the whole record. With
// "Off" the redraw only stores the view. `view` is empty when the zoom command it stands for
// does nothing (no waves, or not drawn yet).
struct DisplayChange {
  WindowVisibility windows;
  std::optional<ViewRange> view;
};
DisplayChange DispType_Click(DisplayType t, core::WaveSetup& s, ZoomControls& texts,
                             bool wavesLoaded, bool wavesDrawn);

}  // namespace pm::display
