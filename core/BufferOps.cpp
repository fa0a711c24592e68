// Single linear passes; RMS sums in double because channels run to tens of millions of samples.
#include "BufferOps.h"

#include <cmath>
#include <limits>

namespace nimbral {

namespace {

// Eight running maxima so the pass vectorises; "v > m ? v : m" skips NaN like fmax. With
// CountNonFinite it also counts NaN and infinite samples in the same pass (NaN fails every
// comparison, so "v <= largest" is false for both).
template <bool CountNonFinite>
float scanPeak(const float* data, int count, int& nonFinite) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int bad = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int k = 0; k < 8; ++k) {
            const float v = std::fabs(data[i + k]);
            lanes[k] = v > lanes[k] ? v : lanes[k];
            if constexpr (CountNonFinite) bad += v <= kLargest ? 0 : 1;
        }
    }
    float peak = 0.0f;
    for (float lane : lanes) peak = lane > peak ? lane : peak;
    for (; i < count; ++i) {
        const float v = std::fabs(data[i]);
        peak = v > peak ? v : peak;
        if constexpr (CountNonFinite) bad += v <= kLargest ? 0 : 1;
    }
    nonFinite = bad;
    return peak;
}

}  // namespace

float computePeak(const float* data, int count) {
    int unused = 0;
    return scanPeak<false>(data, count, unused);
}

float computeRms(const float* data, int count) {
    if (count < 1) return 0.0f;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += static_cast<double>(data[i]) * data[i];
    return static_cast<float>(std::sqrt(sum / count));
}

void scaleBuffer(float* data, int count, float gain) {
    for (int i = 0; i < count; ++i) data[i] *= gain;
}

bool guardPeak(float* data, int count, float limit, float target) {
    int nonFinite = 0;
    const float peak = scanPeak<true>(data, count, nonFinite);
    if (nonFinite > 0) return false;
    if (peak > limit) scaleBuffer(data, count, target / peak);
    return true;
}

void measureBuffer(const float* data, int count, float& peak, float& rms, int& nonZero) {
    peak = computePeak(data, count);
    rms = computeRms(data, count);
    int n = 0;
    for (int i = 0; i < count; ++i) n += std::fabs(data[i]) > 0.0001f ? 1 : 0;
    nonZero = n;
}

}  // namespace nimbral
