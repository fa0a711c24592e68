// The rotations that fill whole anchor intervals of a drift oscillator, several intervals side by side.
#include "modules/modulation/DriftOscillator.h"

#include <immintrin.h>

#include "core/VectorClones.h"

namespace nimbral {
namespace {

// Advances up to sixteen sine and cosine pairs by one shared rotation and writes 256 sine floats
// for each into its own stretch of out. rotateAcrossIntervals picks the AVX2 or the plain loop on
// each call, and both do the same arithmetic in double before narrowing to float. The start arrays
// are only read, so the caller must work out the state after the interval itself.
constexpr int kInterval = kDriftAnchorInterval;
constexpr int kMostLanes = kDriftIntervalsAtOnce;
static_assert(kMostLanes % 4 == 0 && kInterval % 4 == 0);

void rotateEachLane(const double* s0, const double* c0, int lanes, double stepCos, double stepSin, float* out) {
    double s[kMostLanes], c[kMostLanes];
    for (int l = 0; l < lanes; ++l) s[l] = s0[l], c[l] = c0[l];
    for (int j = 0; j < kInterval; ++j) {
        for (int l = 0; l < lanes; ++l) out[l * kInterval + j] = static_cast<float>(s[l]);
        // The new sine waits in a temporary because the cosine's update still needs the old one.
        for (int l = 0; l < lanes; ++l) {
            const double rotated = s[l] * stepCos + c[l] * stepSin;
            c[l] = c[l] * stepCos - s[l] * stepSin;
            s[l] = rotated;
        }
    }
}

// Four lanes per register, four steps at a time: the four steps' floats of four lanes are
// turned around so each lane's four go out in one store.
[[gnu::target("avx2")]] void rotateFourLanesAtOnce(const double* s0, const double* c0, int lanes, double stepCos,
                                                    double stepSin, float* out) {
    constexpr int kGroups = kMostLanes / 4;
    // Unused lanes stay zero, so whole registers can be loaded: 5 lanes make 2 groups, the second
    // with three zero lanes. The aligned loads need the 32-byte alignment.
    alignas(32) double sPadded[kMostLanes] = {}, cPadded[kMostLanes] = {};
    for (int l = 0; l < lanes; ++l) sPadded[l] = s0[l], cPadded[l] = c0[l];
    const int groups = (lanes + 3) / 4;
    __m256d s[kGroups], c[kGroups];
    for (int g = 0; g < groups; ++g) s[g] = _mm256_load_pd(sPadded + 4 * g), c[g] = _mm256_load_pd(cPadded + 4 * g);
    const __m256d cosine = _mm256_set1_pd(stepCos), sine = _mm256_set1_pd(stepSin);
    for (int j = 0; j < kInterval; j += 4) {
        for (int g = 0; g < groups; ++g) {
            __m128 steps[4];
            for (int t = 0; t < 4; ++t) {
                steps[t] = _mm256_cvtpd_ps(s[g]);
                const __m256d rotated = _mm256_add_pd(_mm256_mul_pd(s[g], cosine), _mm256_mul_pd(c[g], sine));
                c[g] = _mm256_sub_pd(_mm256_mul_pd(c[g], cosine), _mm256_mul_pd(s[g], sine));
                s[g] = rotated;
            }
            _MM_TRANSPOSE4_PS(steps[0], steps[1], steps[2], steps[3]);
            // The second bound skips the padding lanes, whose stores could run past the end of
            // out; with 5 lanes, group 1 stores only lane 4, from out + 1024 + j.
            for (int t = 0; t < 4 && 4 * g + t < lanes; ++t) _mm_storeu_ps(out + (4 * g + t) * kInterval + j, steps[t]);
        }
    }
}

}  // namespace

void rotateAcrossIntervals(const double* s, const double* c, int lanes, double stepCos, double stepSin, float* out) {
    if (processorHasAvx2())
        rotateFourLanesAtOnce(s, c, lanes, stepCos, stepSin, out);
    else
        rotateEachLane(s, c, lanes, stepCos, stepSin, out);
}

}  // namespace nimbral
