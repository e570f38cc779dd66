// SPDX-License-Identifier: GPL-3.0-or-later
// Colour values of the window: 32-bit 0x00BBGGRR (red in the low byte); a negative value names
// a system colour by its index in the low byte and follows the application palette.
#pragma once

#include <QColor>

#include <cstdint>

namespace pm::ui {

QColor vbColor(int32_t value);
// 0x00BBGGRR of an RGB colour.
int32_t vbValue(const QColor& c);
inline constexpr int32_t vbRgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

}  // namespace pm::ui
