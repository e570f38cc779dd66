// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/marks.h"

#include "core/number_text.h"

namespace pm::display {
namespace {

// The short marks inside the plots were laid out in instrument codes.
constexpr double kInstrumentCodesPerDiv = 8192;
// Dividing by the codes per division turns these heights into divisions, so codeAtDivisions can
// place them in a plot with another code scale.
constexpr double kErrorPointBottom = 360 / kInstrumentCodesPerDiv;
constexpr double kErrorPointTop = 4440 / kInstrumentCodesPerDiv;
constexpr double kExpRangeTop = 1800 / kInstrumentCodesPerDiv;

// One division is 32 codes and 0 V sits at 128: 1 V at 0.5 V per division gives 192.
std::optional<int16_t> levelCode(float volts, float voltPerDiv) {
  const float code = volts / voltPerDiv * 32.0f + 128.0f;
  return core::toInt16(code);
}

}  // namespace

MarkLine PlaceLevelMark(const AreaRect& area, bool rightSide, double x, int32_t level) {
  // y grows downwards, so a higher level gives a smaller y: with top 0 and height 2560, level 192
  // lies at 640.
  const double y = area.top + area.height - level * area.height / 256;
  const double len = area.width / 100;
  if (rightSide) return {x, y, x + len, y};
  return {x - len, y, x, y};
}

std::optional<MarkLine> PlaceDelayMark(const AreaRect& area, int64_t position, int64_t count) {
  if (count <= 0) return std::nullopt;
  const double x =
      area.left + area.width * static_cast<double>(position) / static_cast<double>(count);
  const double y = area.top + area.height;
  return MarkLine{x, y, x, y + 100};
}

std::optional<int16_t> referenceLevel(float offset, float voltPerDiv) {
  return levelCode(offset, voltPerDiv);
}

// The offset shifts the trace, so it is added before scaling to keep the mark level with the
// trace: 0.5 V of each at 0.5 V per division gives 192.
std::optional<int16_t> triggerLevelMark(float offset, float trigLevel, float voltPerDiv) {
  return levelCode(offset + trigLevel, voltPerDiv);
}

// The bound of 9 keeps '0' + channel a single digit. Only the last character counts, so a source
// ending in 2 matches channel 2 whatever precedes it.
bool isTriggerChannel(std::string_view trigSource, int channel) {
  return !trigSource.empty() && channel >= 0 && channel <= 9 &&
         trigSource.back() == static_cast<char>('0' + channel);
}

std::optional<int32_t> triggerPosition(int32_t points, float delay, float timePerDiv) {
  const double n = points;
  // The points span ten divisions: 1000 points with a delay of 2 divisions give 200 + 500 = 700. n
  // is a double, so n / 10 and n / 2 keep their fractions until the final rounding.
  return core::toInt32(n / 10 * delay / timePerDiv + n / 2);
}

std::optional<MarkLine> errorPointLine(bool expandedView, int32_t searchPoint,
                                       const CodeScale& scale) {
  if (!expandedView) return std::nullopt;
  const double x = searchPoint;
  return MarkLine{x, codeAtDivisions(scale, kErrorPointBottom), x,
                  codeAtDivisions(scale, kErrorPointTop)};
}

std::array<MarkLine, 2> expRangeLines(int32_t viewStart, int32_t viewEnd, const CodeScale& scale) {
  const double y1 = codeAtDivisions(scale, 0);
  const double y2 = codeAtDivisions(scale, kExpRangeTop);
  const double a = viewStart;
  const double b = viewEnd;
  // The start line comes first and the end line second; the positions are neither ordered nor
  // clamped here.
  return {MarkLine{a, y1, a, y2}, MarkLine{b, y1, b, y2}};
}

}  // namespace pm::display
