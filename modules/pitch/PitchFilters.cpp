// Low-pass pairs over JUCE's IIR filter and coefficient maker.
#include "modules/pitch/PitchFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace nimbral {
namespace {

using Filter = juce::dsp::IIR::Filter<float>;
using Coefficients = juce::dsp::IIR::Coefficients<float>;

// The clamp needs 0.499 * sampleRate to be at least 1, so callers must turn away rates of 2 Hz or
// less first. At 48000 Hz a cutoff of 30000, or a NaN, ends up as 23952.
Coefficients::Ptr lowPassCoefficients(int sampleRate, float cutoffHz, float q) {
    const float nyquist = 0.5f * static_cast<float>(sampleRate);
    // A cutoff at or past Nyquist makes the bilinear transform blow up.
    const float safeCutoff = std::clamp(std::isfinite(cutoffHz) ? cutoffHz : nyquist, 1.0f, 0.499f * sampleRate);
    const float safeQ = std::isfinite(q) && q > 0.01f ? q : kButterworthQ;
    return Coefficients::makeLowPass(static_cast<double>(sampleRate), std::min(safeCutoff, nyquist), safeQ);
}

}  // namespace

// Both filters point at the same coefficients but each keeps its own delay state, so they can run
// in series.
struct LowPassPairStream::Pair {
    explicit Pair(const Coefficients::Ptr& coefficients) : first(coefficients), second(coefficients) {
        first.reset();
        second.reset();
    }
    Filter first;
    Filter second;
};

LowPassPairStream::LowPassPairStream(int sampleRate, float cutoffHz, float q) {
    if (sampleRate > 2) pair_ = std::make_unique<Pair>(lowPassCoefficients(sampleRate, cutoffHz, q));
}

// Defaulted here because unique_ptr can only delete Pair where its full definition is visible.
LowPassPairStream::~LowPassPairStream() = default;

// Filter state carries over between calls, so blocks must come in signal order; without a pair the
// data stays as it is.
void LowPassPairStream::process(float* data, int count) {
    if (!pair_) return;
    for (int i = 0; i < count; ++i) data[i] = pair_->second.processSample(pair_->first.processSample(data[i]));
}

void lowPassPairForward(float* data, int count, int sampleRate, float cutoffHz, float q,
                        const CancelCheck& cancel) {
    if (count <= 0) return;
    LowPassPairStream pair(sampleRate, cutoffHz, q);
    // Splitting into blocks only spaces out the cancel polls; the carried state keeps block edges
    // out of the result.
    constexpr int kBlock = static_cast<int>(CancelCheck::kPollInterval);
    for (int from = 0; from < count; from += kBlock) {
        cancel.poll();
        pair.process(data + from, std::min(kBlock, count - from));
    }
}

void lowPassPairZeroPhase(float* data, int count, int sampleRate, float cutoffHz, float q,
                          const CancelCheck& cancel) {
    if (count <= 0 || sampleRate <= 2) return;
    const auto coefficients = lowPassCoefficients(sampleRate, cutoffHz, q);
    Filter first(coefficients);
    Filter second(coefficients);
    first.reset();
    second.reset();
    for (int i = 0; i < count; ++i) {
        cancel.pollAt(i);
        data[i] = second.processSample(first.processSample(data[i]));
    }
    // Clears the forward pass's final state, which would otherwise ring into the end of the
    // signal. The backward run cancels the phase shift and applies the attenuation again: at Q
    // 0.707 the gain at the cutoff is 0.707^4, about 0.25.
    first.reset();
    second.reset();
    for (int i = count - 1; i >= 0; --i) {
        cancel.pollAt(i);
        data[i] = second.processSample(first.processSample(data[i]));
    }
}

}  // namespace nimbral
