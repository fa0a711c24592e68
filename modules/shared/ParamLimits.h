// Limits for parameter values that reach modules unchecked from chain codes, presets and
// overrides. A module uses a value as given wherever its formula stays finite; a limit applies only
// where a value would make the output non-finite (or the call run without end or memory), and says
// why where it is applied. NaN (which a plain clamp would pass through) takes the lower bound.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/ModuleBase.h"

namespace nimbral {

// A value clamped into [lo, hi]; NaN becomes lo.
inline float limitTo(float value, float lo, float hi) {
    if (std::isnan(value)) return lo;
    return std::clamp(value, lo, hi);
}

// Truncation toward zero that saturates at lo and hi instead of overflowing; NaN gives lo.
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

// The largest magnitude at which a free amount (a mix share, a depth, a level, a drive) that a
// module's formula takes unclamped is used as given: a million times its usual scale. Beyond it
// the products of such amounts with the signal and with one another could leave float range.
inline constexpr float kLargestAmount = 1.0e6f;
inline float limitAmount(float value) { return limitTo(value, -kLargestAmount, kLargestAmount); }

// An LFO rate far above the audio range only makes its control curve noise, as its formula gives;
// past a million hertz the phase of a long channel could overflow and the curve turn to NaN.
inline constexpr float kMaxLfoRateHz = 1.0e6f;
inline float limitLfoRate(float hz) { return limitTo(hz, -kMaxLfoRateHz, kMaxLfoRateHz); }

// Logs a parameter value held at the edge past which the module's formula breaks.
void logLimitedParam(const char* moduleId, const char* key, float value, float limited);

// A parameter limited to what the module can process, written back so that the used value the
// chain logs is the one in effect, and logged when limited.
inline float limitParam(ModuleContext& context, const char* moduleId, const char* key, float value, float lo,
                        float hi) {
    const float limited = limitTo(value, lo, hi);
    if (limited != value) {
        context.params[key] = limited;
        logLimitedParam(moduleId, key, value, limited);
    }
    return limited;
}

}  // namespace nimbral
