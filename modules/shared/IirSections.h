// Second-order low-pass and high-pass sections built with JUCE's coefficient makers.
#pragma once

#include <cstddef>

#include <juce_dsp/juce_dsp.h>

#include "core/ModuleBase.h"

namespace nimbral::fx {

using Biquad = juce::dsp::IIR::Filter<float>;
using BiquadCoefficients = juce::dsp::IIR::Coefficients<float>;

inline constexpr float kButterworthQ = 0.70710678f;

// The makers divide by tan(pi f / rate): a cut-off at or below 0 Hz or past
// Nyquist yields infinite or unstable coefficients, so frequencies are kept
// inside (0, 0.49 x rate) before the design.
float designableFrequency(double sampleRate, float frequency);

BiquadCoefficients::Ptr lowPassCoefficients(double sampleRate, float frequency, float q = kButterworthQ);
BiquadCoefficients::Ptr highPassCoefficients(double sampleRate, float frequency, float q = kButterworthQ);

// A fresh section (state at zero) with its own coefficients.
Biquad lowPassSection(double sampleRate, float frequency, float q = kButterworthQ);
Biquad highPassSection(double sampleRate, float frequency, float q = kButterworthQ);

// Runs the section over data in place, polling cancel as it goes.
inline void runSection(Biquad& section, float* data, std::size_t count, const CancelCheck& cancel = {}) {
    for (std::size_t i = 0; i < count; ++i) {
        cancel.pollAt(static_cast<std::int64_t>(i));
        data[i] = section.processSample(data[i]);
    }
}

}  // namespace nimbral::fx
