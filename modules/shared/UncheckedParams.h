// Limits for values that reach modules unchecked from chain codes and presets.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "core/ModuleBase.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"

namespace nimbral {

// Float to int without undefined behaviour: truncates toward zero, saturating at lo and hi.
inline int truncToInt(double value, int lo, int hi) {
    if (!(value > lo)) return lo;  // NaN lands here too
    if (value >= hi) return hi;
    return static_cast<int>(value);
}

// Beyond this an LFO rate only turns the control curve into noise, and much
// larger values overflow the phase arithmetic.
inline constexpr float kMaxLfoRateHz = 1000.0f;
inline float limitLfoRate(float hz) { return std::clamp(hz, -kMaxLfoRateHz, kMaxLfoRateHz); }

}  // namespace nimbral
