// Eight float streams stepped together in the lanes of one AVX register: blocks of eight
// consecutive values of each stream turn into eight steps across the streams, and back.
#pragma once

#include <immintrin.h>

namespace nimbral {

// rows[s] holds eight consecutive values of stream s; afterwards rows[t] holds value t of
// every stream (lane s from stream s). Done twice, it gives the rows back.
[[gnu::target("avx2")]] inline void transposeEight(__m256 rows[8]) {
    const __m256 t0 = _mm256_unpacklo_ps(rows[0], rows[1]), t1 = _mm256_unpackhi_ps(rows[0], rows[1]);
    const __m256 t2 = _mm256_unpacklo_ps(rows[2], rows[3]), t3 = _mm256_unpackhi_ps(rows[2], rows[3]);
    const __m256 t4 = _mm256_unpacklo_ps(rows[4], rows[5]), t5 = _mm256_unpackhi_ps(rows[4], rows[5]);
    const __m256 t6 = _mm256_unpacklo_ps(rows[6], rows[7]), t7 = _mm256_unpackhi_ps(rows[6], rows[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    rows[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    rows[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    rows[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    rows[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    rows[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    rows[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    rows[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    rows[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// Lanes 0 and 1 of up to four SSE registers side by side (lanes 2k and 2k + 1 from register k;
// zeros past count), and back, keeping the registers' other lanes.
[[gnu::target("avx2")]] inline __m256 joinPairs(const __m128* const* parts, int count) {
    alignas(32) float v[8] = {};
    for (int k = 0; k < count; ++k) {
        alignas(16) float part[4];
        _mm_store_ps(part, *parts[k]);
        v[2 * k] = part[0];
        v[2 * k + 1] = part[1];
    }
    return _mm256_load_ps(v);
}
[[gnu::target("avx2")]] inline void splitPairs(__m256 joined, __m128* const* parts, int count) {
    alignas(32) float v[8];
    _mm256_store_ps(v, joined);
    for (int k = 0; k < count; ++k) {
        alignas(16) float part[4];
        _mm_store_ps(part, *parts[k]);
        part[0] = v[2 * k];
        part[1] = v[2 * k + 1];
        *parts[k] = _mm_load_ps(part);
    }
}

// Eight streams read (and written back) a block of eight values at a time: stream s reads
// from in[s] (zeros where null) and writes to out[s] (nowhere where null).
struct EightStreams {
    const float* in[8];
    float* out[8];

    [[gnu::target("avx2")]] void load(int offset, __m256 rows[8]) const {
        for (int s = 0; s < 8; ++s) rows[s] = in[s] != nullptr ? _mm256_loadu_ps(in[s] + offset) : _mm256_setzero_ps();
        transposeEight(rows);
    }
    [[gnu::target("avx2")]] void store(int offset, __m256 rows[8]) const {
        transposeEight(rows);
        for (int s = 0; s < 8; ++s)
            if (out[s] != nullptr) _mm256_storeu_ps(out[s] + offset, rows[s]);
    }
    // One step, for the few left over after whole blocks.
    [[gnu::target("avx2")]] __m256 loadOne(int offset) const {
        alignas(32) float v[8];
        for (int s = 0; s < 8; ++s) v[s] = in[s] != nullptr ? in[s][offset] : 0.0f;
        return _mm256_load_ps(v);
    }
    [[gnu::target("avx2")]] void storeOne(int offset, __m256 step) const {
        alignas(32) float v[8];
        _mm256_store_ps(v, step);
        for (int s = 0; s < 8; ++s)
            if (out[s] != nullptr) out[s][offset] = v[s];
    }
};

// Four float streams a block of eight values at a time, as steps of four lanes (lane s from
// stream s): in[s] null reads zeros, out[s] null writes nothing.
struct FourStreams {
    const float* in[4];
    float* out[4];

    [[gnu::target("avx2")]] void load(int offset, __m128 steps[8]) const {
        __m256 r[4];
        for (int s = 0; s < 4; ++s) r[s] = in[s] != nullptr ? _mm256_loadu_ps(in[s] + offset) : _mm256_setzero_ps();
        const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        const __m256 u[4] = {_mm256_shuffle_ps(t0, t2, 0x44), _mm256_shuffle_ps(t0, t2, 0xEE),
                             _mm256_shuffle_ps(t1, t3, 0x44), _mm256_shuffle_ps(t1, t3, 0xEE)};
        for (int k = 0; k < 4; ++k) {
            steps[k] = _mm256_castps256_ps128(u[k]);
            steps[k + 4] = _mm256_extractf128_ps(u[k], 1);
        }
    }
    [[gnu::target("avx2")]] void store(int offset, const __m128 steps[8]) const {
        __m256 u[4];
        for (int k = 0; k < 4; ++k) u[k] = _mm256_set_m128(steps[k + 4], steps[k]);
        const __m256 t0 = _mm256_unpacklo_ps(u[0], u[1]), t1 = _mm256_unpacklo_ps(u[2], u[3]);
        const __m256 t2 = _mm256_unpackhi_ps(u[0], u[1]), t3 = _mm256_unpackhi_ps(u[2], u[3]);
        const __m256 r[4] = {_mm256_shuffle_ps(t0, t1, 0x44), _mm256_shuffle_ps(t0, t1, 0xEE),
                             _mm256_shuffle_ps(t2, t3, 0x44), _mm256_shuffle_ps(t2, t3, 0xEE)};
        for (int s = 0; s < 4; ++s)
            if (out[s] != nullptr) _mm256_storeu_ps(out[s] + offset, r[s]);
    }
    [[gnu::target("avx2")]] __m128 loadOne(int offset) const {
        alignas(16) float v[4];
        for (int s = 0; s < 4; ++s) v[s] = in[s] != nullptr ? in[s][offset] : 0.0f;
        return _mm_load_ps(v);
    }
    [[gnu::target("avx2")]] void storeOne(int offset, __m128 step) const {
        alignas(16) float v[4];
        _mm_store_ps(v, step);
        for (int s = 0; s < 4; ++s)
            if (out[s] != nullptr) out[s][offset] = v[s];
    }
};

}  // namespace nimbral
