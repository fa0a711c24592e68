// Catmull-Rom reading of a signal at fractional positions, shared by the pitch-moving modules.
#pragma once

#include <algorithm>
#include <cmath>

#include "core/ModuleBase.h"
#include "core/SampleBuffer.h"

namespace nimbral {

// The Catmull-Rom spline through samples i-1..i+2 of an n-sample signal at x = i + t,
// each read as at(k); indices are clamped into 0..n-1, so positions past either end
// read the edge sample.
template <class Read>
float cubicAt(int n, double x, const Read& at) {
    if (n <= 0) return 0.0f;
    const double whole = std::floor(x);
    const auto t = static_cast<float>(x - whole);
    // Clamp before converting: positions far outside the signal must not overflow int.
    const double clamped = std::clamp(whole, -2.0, static_cast<double>(n) + 1.0);
    const int i = static_cast<int>(clamped);
    const auto sample = [&](int k) { return at(std::clamp(k, 0, n - 1)); };
    const float y0 = sample(i - 1);
    const float y1 = sample(i);
    const float y2 = sample(i + 1);
    const float y3 = sample(i + 2);
    return y1 + 0.5f * ((y2 - y0) * t + (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3) * t * t +
                        (3.0f * y1 - y0 - 3.0f * y2 + y3) * t * t * t);
}

// cubicAt over the samples s[0..n-1].
inline float cubicKernel(const float* s, int n, double x) {
    return cubicAt(n, x, [s](int k) { return s[k]; });
}

// m samples spanning the same stretch of signal as the n source samples:
// output j is the source at j * (n - 1) / (m - 1). Empty when n or m is not
// positive; for m = 1 the first source sample.
SampleBuffer resampleCubic(const float* source, int n, int m, const CancelCheck& cancel = {});

}  // namespace nimbral
