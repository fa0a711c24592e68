// Cubic rate change into a temporary buffer, then the phase-vocoder length restore.
#include "modules/pitch/RateChangeShift.h"

#include <algorithm>
#include <vector>

#include "modules/pitch/CubicResampler.h"
#include "modules/pitch/LengthRestore.h"

namespace nimbral {

void rateChangeShift(const float* source, int n, float ratio, int m, float* out, const CancelCheck& cancel) {
    if (n <= 0) return;
    if (m <= 0) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    std::vector<float> rateChanged(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) {
        cancel.pollAt(i);
        rateChanged[static_cast<std::size_t>(i)] = cubicKernel(source, n, static_cast<double>(i) * ratio);
    }
    if (m == 1) {
        std::fill(out, out + n, rateChanged[0]);
        return;
    }
    restoreLength(rateChanged.data(), m, out, n, cancel);
}

}  // namespace nimbral
