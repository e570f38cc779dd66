// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/colors.h"

#include <QApplication>
#include <QPalette>

namespace pm::ui {
namespace {

// System colour indices (low byte of a negative value) and the palette entry each stands for.
QColor systemColor(int index) {
  const QPalette p = QApplication::palette();
  switch (index) {
    case 0x01: return p.color(QPalette::Window);           // desktop
    case 0x05: return p.color(QPalette::Base);             // window background
    case 0x06: return p.color(QPalette::Dark);             // window frame
    case 0x07: return p.color(QPalette::Text);             // menu text
    case 0x08: return p.color(QPalette::WindowText);       // window text
    case 0x0D: return p.color(QPalette::Highlight);        // highlight
    case 0x0E: return p.color(QPalette::HighlightedText);  // highlight text
    case 0x0F: return p.color(QPalette::Button);           // button face
    case 0x10: return p.color(QPalette::Mid);              // button shadow
    case 0x11: return p.color(QPalette::PlaceholderText);  // grey text
    case 0x12: return p.color(QPalette::ButtonText);       // button text
    case 0x14: return p.color(QPalette::Light);            // 3-D highlight
    case 0x17: return p.color(QPalette::ToolTipText);
    case 0x18: return p.color(QPalette::ToolTipBase);
    default: return p.color(QPalette::WindowText);
  }
}

}  // namespace

QColor vbColor(int32_t value) {
  if (value < 0) return systemColor(value & 0xFF);
  const auto u = static_cast<uint32_t>(value);
  return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF),
                static_cast<int>((u >> 16) & 0xFF));
}

int32_t vbValue(const QColor& c) { return vbRgb(c.red(), c.green(), c.blue()); }

}  // namespace pm::ui
