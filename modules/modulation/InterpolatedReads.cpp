// Reads of a signal between its samples, four at a time where the processor has AVX2.
#include "modules/modulation/InterpolatedReads.h"

#include <immintrin.h>

#include "core/VectorClones.h"

namespace nimbral {
namespace {

// Each step is the scalar read's own: the clamps keep the position itself where it is in range
// (even a negative zero or a NaN, as std::clamp does), the truncation gives what a cast gives,
// and the blend takes the same float multiplies and add, unfused.
[[gnu::target("avx2")]] void readAtEachAvx2(const float* x, int base, int n, const double* positions, float* out,
                                             int count) {
    const __m256d zero = _mm256_setzero_pd(), last = _mm256_set1_pd(static_cast<double>(n - 1));
    const __m128i lastIndex = _mm_set1_epi32(n - 1), baseIndex = _mm_set1_epi32(base), oneIndex = _mm_set1_epi32(1);
    const __m128i zeroIndex = _mm_setzero_si128();
    const __m128 one = _mm_set1_ps(1.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        // max(a, b) and min(a, b) give b unless a is strictly beyond it.
        const __m256d pos = _mm256_min_pd(last, _mm256_max_pd(zero, _mm256_loadu_pd(positions + i)));
        const __m128i k = _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(pos), zeroIndex), lastIndex);
        const __m128 f = _mm256_cvtpd_ps(_mm256_sub_pd(pos, _mm256_cvtepi32_pd(k)));
        const __m128 a = _mm_i32gather_ps(x, _mm_sub_epi32(k, baseIndex), 4);
        const __m128 b = _mm_i32gather_ps(x, _mm_sub_epi32(_mm_min_epi32(_mm_add_epi32(k, oneIndex), lastIndex), baseIndex), 4);
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, f), a), _mm_mul_ps(f, b)));
    }
    for (; i < count; ++i) out[i] = readAt(x, base, n, positions[i]);
}

}  // namespace

void readAtEach(const float* x, int base, int n, const double* positions, float* out, int count) {
    if (processorHasAvx2()) {
        readAtEachAvx2(x, base, n, positions, out, count);
        return;
    }
    for (int i = 0; i < count; ++i) out[i] = readAt(x, base, n, positions[i]);
}

}  // namespace nimbral
