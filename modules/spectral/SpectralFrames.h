// Short-time Fourier helpers shared by the spectral modules: windows, smoothing, noise, page-backed scratch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <random>
#include <vector>

#include "engine/core/ModuleBase.h"
#include "engine/core/SampleBuffer.h"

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

// Young / van Vliet recursive Gaussian; no-op for sigma < 0.5 or fewer than 4 values.
void recursiveGaussianSmooth(float* values, int count, float sigma);
inline void recursiveGaussianSmooth(std::vector<float>& values, float sigma) {
    recursiveGaussianSmooth(values.data(), static_cast<int>(values.size()), sigma);
}

// Gradient noise of a real argument, 0 at every integer, deterministic per seed.
float fractalNoise(float x, std::uint32_t seed, int octaves);

// Zero-filled scratch straight from the page allocator: the large frame tables
// and accumulators are released to the system as soon as the call drops them.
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

// Calls the progress function when it is set.
inline void reportProgress(const ModuleProgress& progress, float fraction, const char* moduleId) {
    if (progress) progress(fraction, moduleId);
}

// An empty result that still carries the sample rate.
SampleBuffer emptyResult(int sampleRate);
// An unchanged copy of the input at its sample rate.
SampleBuffer copyOfInput(const float* input, int count, int sampleRate);

// Largest |x| over count floats.
float peakAbs(const float* data, std::size_t count);

// Scales data so its peak equals targetPeak; skipped when either peak is 0 (or
// the ratio would not be finite).
void matchPeak(float* data, int count, float targetPeak);
// When the peak exceeds ceiling, scales data so the peak becomes target.
void limitPeak(float* data, int count, float ceiling, float target);
// data[i] = (1 - wet) * dry[i] + wet * data[i].
void mixWithDry(float* data, const float* dry, int count, float wet);

}  // namespace nimbral::spectral
