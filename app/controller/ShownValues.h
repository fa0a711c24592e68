// The whole numbers the Dreamscape parameter rows show for their continuous slider values.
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

}  // namespace nimbral
