// Catmull-Rom kernel and the whole-buffer resampler built on it.
#include "modules/pitch/CubicResampler.h"

#include <algorithm>
#include <cmath>

namespace nimbral {

float cubicKernel(const float* s, int n, double x) {
    if (n <= 0) return 0.0f;
    const double whole = std::floor(x);
    const auto t = static_cast<float>(x - whole);
    // Clamp before converting: positions far outside the signal must not overflow int.
    const double clamped = std::clamp(whole, -2.0, static_cast<double>(n) + 1.0);
    const int i = static_cast<int>(clamped);
    auto at = [&](int k) { return s[std::clamp(k, 0, n - 1)]; };
    const float y0 = at(i - 1);
    const float y1 = at(i);
    const float y2 = at(i + 1);
    const float y3 = at(i + 2);
    return y1 + 0.5f * ((y2 - y0) * t + (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3) * t * t +
                        (3.0f * y1 - y0 - 3.0f * y2 + y3) * t * t * t);
}

SampleBuffer resampleCubic(const float* source, int n, int m, const CancelCheck& cancel) {
    if (n <= 0 || m <= 0 || source == nullptr) return {};
    ScopedSampleBuffer out(makeSampleBuffer(nullptr, m));
    float* y = out.get().data;
    if (m == 1) {
        y[0] = source[0];
        return out.release();
    }
    const double step = static_cast<double>(n - 1) / static_cast<double>(m - 1);
    for (int j = 0; j < m; ++j) {
        cancel.pollAt(j);
        y[j] = cubicKernel(source, n, static_cast<double>(j) * step);
    }
    return out.release();
}

}  // namespace nimbral
