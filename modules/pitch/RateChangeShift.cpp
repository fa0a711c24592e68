// Cubic rate change into a temporary buffer, then the phase-vocoder length restore.
#include "modules/pitch/RateChangeShift.h"

#include <algorithm>
#include <vector>

#include "core/WorkerPool.h"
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
    // Every sample on its own: blocks spread over the cores.
    constexpr int kBlock = 1 << 16;
    cancel.poll();
    parallelFor((m + kBlock - 1) / kBlock, [&](int b) {
        const int end = std::min(m, (b + 1) * kBlock);
        for (int i = b * kBlock; i < end; ++i)
            rateChanged[static_cast<std::size_t>(i)] = cubicKernel(source, n, static_cast<double>(i) * ratio);
    });
    cancel.poll();
    if (m == 1) {
        std::fill(out, out + n, rateChanged[0]);
        return;
    }
    restoreLength(rateChanged.data(), m, out, n, cancel);
}

}  // namespace nimbral
