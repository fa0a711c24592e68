// A second-order section in transposed direct form II with double-precision state, for
// filters whose poles sit close to the unit circle (low corner frequencies).
#pragma once

#include <cmath>

#include <immintrin.h>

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

// The lanes of two DoubleBiquadLanes side by side in an AVX register (the second's may be
// zeros), each lane taking exactly the steps it takes there: two pairs of channels share a core.
struct DoubleBiquadFour {
    __m256d b0, b1, b2, a1, a2, s1, s2;

    [[gnu::target("avx2")]] DoubleBiquadFour(const DoubleBiquadLanes& low, const DoubleBiquadLanes* high)
        : b0(_mm256_set_m128d(low.b0, low.b0)),
          b1(_mm256_set_m128d(low.b1, low.b1)),
          b2(_mm256_set_m128d(low.b2, low.b2)),
          a1(_mm256_set_m128d(low.a1, low.a1)),
          a2(_mm256_set_m128d(low.a2, low.a2)),
          s1(_mm256_set_m128d(high != nullptr ? high->s1 : _mm_setzero_pd(), low.s1)),
          s2(_mm256_set_m128d(high != nullptr ? high->s2 : _mm_setzero_pd(), low.s2)) {}
    // The states back into the sections they came from.
    [[gnu::target("avx2")]] void spread(DoubleBiquadLanes& low, DoubleBiquadLanes* high) const {
        low.s1 = _mm256_castpd256_pd128(s1);
        low.s2 = _mm256_castpd256_pd128(s2);
        if (high == nullptr) return;
        high->s1 = _mm256_extractf128_pd(s1, 1);
        high->s2 = _mm256_extractf128_pd(s2, 1);
    }

    [[gnu::target("avx2")]] __m256d process(__m256d x) {
        const __m256d y = _mm256_add_pd(_mm256_mul_pd(b0, x), s1);
        s1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(b1, x), _mm256_mul_pd(a1, y)), s2);
        s2 = _mm256_sub_pd(_mm256_mul_pd(b2, x), _mm256_mul_pd(a2, y));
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
