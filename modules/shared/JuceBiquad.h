// A second-order section with JUCE's IIR coefficients and JUCE's exact arithmetic, inlined.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

#include <immintrin.h>

#include "core/EightLanes.h"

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
    // b0, b1, b2, a1, a2.
    std::array<float, 5> coefficients() const { return {b0_, b1_, b2_, a1_, a2_}; }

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

// Four sections with one set of coefficients in the lanes of SSE registers, each lane taking
// exactly JuceBiquad's steps (separate multiplies and adds in the same order), so a lane's
// results are those of a JuceBiquad of its own: independent channels share one core's work.
struct JuceBiquadLanes {
    __m128 b0, b1, b2, a1, a2;
    __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();

    explicit JuceBiquadLanes(const JuceBiquad& each) {
        const std::array<float, 5> c = each.coefficients();
        b0 = _mm_set1_ps(c[0]);
        b1 = _mm_set1_ps(c[1]);
        b2 = _mm_set1_ps(c[2]);
        a1 = _mm_set1_ps(c[3]);
        a2 = _mm_set1_ps(c[4]);
    }

    __m128 process(__m128 x) {
        const __m128 out = _mm_add_ps(_mm_mul_ps(b0, x), s0);
        s0 = _mm_add_ps(_mm_sub_ps(_mm_mul_ps(b1, x), _mm_mul_ps(a1, out)), s1);
        s1 = _mm_sub_ps(_mm_mul_ps(b2, x), _mm_mul_ps(a2, out));
        return out;
    }
};

// The first two lanes of up to four JuceBiquadLanes side by side in the eight lanes of an AVX
// register, each lane taking exactly the steps it takes there: several walks share one core's work.
struct JuceBiquadEight {
    __m256 b0, b1, b2, a1, a2, s0, s1;

    [[gnu::target("avx2")]] JuceBiquadEight(JuceBiquadLanes* const* parts, int count)
        : b0(_mm256_set1_ps(_mm_cvtss_f32(parts[0]->b0))),
          b1(_mm256_set1_ps(_mm_cvtss_f32(parts[0]->b1))),
          b2(_mm256_set1_ps(_mm_cvtss_f32(parts[0]->b2))),
          a1(_mm256_set1_ps(_mm_cvtss_f32(parts[0]->a1))),
          a2(_mm256_set1_ps(_mm_cvtss_f32(parts[0]->a2))) {
        const __m128* first[4] = {}, *second[4] = {};
        for (int k = 0; k < count; ++k) {
            first[k] = &parts[k]->s0;
            second[k] = &parts[k]->s1;
        }
        s0 = joinPairs(first, count);
        s1 = joinPairs(second, count);
    }
    // The states back into the parts they came from.
    [[gnu::target("avx2")]] void spread(JuceBiquadLanes* const* parts, int count) const {
        __m128* first[4] = {}, *second[4] = {};
        for (int k = 0; k < count; ++k) {
            first[k] = &parts[k]->s0;
            second[k] = &parts[k]->s1;
        }
        splitPairs(s0, first, count);
        splitPairs(s1, second, count);
    }

    [[gnu::target("avx2")]] __m256 process(__m256 x) {
        const __m256 out = _mm256_add_ps(_mm256_mul_ps(b0, x), s0);
        s0 = _mm256_add_ps(_mm256_sub_ps(_mm256_mul_ps(b1, x), _mm256_mul_ps(a1, out)), s1);
        s1 = _mm256_sub_ps(_mm256_mul_ps(b2, x), _mm256_mul_ps(a2, out));
        return out;
    }
};

}  // namespace nimbral
