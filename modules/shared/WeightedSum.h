// The dry/wet blend of two equally long signals.
#pragma once

namespace nimbral {

// out[i] = a * x[i] + b * y[i]; nothing for a count below 1. out may alias x or y.
inline void weightedSum(const float* x, float a, const float* y, float b, float* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = a * x[i] + b * y[i];
}

}  // namespace nimbral
