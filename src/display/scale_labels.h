// SPDX-License-Identifier: GPL-3.0-or-later
// Prefixed values for the labels of the waveform windows: volts and time per division, offsets.
#pragma once

#include <string>
#include <string_view>

namespace pm::display {

// A value scaled to a prefix of its unit.
struct ScaledUnit {
  double value = 0;  // the scaled value, rounded to 2 decimal places
  std::string text;  // its shortest decimal text ("500", "1.5", "-250", "0")
  std::string unit;  // the unit with its prefix ("mV/div", "us/div", "V")
};

// Prefix by the magnitude a = |value| (compared in single precision): below 1e-6 "n" (x 1e9),
// below 1e-3 "u" (x 1e6), below 1 "m" (x 1e3), below 1000 none, from 1000 "k" (/ 1000); there is
// no prefix above "k". A value that the rounding below takes to 1000 of its prefix moves on to
// the next prefix (0.000999999 s is 1ms, not 1000us), and a value that shows as 0 has no prefix
// ("0V"). The scaled value is rounded to 2 decimal places, halves to even, on the
// decimal number the float stands for (its 7 significant digits), so 0.001125 gives 1.12 and not
// whatever the binary tail of the float would decide. NaN and infinities keep the plain unit
// and read "nan", "inf", "-inf".
ScaledUnit ScaleToUnit(float value, std::string_view unit);

// Caption of VdivLabel(i) in the all-channel window: "Ch1:500mV/div" (channel shown as 1..4).
std::string vdivCaptionAll(int channel, float voltPerDiv);
// Caption of VdivLabel(i) in the per-channel window: "500mV/div".
std::string vdivCaptionEach(float voltPerDiv);
// Caption of VOffsetL(i): "Offset:-250mV", "Offset:0V".
std::string offsetCaption(float offset);
// Caption of TdivLabel: the first 5 characters of the scaled value, then the unit ("500us/div",
// "333.3us/div"). A longer integer part is kept whole ("-1000ks/div", "123456ks/div"): the cut
// drops decimals only.
std::string tdivCaptionAll(float timeDiv);
// Caption of TdivLabel(i) in the per-channel window: the first 4 characters the same way.
std::string tdivCaptionEach(float timeDiv);

}  // namespace pm::display
