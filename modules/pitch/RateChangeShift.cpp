// Cubic rate change read window by window into the phase-vocoder length restore.
#include "modules/pitch/RateChangeShift.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/WorkerPool.h"
#include "modules/pitch/CubicResampler.h"
#include "modules/pitch/PitchFilters.h"

namespace nimbral {
namespace {

// The source samples the rate change reads: the source itself, or the source through a
// forward smoothing pair run only as far as the reading has come, keeping just the
// samples still ahead of it.
class ShiftSource {
public:
    ShiftSource(const float* source, int n, LowPassPairStream* smoothing)
        : source_(source), n_(n), smoothing_(smoothing) {}

    // Makes samples lo..hi (clamped into the signal) readable; lo never moves back.
    void prepare(long long lo, long long hi) {
        if (smoothing_ == nullptr) return;
        lo = std::clamp<long long>(lo, 0, n_ - 1);
        hi = std::clamp<long long>(hi, 0, n_ - 1);
        if (lo > base_) {
            const long long drop = std::min<long long>(lo - base_, static_cast<long long>(smoothed_.size()));
            smoothed_.erase(smoothed_.begin(), smoothed_.begin() + static_cast<std::ptrdiff_t>(drop));
            base_ += drop;
        }
        const long long end = base_ + static_cast<long long>(smoothed_.size());
        if (hi < end) return;
        const std::size_t old = smoothed_.size();
        smoothed_.insert(smoothed_.end(), source_ + end, source_ + hi + 1);
        smoothing_->process(smoothed_.data() + old, static_cast<int>(hi + 1 - end));
    }

    float at(int k) const {
        return smoothing_ == nullptr ? source_[k] : smoothed_[static_cast<std::size_t>(k - base_)];
    }

private:
    const float* source_;
    int n_;
    LowPassPairStream* smoothing_;
    std::vector<float> smoothed_;
    long long base_ = 0;
};

}  // namespace

void rateChangeShiftStreamed(const float* source, int n, float ratio, int m, const TargetSink& sink,
                             LowPassPairStream* smoothing, const CancelCheck& cancel) {
    if (n <= 0) return;
    ShiftSource shiftSource(source, n, smoothing);
    const auto rateChangedAt = [&](long long i) {
        return cubicAt(n, static_cast<double>(i) * ratio, [&](int k) { return shiftSource.at(k); });
    };
    if (m <= 0 || m == 1) {
        float value = 0.0f;
        if (m == 1) {
            shiftSource.prepare(-1, 2);
            value = rateChangedAt(0);
        }
        const std::vector<float> block(static_cast<std::size_t>(std::min(n, 1 << 15)), value);
        for (long long from = 0; from < n; from += static_cast<long long>(block.size()))
            sink(from, static_cast<int>(std::min<long long>(static_cast<long long>(block.size()), n - from)),
                 block.data());
        return;
    }
    // The rate-changed signal exists a window at a time; every sample on its own, in
    // blocks spread over the cores.
    const auto read = [&](long long from, int count, float* dest) {
        const long long first = std::clamp<long long>(from, 0, m);
        const long long last = std::clamp<long long>(from + count, 0, m);
        if (last > first)
            shiftSource.prepare(static_cast<long long>(std::floor(static_cast<double>(first) * ratio)) - 1,
                                static_cast<long long>(std::floor(static_cast<double>(last - 1) * ratio)) + 2);
        constexpr int kBlock = 1 << 13;
        parallelFor((count + kBlock - 1) / kBlock, [&](int b) {
            const int end = std::min(count, (b + 1) * kBlock);
            for (int k = b * kBlock; k < end; ++k) {
                const long long i = from + k;
                dest[k] = i >= 0 && i < m ? rateChangedAt(i) : 0.0f;
            }
        });
    };
    cancel.poll();
    restoreLengthStreamed(read, m, n, sink, cancel);
}

void rateChangeShift(const float* source, int n, float ratio, int m, float* out, const CancelCheck& cancel) {
    rateChangeShiftStreamed(
        source, n, ratio, m,
        [out](long long from, int count, const float* samples) {
            std::memcpy(out + from, samples, static_cast<std::size_t>(count) * sizeof(float));
        },
        nullptr, cancel);
}

}  // namespace nimbral
