// A second-order section with JUCE's IIR coefficients and JUCE's exact arithmetic, inlined.
#pragma once

#include <juce_dsp/juce_dsp.h>

namespace nimbral {

// Same transposed direct form II, operation order and single precision as
// juce::dsp::IIR::Filter<float>::processSample for order 2, so results are identical;
// inlining it matters because the master chain filters every sample several times.
class JuceBiquad {
public:
    // Passes samples through unchanged until given coefficients.
    JuceBiquad() = default;
    explicit JuceBiquad(const juce::dsp::IIR::Coefficients<float>::Ptr& coefficients) {
        jassert(coefficients != nullptr && coefficients->getFilterOrder() == 2);
        const float* c = coefficients->getRawCoefficients();
        b0_ = c[0];
        b1_ = c[1];
        b2_ = c[2];
        a1_ = c[3];
        a2_ = c[4];
    }
    // New coefficients from here on; the state carries over, as when a JUCE filter's
    // coefficients are reassigned.
    void takeCoefficients(const juce::dsp::IIR::Coefficients<float>& coefficients) {
        const float* c = coefficients.getRawCoefficients();
        b0_ = c[0];
        b1_ = c[1];
        b2_ = c[2];
        a1_ = c[3];
        a2_ = c[4];
    }
    float process(float x) {
        const float out = (b0_ * x) + s0_;
        s0_ = (b1_ * x) - (a1_ * out) + s1_;
        s1_ = (b2_ * x) - (a2_ * out);
        return out;
    }

private:
    float b0_ = 1.0f, b1_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
    float s0_ = 0.0f, s1_ = 0.0f;
};

}  // namespace nimbral
