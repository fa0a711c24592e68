// Powers of two of floats in bulk, bit for bit as the C library's exp2f gives them.
#include "core/FloatPowersOfTwo.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include <immintrin.h>

#include "core/VectorClones.h"

namespace nimbral {
namespace {

// 2^(i/32) rounded to the nearest double, less i << 47, so that adding k << 47 for any whole
// k with k % 32 == i gives 2^(k/32) (the exponent field takes k / 32).
alignas(32) constexpr std::uint64_t kPowers[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540};
// Adding this rounds a double to a multiple of 1/32 and leaves 32 times it in the low bits.
constexpr double kShift = 0x1.8p+52 / 32;
// 2^r ~= 1 + kC2 r + kC1 r^2 + kC0 r^3 for |r| <= 1/64.
constexpr double kC0 = 0x1.c6af84b912394p-5;
constexpr double kC1 = 0x1.ebfce50fac4f3p-3;
constexpr double kC2 = 0x1.62e42ff0c52d6p-1;
// The top 12 bits of 128.0f: inputs at or above it in magnitude, and NaN, are special cases.
constexpr std::uint32_t kSpecialTop = 0x430;

[[gnu::target("avx2")]] void powersOfTwoAvx2(const float* x, float* out, std::size_t count) {
    const __m256d shift = _mm256_set1_pd(kShift), one = _mm256_set1_pd(1.0);
    const __m256d c0 = _mm256_set1_pd(kC0), c1 = _mm256_set1_pd(kC1), c2 = _mm256_set1_pd(kC2);
    const __m128i topMask = _mm_set1_epi32(0x7ff), special = _mm_set1_epi32(kSpecialTop - 1);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 xf = _mm_loadu_ps(x + i);
        const __m128i top = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(xf), 20), topMask);
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(top, special)) != 0) {
            for (std::size_t k = i; k < i + 4; ++k) out[k] = std::exp2(x[k]);
            continue;
        }
        const __m256d xd = _mm256_cvtps_pd(xf);
        __m256d kd = _mm256_add_pd(xd, shift);
        const __m256i ki = _mm256_castpd_si256(kd);
        kd = _mm256_sub_pd(kd, shift);
        const __m256d r = _mm256_sub_pd(xd, kd);
        const __m256i index = _mm256_and_si256(ki, _mm256_set1_epi64x(31));
        const __m256i power = _mm256_add_epi64(
            _mm256_i64gather_epi64(reinterpret_cast<const long long*>(kPowers), index, 8), _mm256_slli_epi64(ki, 47));
        const __m256d z = _mm256_add_pd(_mm256_mul_pd(c0, r), c1);
        const __m256d r2 = _mm256_mul_pd(r, r);
        __m256d y = _mm256_add_pd(_mm256_mul_pd(c2, r), one);
        y = _mm256_add_pd(_mm256_mul_pd(z, r2), y);
        y = _mm256_mul_pd(y, _mm256_castsi256_pd(power));
        _mm_storeu_ps(out + i, _mm256_cvtpd_ps(y));
    }
    for (; i < count; ++i) out[i] = std::exp2(x[i]);
}

}  // namespace

void powersOfTwo(const float* x, float* out, std::size_t count) {
    if (processorHasAvx2()) {
        powersOfTwoAvx2(x, out, count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = std::exp2(x[i]);
}

}  // namespace nimbral
