// Reads of a signal between its samples (linear interpolation at clamped positions), one or many at once.
#pragma once

#include <algorithm>

namespace nimbral {

// Linear interpolation at a clamped read position of a signal of n samples, of which x holds
// the samples from base on.
[[gnu::always_inline]] inline float readAt(const float* x, int base, int n, double pos) {
    pos = std::clamp(pos, 0.0, static_cast<double>(n - 1));
    // The clamp keeps a NaN, which no int can hold: it takes the first sample's index, as the AVX2
    // form's truncation and clamp give it, and carries on into the blend.
    const int k = static_cast<int>(pos >= 0.0 ? pos : 0.0);
    const float f = static_cast<float>(pos - k);
    return (1.0f - f) * x[k - base] + f * x[std::min(k + 1, n - 1) - base];
}

// out[i] = readAt(x, base, n, positions[i]) for every i, bit for bit, four at a time where the
// processor has AVX2.
void readAtEach(const float* x, int base, int n, const double* positions, float* out, int count);

}  // namespace nimbral
