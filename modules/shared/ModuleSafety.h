// Limits, conversions and result helpers for modules whose parameter values arrive unchecked.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/BufferOps.h"
#include "core/ModuleBase.h"
#include "modules/shared/ModuleResult.h"

namespace nimbral::fx {

// A value clamped into [lo, hi]; NaN (which clamp would pass through) becomes lo.
inline float limitTo(float value, float lo, float hi) {
    if (std::isnan(value)) return lo;
    return std::clamp(value, lo, hi);
}

// Truncation toward zero that saturates instead of overflowing; NaN gives lo.
inline std::int64_t truncSaturated(double value, std::int64_t lo, std::int64_t hi) {
    if (std::isnan(value)) return lo;
    if (value <= static_cast<double>(lo)) return lo;
    if (value >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(value);
}

// Integer truncation of a parameter value (chain codes carry floats of any size).
inline int truncParam(float value) {
    return static_cast<int>(truncSaturated(value, -1000000000, 1000000000));
}

// Scales the buffer so its peak equals target when the peak exceeds limit.
inline void peakGuard(float* data, int count, float limit, float target) {
    const float peak = computePeak(data, count);
    if (peak > limit) scaleBuffer(data, count, target / peak);
}

}  // namespace nimbral::fx
