// Single linear passes; RMS sums in double because channels run to tens of millions of samples.
#include "BufferOps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "WorkerPool.h"

namespace nimbral {

namespace {

// Eight running maxima so the pass vectorises; "v > m ? v : m" skips NaN like fmax. With
// CountNonFinite it also counts NaN and infinite samples in the same pass (NaN fails every
// comparison, so "v <= largest" is false for both).
template <bool CountNonFinite>
float scanPeak(const float* data, int count, int& nonFinite) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    // Starting from zero makes an empty span, or one of nothing but NaN, give a peak of 0.
    float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int bad = 0;
    int i = 0;
    // Whole blocks of eight only: of 19 samples, 16 go through the lanes and the last 3 through
    // the tail loop below.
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

// NaN is skipped, but an infinite sample comes back as an infinite peak.
float computePeak(const float* data, int count) {
    int unused = 0;
    return scanPeak<false>(data, count, unused);
}

// With no channels the result is 0. Every channel must hold the whole span, as from is added to
// each pointer unchecked.
float computePeakAcross(const std::vector<float*>& channels, long long from, int count) {
    float peak = 0.0f;
    for (const float* ch : channels) peak = std::max(peak, computePeak(ch + from, count));
    return peak;
}

float peakCountingNonFinite(const float* data, int count, int& nonFinite) {
    return scanPeak<true>(data, count, nonFinite);
}

float computeRms(const float* data, int count) {
    // Avoids dividing by zero for an empty span.
    if (count < 1) return 0.0f;
    double sum = 0.0;
    // The cast comes before the product, so the square itself is also formed in double.
    for (int i = 0; i < count; ++i) sum += static_cast<double>(data[i]) * data[i];
    return static_cast<float>(std::sqrt(sum / count));
}

void scaleBuffer(float* data, int count, float gain) {
    for (int i = 0; i < count; ++i) data[i] *= gain;
}

void scaleBufferOnEveryCore(float* data, int count, float gain) {
    constexpr int kStretch = 1 << 18;
    // Rounds up to whole stretches: 600000 samples make 3, the last of 75712. A zero or negative
    // count makes none.
    parallelFor((std::max(count, 0) + kStretch - 1) / kStretch, [&](int k) {
        const int from = k * kStretch;
        scaleBuffer(data + from, std::min(kStretch, count - from), gain);
    });
}

bool guardPeak(float* data, int count, float limit, float target) {
    int nonFinite = 0;
    const float peak = scanPeak<true>(data, count, nonFinite);
    // Checked before any scaling, so a refused span is left unchanged.
    if (nonFinite > 0) return false;
    // A peak of 2.0 with limit 1.0 and target 0.9 gives a gain of 0.45. A peak equal to the limit
    // is left alone.
    if (peak > limit) scaleBuffer(data, count, target / peak);
    return true;
}

namespace {

// The zero defaults also make an empty total that the pieces' figures can be merged into. nonZero
// counts samples whose magnitude exceeds 0.0001, so very quiet ones are left out.
struct SpanLevels {
    float peak = 0.0f;
    double sum = 0.0;  // of the squares, in order
    int nonZero = 0;
};

// One walk for the three figures: the same values as computePeak and computeRms (the
// squares are summed in the same order) and the count.
SpanLevels measureSpan(const float* data, int count) {
    float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double sum = 0.0;
    int n = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int k = 0; k < 8; ++k) {
            const float v = std::fabs(data[i + k]);
            lanes[k] = v > lanes[k] ? v : lanes[k];
            n += v > 0.0001f ? 1 : 0;
        }
        // A loop of its own, with one running sum rather than eight, because adding in another
        // order could change the rounding.
        for (int k = 0; k < 8; ++k) sum += static_cast<double>(data[i + k]) * data[i + k];
    }
    float p = 0.0f;
    for (float lane : lanes) p = lane > p ? lane : p;
    for (; i < count; ++i) {
        const float v = std::fabs(data[i]);
        p = v > p ? v : p;
        n += v > 0.0001f ? 1 : 0;
        sum += static_cast<double>(data[i]) * data[i];
    }
    return {p, sum, n};
}

float rmsOf(double sum, int count) {
    return count < 1 ? 0.0f : static_cast<float>(std::sqrt(sum / count));
}

}  // namespace

void measureBuffer(const float* data, int count, float& peak, float& rms, int& nonZero) {
    const SpanLevels levels = measureSpan(data, count);
    peak = levels.peak;
    rms = rmsOf(levels.sum, count);
    nonZero = levels.nonZero;
}

// Splits the span into pieces of 1048576 samples, measures each on its own and merges the results.
// For 2500000 samples there are 3 pieces, the last of 402848.
void measureBufferOnEveryCore(const float* data, int count, float& peak, float& rms, int& nonZero) {
    constexpr int kPiece = 1 << 20;
    // At least one piece, so an empty span still gets measured and yields zeros.
    const int pieces = std::max(1, (count + kPiece - 1) / kPiece);
    std::vector<SpanLevels> each(static_cast<std::size_t>(pieces));
    parallelFor(pieces, [&](int p) {
        const int from = std::min(count, p * kPiece);
        // Each piece writes only its own slot, so the workers need no lock.
        each[static_cast<std::size_t>(p)] = measureSpan(data + from, std::min(count, from + kPiece) - from);
    });
    SpanLevels all;
    // Merging in piece order keeps the rounding of the sum independent of which worker finished
    // first.
    for (const SpanLevels& l : each) {
        all.peak = l.peak > all.peak ? l.peak : all.peak;
        all.sum += l.sum;
        all.nonZero += l.nonZero;
    }
    peak = all.peak;
    // The root is taken once, over the total: sums of squares can be added together, RMS values of
    // pieces cannot.
    rms = rmsOf(all.sum, count);
    nonZero = all.nonZero;
}

float zeroNonFiniteMeasuring(float* data, int count, float& rms, int& zeroed) {
    float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    double sum = 0.0;
    int nonFinite = 0;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int k = 0; k < 8; ++k) {
            float& x = data[i + k];
            nonFinite += std::isfinite(x) ? 0 : 1;
            // The sample is replaced before it reaches the peak or the sum, so both describe the
            // repaired span and stay free of NaN.
            x = std::isfinite(x) ? x : 0.0f;
            const float v = std::fabs(x);
            lanes[k] = v > lanes[k] ? v : lanes[k];
        }
        // Reads the block back after the loop above has zeroed its bad samples, so the two loops
        // cannot be swapped.
        for (int k = 0; k < 8; ++k) sum += static_cast<double>(data[i + k]) * data[i + k];
    }
    float peak = 0.0f;
    for (float lane : lanes) peak = lane > peak ? lane : peak;
    for (; i < count; ++i) {
        float& x = data[i];
        nonFinite += std::isfinite(x) ? 0 : 1;
        x = std::isfinite(x) ? x : 0.0f;
        const float v = std::fabs(x);
        peak = v > peak ? v : peak;
        sum += static_cast<double>(x) * x;
    }
    // Zeroed samples still count in the divisor: 3, NaN, 4, 0 gives the root of 25 / 4, which is
    // 2.5.
    rms = rmsOf(sum, count);
    zeroed = nonFinite;
    return peak;
}

}  // namespace nimbral
