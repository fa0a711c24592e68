// Small steps every pitch-family module repeats: progress reports, the peak guard, clamping.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/BufferOps.h"
#include "core/ModuleBase.h"
#include "modules/shared/ModuleResult.h"

namespace nimbral {

// Scales the buffer to `target` when its peak exceeds `threshold`.
inline void applyPeakGuard(float* data, int count, float threshold, float target) {
    const float peak = computePeak(data, count);
    if (peak > threshold && std::isfinite(peak)) scaleBuffer(data, count, target / peak);
}

// A parameter limited to what the module can process; the limited value is
// written back so the logged value is the one in effect.
inline float limitParam(ModuleContext& context, const char* key, float value, float lo, float hi, float fallback) {
    const float limited = std::isfinite(value) ? std::clamp(value, lo, hi) : std::clamp(fallback, lo, hi);
    if (limited != value) context.params[key] = limited;
    return limited;
}

}  // namespace nimbral
