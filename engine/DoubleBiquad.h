// A second-order section in transposed direct form II with double-precision state, for
// filters whose poles sit close to the unit circle (low corner frequencies).
#pragma once

#include <cmath>

#include <emmintrin.h>

namespace nimbral {

struct DoubleBiquad {
    double b0, b1, b2, a1, a2;
    double s1 = 0.0, s2 = 0.0;

    double process(double x) {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Two sections with one set of coefficients in the lanes of an SSE register, each lane taking
// exactly DoubleBiquad's steps (separate multiplies and adds in the same order), so a lane's
// results are those of a DoubleBiquad of its own: two channels share one core's work.
struct DoubleBiquadLanes {
    __m128d b0, b1, b2, a1, a2;
    __m128d s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd();

    explicit DoubleBiquadLanes(const DoubleBiquad& each)
        : b0(_mm_set1_pd(each.b0)), b1(_mm_set1_pd(each.b1)), b2(_mm_set1_pd(each.b2)), a1(_mm_set1_pd(each.a1)),
          a2(_mm_set1_pd(each.a2)) {}

    __m128d process(__m128d x) {
        const __m128d y = _mm_add_pd(_mm_mul_pd(b0, x), s1);
        s1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(b1, x), _mm_mul_pd(a1, y)), s2);
        s2 = _mm_sub_pd(_mm_mul_pd(b2, x), _mm_mul_pd(a2, y));
        return y;
    }
};

// Second-order Butterworth sections (bilinear transform with pre-warping, Q = 1/sqrt(2)).
// The low-pass and the high-pass at one frequency share their denominator exactly.
inline DoubleBiquad butterworthHighPass(double hz, int sampleRate) {
    const double k = std::tan(hz * M_PI / sampleRate);
    const double sqrt2 = std::sqrt(2.0);
    const double norm = 1.0 / (1.0 + sqrt2 * k + k * k);
    return {norm, -2.0 * norm, norm, 2.0 * (k * k - 1.0) * norm, (1.0 - sqrt2 * k + k * k) * norm};
}

inline DoubleBiquad butterworthLowPass(double hz, int sampleRate) {
    DoubleBiquad f = butterworthHighPass(hz, sampleRate);
    const double k = std::tan(hz * M_PI / sampleRate);
    const double low = k * k * f.b0;
    f.b0 = low;
    f.b1 = 2.0 * low;
    f.b2 = low;
    return f;
}

}  // namespace nimbral
