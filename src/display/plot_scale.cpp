// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/plot_scale.h"

namespace pm::display {

std::optional<WaveSource> waveSourceOf(std::string_view inputKind) {
  if (inputKind == "DSO") return WaveSource::Instrument;
  if (inputKind == "FILE") return WaveSource::WaveFile;
  return std::nullopt;
}

CodeScale codeScaleFor(WaveSource source) {
  // The top edge is 32767, the largest 16-bit code, though four divisions above the centre would
  // be 32768.
  if (source == WaveSource::WaveFile) return {0, 256, 128, 32};
  return {-32768, 32767, 0, 8192};
}

PixelPoint toPixel(const PlotCoords& c, double width, double height, double x, double y) {
  const double spanX = c.right - c.left;
  const double spanY = c.top - c.bottom;
  PixelPoint p;
  p.x = spanX != 0 ? (x - c.left) / spanX * width : 0;
  // Measured down from c.top because pixel rows grow downwards: on the instrument scale at height
  // 400, code 8192 lands near row 150.
  p.y = spanY != 0 ? (c.top - y) / spanY * height : 0;
  return p;
}

}  // namespace pm::display
