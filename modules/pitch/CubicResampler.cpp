// The whole-buffer resampler built on the Catmull-Rom kernel.
#include "modules/pitch/CubicResampler.h"

#include <algorithm>
#include <cmath>

namespace nimbral {

// Resamples a whole buffer by evaluating cubicKernel once per output sample at evenly spaced
// source positions.
SampleBuffer resampleCubic(const float* source, int n, int m, const CancelCheck& cancel) {
    if (n <= 0 || m <= 0 || source == nullptr) return {};
    ScopedSampleBuffer out(makeSampleBuffer(nullptr, m));
    float* y = out.get().data;
    if (m == 1) {
        y[0] = source[0];
        return out.release();
    }
    // With m at least 2 here, the divisor is never zero; n = 5 and m = 9 step by 0.5.
    const double step = static_cast<double>(n - 1) / static_cast<double>(m - 1);
    for (int j = 0; j < m; ++j) {
        cancel.pollAt(j);
        y[j] = cubicKernel(source, n, static_cast<double>(j) * step);
    }
    return out.release();
}

}  // namespace nimbral
