// Short-time Fourier helpers shared by the spectral modules: windows, smoothing, noise, page-backed scratch.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <random>
#include <vector>

#include "core/ModuleBase.h"
#include "core/SampleBuffer.h"
#include "modules/shared/ModuleResult.h"

namespace nimbral::spectral {

// Periodic Hann (analysis) and its square root (synthesis): with window-weight
// normalisation the overlap-add of w·s frames gives back the signal.
struct WindowPair {
    std::vector<float> analysis;
    std::vector<float> synthesis;
};
WindowPair makeHannWindowPair(int n);

// Zero-phase one-pole smoothing, two forward/backward pass pairs; no-op for
// strength < 0.1 or count <= 2.
void smoothAcrossBins(float* values, int count, float strength);
// The same smoothing over values[i * stride] (one bin across a frame-major table).
void smoothStrided(float* base, int count, std::size_t stride, float strength);

// smoothStrided over every column of a rows x columns frame-major table at once: the
// same arithmetic per column, but walking whole rows keeps the table in cache order.
void smoothColumns(float* table, int rows, int columns, float strength, const CancelCheck& cancel = {});
// smoothColumns with the columns split into slices smoothed on the worker pool's cores: each
// column sees the same arithmetic, so the table ends the same.
void smoothColumnsInParallel(float* table, int rows, int columns, float strength, const CancelCheck& cancel = {});

// The window weight an overlap-add accumulates, worked out per position instead of kept at full
// length: frame f (0 .. frames - 1) covers positions f * hop up to f * hop + window length and
// below limit, and a position's weight is the sum of analysis * synthesis over the frames that
// cover it, added in frame order (the same terms in the same order as a zeroed accumulator that
// every frame adds into).
class OverlapWeights {
public:
    OverlapWeights(const WindowPair& windows, int hop, int frames, std::size_t limit);
    // The same with each frame's own weights given (products[i]: the weight at offset i of a frame).
    OverlapWeights(std::vector<float> products, int hop, int frames, std::size_t limit);
    // The weights of positions from .. from + count - 1 (all below limit).
    void fill(float* out, std::size_t from, int count) const;
    // The largest weight over positions 0 .. limit - 1.
    float peak() const;
    // Calls use(from, length, weights) for consecutive blocks of positions covering 0 .. limit - 1.
    template <class Use>
    void forEachBlock(Use&& use) const {
        std::vector<float> weights(std::min<std::size_t>(limit_, std::size_t{1} << 16));
        for (std::size_t from = 0; from < limit_; from += weights.size()) {
            const int length = static_cast<int>(std::min(weights.size(), limit_ - from));
            fill(weights.data(), from, length);
            use(from, length, static_cast<const float*>(weights.data()));
        }
    }

private:
    std::vector<float> products_;
    std::size_t hop_;
    std::size_t frames_;
    std::size_t limit_;
};

// Young / van Vliet recursive Gaussian; no-op for sigma < 0.5 or fewer than 4 values.
void recursiveGaussianSmooth(float* values, int count, float sigma);
inline void recursiveGaussianSmooth(std::vector<float>& values, float sigma) {
    recursiveGaussianSmooth(values.data(), static_cast<int>(values.size()), sigma);
}

// Gradient noise of a real argument, 0 at every integer, deterministic per seed.
// A NoisePoint holds everything that depends on the argument alone, so many seeds
// (one per frequency bin) can be sampled at one argument for the cost of the hashes.
struct NoisePoint {
    static constexpr int kMaxOctaves = 8;
    int octaves = 0;
    std::int64_t cell[kMaxOctaves] = {};
    float weightLow[kMaxOctaves] = {};   // for the lattice point below, amplitude-normalised
    float weightHigh[kMaxOctaves] = {};  // for the lattice point above
};
inline NoisePoint makeNoisePoint(float x, int octaves) {
    NoisePoint p;
    p.octaves = octaves < 0 ? 0 : (octaves > NoisePoint::kMaxOctaves ? NoisePoint::kMaxOctaves : octaves);
    // Amplitudes 1, 1/2, 1/4 ... normalised by their sum 2 - 2^(1 - octaves).
    const float amplitudeSum = 2.0f - std::ldexp(2.0f, -p.octaves);
    float frequency = 1.0f;
    float share = 1.0f / amplitudeSum;
    for (int o = 0; o < p.octaves; ++o) {
        const float v = x * frequency;
        const float cell = std::floor(v);
        const float f = v - cell;
        const float s = f * f * (3.0f - 2.0f * f);
        p.cell[o] = static_cast<std::int64_t>(cell);
        p.weightLow[o] = share * f * (1.0f - s);
        p.weightHigh[o] = share * (f - 1.0f) * s;
        frequency *= 2.0f;
        share *= 0.5f;
    }
    return p;
}

inline float latticeGradient(std::int64_t n, std::uint32_t octaveSeed) {
    std::uint32_t z = (static_cast<std::uint32_t>(n) * 2654435761u) ^ octaveSeed;
    z = (z ^ (z >> 16)) * 73244475u;
    z = z ^ (z >> 16);
    return static_cast<float>(static_cast<std::int32_t>(z)) * (1.0f / 2147483648.0f);
}

inline float fractalNoise(const NoisePoint& p, std::uint32_t seed) {
    float sum = 0.0f;
    for (int o = 0; o < p.octaves; ++o) {
        const std::uint32_t octaveSeed = seed + 7919u * static_cast<std::uint32_t>(o);
        sum += latticeGradient(p.cell[o], octaveSeed) * p.weightLow[o] +
               latticeGradient(p.cell[o] + 1, octaveSeed) * p.weightHigh[o];
    }
    return sum;
}

inline float fractalNoise(float x, std::uint32_t seed, int octaves) {
    return fractalNoise(makeNoisePoint(x, octaves), seed);
}

// Zero-filled scratch straight from the page allocator: the large frame tables
// and accumulators are released to the system as soon as the call drops them.
// A table read once from front to back can hand its read part back as it goes.
class PageArray {
public:
    PageArray() = default;
    explicit PageArray(std::size_t count);
    ~PageArray();
    PageArray(const PageArray&) = delete;
    PageArray& operator=(const PageArray&) = delete;
    PageArray(PageArray&& other) noexcept;
    PageArray& operator=(PageArray&& other) noexcept;

    float* data() { return data_; }
    const float* data() const { return data_; }
    std::size_t size() const { return count_; }
    float& operator[](std::size_t i) { return data_[i]; }
    float operator[](std::size_t i) const { return data_[i]; }
    void reset();
    // Gives the whole pages below element count back to the system; they must not be read again.
    void releaseFront(std::size_t count);

private:
    float* data_ = nullptr;
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
};

// Reads a parameter like resolveParam, but an infinite value counts as unset
// too, and the result is limited to [lo, hi] (written back when changed, so the
// logged value is the one in effect).
float readParam(const std::string& key, ModuleContext& ctx, float drawMin, float drawMax, std::mt19937& rng,
                float lo, float hi);

// An unchanged copy of the input at its sample rate.
SampleBuffer copyOfInput(const float* input, int count, int sampleRate);

// Largest |x| over count floats.
float peakAbs(const float* data, std::size_t count);

// Scales data so its peak equals targetPeak; skipped when either peak is 0 (or
// the ratio would not be finite).
void matchPeak(float* data, int count, float targetPeak);
// data[i] = (1 - wet) * dry[i] + wet * data[i].
void mixWithDry(float* data, const float* dry, int count, float wet);

}  // namespace nimbral::spectral
