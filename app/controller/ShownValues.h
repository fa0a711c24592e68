// The numbers the parameter rows show for their continuous slider values: whole numbers on the
// Variation, Brightness and stretch rows, minutes to a tenth on both pages' Duration rows.
#pragma once

#include <algorithm>
#include <cmath>

namespace nimbral {

// The whole number a Variation, Brightness or stretch row shows for a slider value: the nearest, halves
// away from zero, as the row's text rounds it. Renders, the seeds they pack and saved presets all take
// this number, so what the person saw is what is rendered and kept. Not a number counts 0; a value far
// beyond the sliders' ranges is held to a billion either way.
inline int shownWhole(float value) {
  if (std::isnan(value)) return 0;
  constexpr float kLimit = 1.0e9f;
  return static_cast<int>(std::lround(std::clamp(value, -kLimit, kLimit)));
}

// The tenths of a minute a Duration row shows for a slider value: the nearest, halves away from zero.
// Renders and saved presets take these minutes, so a slider that reads "1.0 min" renders one minute.
// The value is scaled to tenths in single precision, as the rows' texts scale it: 1.05, held as
// 1.0499999523, scales to exactly 10.5 there and reads and renders as 1.1, the half it stands for. Not
// a number counts 0; a value far beyond the sliders' ranges is held to a billion minutes either way.
inline float shownTenthsOfMinute(float minutes) {
  if (std::isnan(minutes)) return 0.0f;
  constexpr float kLimit = 1.0e9f;
  return std::round(std::clamp(minutes, -kLimit, kLimit) * 10.0f);
}

// Those minutes, as the render takes them.
inline float shownMinutes(float minutes) { return shownTenthsOfMinute(minutes) / 10.0f; }

// Those minutes as a preset keeps them: the decimal itself (1.1, not the float's 1.100000023841858).
inline double shownMinutesKept(float minutes) { return static_cast<double>(shownTenthsOfMinute(minutes)) / 10.0; }

}  // namespace nimbral
