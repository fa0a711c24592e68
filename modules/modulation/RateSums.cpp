// A drift's running read-position sum: in order, or in groups of four with AVX2.
#include "modules/modulation/RateSums.h"

#include <algorithm>

#include <immintrin.h>

#include "core/VectorClones.h"

namespace nimbral {
namespace {

// Both routes continue the totals already in the caller's RateSums, so a long run of rates may be
// fed in successive calls. The vector route takes whole groups of four and returns how many rates
// it used; the scalar loop finishes the rest.
[[gnu::target("avx2")]] int addInGroupsAvx2(const float* rates, int count, RateSums& s) {
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    __m256d carry = _mm256_set1_pd(s.sum), lowest = _mm256_set1_pd(s.lowest), highest = _mm256_set1_pd(s.highest);
    __m128 slowest = _mm_set1_ps(s.slowestRate);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 r = _mm_loadu_ps(rates + i);
        // The running value is the second operand, which the instruction returns when either is
        // NaN, so a NaN rate is passed over as in the scalar std::min.
        slowest = _mm_min_ps(r, slowest);
        const __m256d t = _mm256_sub_pd(_mm256_cvtps_pd(r), one);
        __m256d p = _mm256_add_pd(t, _mm256_blend_pd(_mm256_permute4x64_pd(t, 0x90), zero, 0b0001));
        // Shifting by one lane, then by two, gives the prefix sums: terms 0.5, 0, -0.5, 1 become
        // 0.5, 0.5, -0.5, 0.5, then 0.5, 0.5, 0, 1.
        p = _mm256_add_pd(p, _mm256_blend_pd(_mm256_permute4x64_pd(p, 0x40), zero, 0b0011));
        const __m256d sums = _mm256_add_pd(carry, p);
        lowest = _mm256_min_pd(sums, lowest);
        highest = _mm256_max_pd(sums, highest);
        // The last lane holds the group's total, copied to every lane for the next group.
        carry = _mm256_add_pd(carry, _mm256_permute4x64_pd(p, 0xFF));
    }
    alignas(32) double lows[4], highs[4];
    alignas(16) float slows[4];
    _mm256_store_pd(lows, lowest);
    _mm256_store_pd(highs, highest);
    _mm_store_ps(slows, slowest);
    s.sum = _mm256_cvtsd_f64(carry);
    for (int k = 0; k < 4; ++k) {
        s.lowest = std::min(s.lowest, lows[k]);
        s.highest = std::max(s.highest, highs[k]);
        s.slowestRate = std::min(s.slowestRate, slows[k]);
    }
    return i;
}

}  // namespace

void addRateTerms(const float* rates, int count, RateSums& s) {
    for (int i = 0; i < count; ++i) {
        const float rate = rates[i];
        s.slowestRate = std::min(s.slowestRate, rate);
        s.sum += static_cast<double>(rate) - 1.0;
        s.lowest = std::min(s.lowest, s.sum);
        s.highest = std::max(s.highest, s.sum);
    }
}

void addRateTermsInGroups(const float* rates, int count, RateSums& s) {
    // The AVX2 code may run only after this check. With 10 rates it handles 8 and leaves 2.
    const int done = processorHasAvx2() ? addInGroupsAvx2(rates, count, s) : 0;
    addRateTerms(rates + done, count - done, s);
}

}  // namespace nimbral
