// Modulation curves; smooth noise is polar-method normals through a running moving average.
#include "ModulationCurve.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "BlockMersenne.h"
#include "PolarNormals.h"

namespace nimbral {
namespace {

constexpr float kTwoPi = 6.2831855f;

// Standard normals from the curve's own generator.
class PolarNormals {
public:
    explicit PolarNormals(std::uint32_t seed) : rng_(seed == 0 ? 42u : seed) {}
    void fill(float* out, int count) { normals_.fill(rng_, out, count); }

private:
    BlockMersenne rng_;
    BulkPolarNormals<BlockMersenne> normals_;
};

// The moving-average window of smooth noise at a rate: a quarter period, at most half a second
// and the curve's length.
int smoothingWidth(int count, int sampleRate, float rateHz) {
    int w = 1;
    if (rateHz > 0.0f) {
        const float raw = 0.25f / rateHz * static_cast<float>(sampleRate);
        w = raw >= 2147483647.0f ? 2147483647 : static_cast<int>(raw);
    }
    w = std::min({std::max(w, 1), std::max(sampleRate / 2, 1), count});
    return std::max(w, 1);
}

}  // namespace

namespace detail {

// Standard normals through a forward moving average of w values (near the end fewer remain,
// but the divisor stays w), a block of values at a time: only the window's normals are kept.
class SmoothedNoise {
public:
    SmoothedNoise(int count, int w, std::uint32_t seed) : count_(count), w_(w), inv_(1.0f / static_cast<float>(w)),
                                                         normals_(seed) {
        if (w_ > 1) {
            window_.resize(static_cast<std::size_t>(w));
            normals_.fill(window_.data(), w_);
            for (float v : window_) running_ += v;
        }
    }

    // The next count values.
    void fill(float* out, int count) {
        if (w_ <= 1) {
            normals_.fill(out, count);
            i_ += count;
            return;
        }
        // A new normal enters while i + w is still inside the curve.
        const long long entering = std::clamp<long long>(static_cast<long long>(count_) - w_ - i_, 0, count);
        fresh_.resize(static_cast<std::size_t>(entering));
        normals_.fill(fresh_.data(), static_cast<int>(entering));
        for (int k = 0; k < count; ++k) {
            out[k] = inv_ * static_cast<float>(running_);
            float& slot = window_[static_cast<std::size_t>(slot_)];
            const float leaving = slot;
            if (k < entering) {
                slot = fresh_[static_cast<std::size_t>(k)];
                running_ += slot;
            }
            running_ -= leaving;
            if (++slot_ == w_) slot_ = 0;
        }
        i_ += count;
    }

private:
    int count_;
    int w_;
    float inv_;
    PolarNormals normals_;
    std::vector<float> window_;
    std::vector<float> fresh_;
    double running_ = 0.0;
    long long i_ = 0;
    int slot_ = 0;
};

}  // namespace detail

namespace {

// Values are made this many at a time, and cancel is polled once for each block.
constexpr int kNoiseBlock = static_cast<int>(CancelCheck::kPollInterval);

}  // namespace

void fillSineCurve(float* out, int from, int count, int sampleRate, float rateHz, float phase) {
    if (sampleRate == 0) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    if (!std::isfinite(rateHz)) rateHz = 0.0f;
    if (!std::isfinite(phase)) phase = 0.0f;
    const float invRate = 1.0f / static_cast<float>(sampleRate);
    const float omega = rateHz * kTwoPi;
    const float offset = phase * kTwoPi;
    for (int k = 0; k < count; ++k)
        out[k] = 0.5f + 0.5f * std::sin(static_cast<float>(from + k) * invRate * omega + offset);
}

std::vector<float> generateModulationCurve(int sampleCount, int sampleRate, float rateHz, int shape, float phase,
                                           std::uint32_t seed, const CancelCheck& cancel) {
    std::vector<float> curve(static_cast<std::size_t>(std::max(sampleCount, 0)), 0.0f);
    if (curve.empty() || sampleRate == 0) return curve;
    if (!std::isfinite(rateHz)) rateHz = 0.0f;
    if (shape == 2) {
        // The whole curve is at hand: one walk of the generator, then the range from the values.
        detail::SmoothedNoise noise(sampleCount, smoothingWidth(sampleCount, sampleRate, rateHz), seed);
        for (int from = 0; from < sampleCount; from += kNoiseBlock) {
            cancel.poll();
            noise.fill(curve.data() + from, std::min(kNoiseBlock, sampleCount - from));
        }
        const auto [lo, hi] = std::minmax_element(curve.begin(), curve.end());
        const float low = *lo;
        const float range = *hi - low;
        if (range > 1e-8f) {
            for (float& v : curve) v = (v - low) / range;
        }
        return curve;
    }
    ModulationCurveReader reader(sampleCount, sampleRate, rateHz, shape, phase, seed);
    constexpr int kBlock = static_cast<int>(CancelCheck::kPollInterval);
    for (int from = 0; from < sampleCount; from += kBlock) {
        cancel.poll();
        reader.read(curve.data() + from, std::min(kBlock, sampleCount - from));
    }
    return curve;
}

ModulationCurveReader::ModulationCurveReader(int sampleCount, int sampleRate, float rateHz, int shape, float phase,
                                             std::uint32_t seed, const CancelCheck& cancel)
    : sampleCount_(std::max(sampleCount, 0)),
      sampleRate_(sampleRate),
      rateHz_(std::isfinite(rateHz) ? rateHz : 0.0f),
      shape_(shape),
      phase_(std::isfinite(phase) ? phase : 0.0f) {
    if (shape_ != 2 || sampleCount_ == 0 || sampleRate_ == 0) return;
    const int w = smoothingWidth(sampleCount_, sampleRate_, rateHz_);
    detail::SmoothedNoise first(sampleCount_, w, seed);
    std::vector<float> block(static_cast<std::size_t>(std::min(kNoiseBlock, sampleCount_)));
    float low = 0.0f;
    float high = 0.0f;
    for (int from = 0; from < sampleCount_; from += kNoiseBlock) {
        if (from > 0) cancel.poll();
        const int count = std::min(kNoiseBlock, sampleCount_ - from);
        first.fill(block.data(), count);
        int k = 0;
        if (from == 0) low = high = block[k++];
        for (; k < count; ++k) {
            const float v = block[static_cast<std::size_t>(k)];
            if (v < low) low = v;
            if (!(v < high)) high = v;
        }
    }
    low_ = low;
    range_ = high - low;
    noise_ = std::make_unique<detail::SmoothedNoise>(sampleCount_, w, seed);
}

ModulationCurveReader::~ModulationCurveReader() = default;

void ModulationCurveReader::read(float* out, int count) {
    const int from = next_;
    next_ += count;
    if (shape_ == 2 && sampleRate_ != 0) {
        noise_->fill(out, count);
        if (range_ > 1e-8f)
            for (int k = 0; k < count; ++k) out[k] = (out[k] - low_) / range_;
        return;
    }
    readAt(out, from, count);
}

void ModulationCurveReader::readAt(float* out, int from, int count) const {
    if (sampleRate_ == 0) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    const float invRate = 1.0f / static_cast<float>(sampleRate_);
    switch (shape_) {
        case 0:
            fillSineCurve(out, from, count, sampleRate_, rateHz_, phase_);
            break;
        case 1:
            for (int k = 0; k < count; ++k) {
                // x - trunc(x) is exactly fmod(x, 1) for every finite x but the sign of a zero
                // result, which the fold below does not see.
                const float x = static_cast<float>(from + k) * invRate * rateHz_ + phase_;
                float p = x - std::trunc(x);
                if (p < 0.0f) p += 1.0f;
                out[k] = std::fabs(2.0f * p - 1.0f);
            }
            break;
        case 3: {
            long long period = sampleCount_;
            if (rateHz_ > 0.0f) {
                const float raw = static_cast<float>(sampleRate_) / rateHz_;
                period = raw >= 2147483647.0f ? 2147483647LL : static_cast<long long>(raw);
            }
            period = std::max(period, 1LL);
            const float invPeriod = 1.0f / static_cast<float>(period);
            for (int k = 0; k < count; ++k)
                out[k] = std::exp(static_cast<float>((from + k) % period) * invPeriod * -4.0f);
            break;
        }
        default:
            std::fill(out, out + count, 0.0f);
            break;
    }
}

}  // namespace nimbral
