// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/dso_reject.h"

#include <utility>

#include "core/number_text.h"
#include "sources/csv_line.h"

namespace pm::sources {

// Works out which samples lie between the horizontal cursors of a zoomed trace. RejectRange takes
// positions in the form ParseCursors gives and bounds in the form ZoomWindow gives. Both range
// functions report failure through SampleRange::error and then leave start and end at 0, so test
// ok() before using them.
Cursors ParseCursors(std::string_view hcurReply, std::string_view curmReply) {
  Cursors c;
  if (curmReply == "DHDV" || curmReply == "DH") {
    const auto fields = SplitCsvLine(hcurReply);
    c.pos1 = static_cast<float>(core::readLenient(CsvField(fields, 0)) + 5.0);
    c.pos2 = static_cast<float>(core::readLenient(CsvField(fields, 1)) + 5.0);
    c.on = true;
  }
  // Positions 3 and -2 become 8 and 3, then 3 and 8; RejectRange does no ordering itself.
  if (c.pos1 > c.pos2) std::swap(c.pos1, c.pos2);
  return c;
}

SampleRange ZoomWindow(int32_t points, float timePerDiv, float delay, float zoomTimePerDiv,
                       float zoomDelay) {
  SampleRange r;
  const float p = static_cast<float>(points);
  const float ratio = zoomTimePerDiv / timePerDiv;
  const float a = (delay - zoomDelay) / timePerDiv * (p / 10.0f);
  // Equal delays centre the window: 1000 points at ratio 0.1 start at 500 - 50 = 450 and end at
  // 550.
  const float start = p / 2.0f - ratio * p / 2.0f + a;
  const auto zs = core::toInt32(start);
  const auto ze = zs ? core::toInt32(ratio * p + static_cast<float>(*zs)) : std::nullopt;
  if (!zs || !ze) {
    r.error = "The DSO's zoom window (" + core::generalText(zoomTimePerDiv) + " s/div, delay " +
              core::generalText(zoomDelay) + " s) does not lie on the record of " +
              core::generalText(timePerDiv) + " s/div.";
    return r;
  }
  r.start = *zs;
  r.end = *ze;
  if (r.start > r.end) std::swap(r.start, r.end);
  return r;
}

SampleRange RejectRange(int32_t zoomStart, int32_t zoomEnd, float pos1, float pos2) {
  SampleRange r;
  // Double arithmetic keeps the products from overflowing int32: in 450..550, position 1 gives (9
  // x 450 + 550) / 10 = 460.
  const auto map = [&](float pos) {
    const double c = pos;
    return core::toInt32(((10.0 - c) * zoomStart + c * zoomEnd) / 10.0);
  };
  const auto s = map(pos1);
  const auto e = map(pos2);
  if (!s || !e) {
    r.error = "The DSO's cursor positions " + core::generalText(pos1) + " and " +
              core::generalText(pos2) + " do not lie on the zoom window.";
    return r;
  }
  r.start = *s;
  r.end = *e;
  return r;
}

std::string TimeBaseCommand(float timePerDiv) { return "TDIV " + core::generalText(timePerDiv); }

}  // namespace pm::sources
