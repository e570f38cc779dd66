// SPDX-License-Identifier: GPL-3.0-or-later
// Vertical code scales of the plots and the mapping of a plot's user coordinates (x in samples,
// y in display codes) onto its pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pm::display {

// Where the current wave set came from; it decides the code scale of every plot.
enum class WaveSource { Instrument, WaveFile };

// "DSO" is the instrument, "FILE" a wave file; nothing else names a source.
std::optional<WaveSource> waveSourceOf(std::string_view inputKind);

// The display codes of one source across the 8 divisions of a plot.
struct CodeScale {
  double bottom = 0;  // code at the bottom edge
  double top = 0;     // code at the top edge
  double centre = 0;  // code on the centre line
  double perDiv = 0;  // codes per division
};

// Instrument: -32768 .. 32767, 0 on the centre line, 8192 codes per division.
// Wave file: 0 .. 256, 128 on the centre line, 32 codes per division.
CodeScale codeScaleFor(WaveSource source);

// The code that lies the given number of divisions above the centre line.
inline double codeAtDivisions(const CodeScale& s, double divisions) {
  return s.centre + divisions * s.perDiv;
}

// User coordinates at the edges of a drawing area.
struct PlotCoords {
  double left = 0;
  double right = 0;
  double bottom = 0;
  double top = 0;
};

// The coordinates of a trace over samples start .. end: x from start at the left edge to end at
// the right edge, y over the source's code scale.
inline PlotCoords traceCoords(int32_t start, int32_t end, const CodeScale& s) {
  return {static_cast<double>(start), static_cast<double>(end), s.bottom, s.top};
}

struct PixelPoint {
  double x = 0;
  double y = 0;
};

// Pixel position (0,0 at the top left, width x height pixels) of the user point (x, y). An axis
// whose two edges have the same coordinate maps everything to its first pixel.
PixelPoint toPixel(const PlotCoords& c, double width, double height, double x, double y);

}  // namespace pm::display
