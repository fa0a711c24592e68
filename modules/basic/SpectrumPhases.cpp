// A bin's magnitude, the sin and cos of its new phase, and their products, bin by bin.
#include "modules/basic/SpectrumPhases.h"

#include <cmath>

#include <immintrin.h>

#include "core/VectorClones.h"

namespace nimbral {
namespace {

constexpr float kTwoOverPi = 0.63661977f;
constexpr float kHalfPi1 = 1.5703125f, kHalfPi2 = 4.837512969970703125e-4f, kHalfPi3 = 7.54978995489188216e-8f;
constexpr float kRoundMagic = 12582912.0f;  // 1.5 * 2^23: (v + it) - it rounds |v| < 2^22 to nearest
constexpr float kIntLimit = 2147483648.0f;  // 2^31: the quarter turns an int holds
constexpr float kSin1 = -1.9515295891e-4f, kSin2 = 8.3321608736e-3f, kSin3 = 1.6666654611e-1f;
constexpr float kCos1 = 2.443315711809948e-5f, kCos2 = 1.388731625493765e-3f, kCos3 = 4.166664568298827e-2f;

// sin and cos from the argument reduced by quarter turns; no calls and no branches, so the loop
// vectorises.
NIMBRAL_VECTOR_CLONES
void sinCosArrays(const float* phase, float* sinOut, float* cosOut, int n) {
    for (int i = 0; i < n; ++i) {
        const float x = phase[i];
        const float j = (x * kTwoOverPi + kRoundMagic) - kRoundMagic;
        const float r = ((x - j * kHalfPi1) - j * kHalfPi2) - j * kHalfPi3;
        const float z = r * r;
        const float sr = ((kSin1 * z + kSin2) * z - kSin3) * z * r + r;
        const float cr = ((kCos1 * z - kCos2) * z + kCos3) * z * z - 0.5f * z + 1.0f;
        // Only q's two low bits count. A phase that is not finite, or whose quarter turns pass what
        // an int holds, takes q = 0: the two low bits the AVX2 form's truncation gives it too
        // (INT_MIN's), and its sin and cos have no accuracy left there anyway.
        const int q = std::fabs(j) < kIntLimit ? static_cast<int>(j) : 0;
        const bool swap = (q & 1) != 0;
        const float sBase = swap ? cr : sr;
        const float cBase = swap ? sr : cr;
        sinOut[i] = (q & 2) != 0 ? -sBase : sBase;
        cosOut[i] = ((q + 1) & 2) != 0 ? -cBase : cBase;
    }
}

// The square roots go through SSE directly: std::sqrt's errno handling keeps the compiler
// from vectorising them.
NIMBRAL_VECTOR_CLONES
void binMagnitudes(const float* spectrum, float* magnitude, int n) {
    for (int i = 0; i < n; ++i)
        magnitude[i] = spectrum[2 * i] * spectrum[2 * i] + spectrum[2 * i + 1] * spectrum[2 * i + 1];
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(magnitude + i, _mm_sqrt_ps(_mm_loadu_ps(magnitude + i)));
    for (; i < n; ++i) magnitude[i] = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(magnitude[i])));
}

NIMBRAL_VECTOR_CLONES
void multiplyBins(float* spectrum, const float* m, const float* sv, const float* cv, int n) {
    for (int i = 0; i < n; ++i) {
        spectrum[2 * i] = m[i] * cv[i];
        spectrum[2 * i + 1] = m[i] * sv[i];
    }
}

// Eight bins at once: the same operations in the same order as the loops above, lane by lane.
[[gnu::target("avx2")]] void givePhasesAvx2(float* spectrum, const float* phase, int bins) {
    const __m256 twoOverPi = _mm256_set1_ps(kTwoOverPi), magic = _mm256_set1_ps(kRoundMagic);
    const __m256 halfPi1 = _mm256_set1_ps(kHalfPi1), halfPi2 = _mm256_set1_ps(kHalfPi2), halfPi3 = _mm256_set1_ps(kHalfPi3);
    const __m256 sin1 = _mm256_set1_ps(kSin1), sin2 = _mm256_set1_ps(kSin2), sin3 = _mm256_set1_ps(kSin3);
    const __m256 cos1 = _mm256_set1_ps(kCos1), cos2 = _mm256_set1_ps(kCos2), cos3 = _mm256_set1_ps(kCos3);
    const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256i bit0 = _mm256_set1_epi32(1), bit1 = _mm256_set1_epi32(2);
    int i = 0;
    for (; i + 8 <= bins; i += 8) {
        const __m256 a = _mm256_loadu_ps(spectrum + 2 * i), b = _mm256_loadu_ps(spectrum + 2 * i + 8);
        // Bins 0 1 4 5 2 3 6 7, then in order.
        const __m256 re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0x88)), 0xD8));
        const __m256 im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8));
        const __m256 m = _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im)));

        const __m256 x = _mm256_loadu_ps(phase + i);
        const __m256 j = _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(x, twoOverPi), magic), magic);
        const __m256 r = _mm256_sub_ps(
            _mm256_sub_ps(_mm256_sub_ps(x, _mm256_mul_ps(j, halfPi1)), _mm256_mul_ps(j, halfPi2)), _mm256_mul_ps(j, halfPi3));
        const __m256 z = _mm256_mul_ps(r, r);
        const __m256 sr = _mm256_add_ps(
            _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(sin1, z), sin2), z), sin3), z), r),
            r);
        const __m256 cr = _mm256_add_ps(
            _mm256_sub_ps(
                _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(cos1, z), cos2), z), cos3), z), z),
                _mm256_mul_ps(half, z)),
            one);
        const __m256i q = _mm256_cvttps_epi32(j);
        const __m256 swap = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(q, bit0), bit0));
        const __m256 sBase = _mm256_blendv_ps(sr, cr, swap), cBase = _mm256_blendv_ps(cr, sr, swap);
        const __m256 sinFlip = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(q, bit1), bit1));
        const __m256 cosFlip =
            _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_add_epi32(q, bit0), bit1), bit1));
        const __m256 sinValue = _mm256_xor_ps(sBase, _mm256_and_ps(sinFlip, sign));
        const __m256 cosValue = _mm256_xor_ps(cBase, _mm256_and_ps(cosFlip, sign));

        const __m256 outRe = _mm256_mul_ps(m, cosValue), outIm = _mm256_mul_ps(m, sinValue);
        const __m256 low = _mm256_unpacklo_ps(outRe, outIm), high = _mm256_unpackhi_ps(outRe, outIm);
        _mm256_storeu_ps(spectrum + 2 * i, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(spectrum + 2 * i + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
    // The last few bins one by one.
    for (; i < bins; ++i) {
        float s, c, m;
        sinCosArrays(phase + i, &s, &c, 1);
        binMagnitudes(spectrum + 2 * i, &m, 1);
        multiplyBins(spectrum + 2 * i, &m, &s, &c, 1);
    }
}

}  // namespace

void givePhasesPlain(float* spectrum, const float* phase, int bins, PhaseScratch& scratch) {
    binMagnitudes(spectrum, scratch.magnitude.data(), bins);
    sinCosArrays(phase, scratch.sinValue.data(), scratch.cosValue.data(), bins);
    multiplyBins(spectrum, scratch.magnitude.data(), scratch.sinValue.data(), scratch.cosValue.data(), bins);
}

void givePhases(float* spectrum, const float* phase, int bins, PhaseScratch& scratch) {
    if (processorHasAvx2())
        givePhasesAvx2(spectrum, phase, bins);
    else
        givePhasesPlain(spectrum, phase, bins, scratch);
}

}  // namespace nimbral
