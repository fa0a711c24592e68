// The interpolators are windowed sincs over 32 samples (15 before the point, 17 from it on),
// Kaiser window with beta 9, each scaled to unity gain at DC.
#include "engine/mastering/FineTruePeak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/VectorClones.h"
#include "engine/mastering/KaiserWindow.h"

namespace nimbral {
namespace {

constexpr int kTaps = 32;
constexpr int kBefore = 15;  // taps before the sample the point follows
constexpr int kPoints = 15;  // 1/16 .. 15/16 between samples
constexpr int kBlock = 64;
constexpr double kBeta = 9.0;

struct Interpolators {
    // taps[p][k] weighs x[i - kBefore + k] for the point (p + 1) / 16 after sample i.
    std::array<std::array<float, kTaps>, kPoints> taps{};
    // The largest sum of |taps| of any point: no interpolated value exceeds the largest |x|
    // under its taps by more than this factor.
    float largestGain = 0.0f;
    // A point's value is the straight line between its two samples plus taps that sum to zero,
    // which are sums of the steps from one sample to the next: it exceeds the larger of its two
    // samples by at most this factor times the largest such step under its taps. Slow sound
    // (small steps) can thus be passed over even where its samples come close to a level.
    float stepGain = 0.0f;
};

const Interpolators& interpolators() {
    static const Interpolators table = [] {
        Interpolators t;
        for (int p = 0; p < kPoints; ++p) {
            const double frac = (p + 1) / 16.0;
            std::array<double, kTaps> h{};
            double sum = 0.0;
            for (int k = 0; k < kTaps; ++k) {
                const double d = (k - kBefore) - frac;  // from the point to the tap's sample
                const double sinc = std::sin(M_PI * d) / (M_PI * d);
                const double w = 2.0 * d / kTaps;
                h[static_cast<std::size_t>(k)] = sinc * besselI0(kBeta * std::sqrt(std::max(1.0 - w * w, 0.0)));
                sum += h[static_cast<std::size_t>(k)];
            }
            double gain = 0.0;
            for (int k = 0; k < kTaps; ++k) {
                t.taps[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] =
                    static_cast<float>(h[static_cast<std::size_t>(k)] / sum);
                gain += std::fabs(h[static_cast<std::size_t>(k)] / sum);
            }
            // What the taps add to the straight line from x[i] to x[i + 1], as weights of the
            // steps x[k + 1] - x[k]: minus the running sums of the added taps.
            double running = 0.0, stepSum = 0.0;
            for (int k = 0; k < kTaps; ++k) {
                const double line = k == kBefore ? 1.0 - frac : k == kBefore + 1 ? frac : 0.0;
                running += h[static_cast<std::size_t>(k)] / sum - line;
                stepSum += std::fabs(running);
            }
            // A little over the exact sums covers the rounding of the float sums.
            t.largestGain = std::max(t.largestGain, static_cast<float>(gain * 1.001));
            t.stepGain = std::max(t.stepGain, static_cast<float>(stepSum * 1.001));
        }
        return t;
    }();
    return table;
}

// The points a quarter, a half and three quarters between samples come first; the other twelve
// only where the peaks could reach what the caller asks about. Between points a quarter of a
// sample apart the interpolated wave rises no more than this factor above the higher of them
// (its spectrum ends a little above half the sample rate: 1 / cos(pi * 0.6 / 4) is about 1.12).
constexpr int kQuarterPoints[] = {3, 7, 11};
constexpr float kBetweenQuarters = 1.2f;
constexpr int kGroup = 16;

// Raises out[0 .. len) to the interpolated magnitudes of point p, for padded[j + kBefore] sample j:
// every sum starts at zero and takes its taps in order, so both builds of the loop give the same bits.
NIMBRAL_VECTOR_CLONES
void raiseToPoint(const float* padded, int len, int p, float* out) {
    const auto& h = interpolators().taps[static_cast<std::size_t>(p)];
    alignas(32) float sum[kBlock];
    for (int j = 0; j < len; ++j) sum[j] = 0.0f;
    for (int k = 0; k < kTaps; ++k) {
        const float weight = h[static_cast<std::size_t>(k)];
        const float* in = padded + k;
        for (int j = 0; j < len; ++j) sum[j] += weight * in[j];
    }
    for (int j = 0; j < len; ++j) out[j] = std::max(out[j], std::fabs(sum[j]));
}

void envelopeOfBlock(const float* padded, int len, float skipBelow, float* out) {
    for (int j = 0; j < len; ++j) out[j] = std::fabs(padded[j + kBefore]);
    for (const int p : kQuarterPoints) raiseToPoint(padded, len, p, out);
    for (int g = 0; g < len; g += kGroup) {
        const int groupLength = std::min(kGroup, len - g);
        float highest = 0.0f;
        for (int j = g; j < g + groupLength; ++j) highest = std::max(highest, out[j]);
        if (highest * kBetweenQuarters < skipBelow) continue;
        for (int p = 0; p < kPoints; ++p)
            if (p != kQuarterPoints[0] && p != kQuarterPoints[1] && p != kQuarterPoints[2])
                raiseToPoint(padded + g, groupLength, p, out + g);
    }
}

struct WindowMaxima {
    float magnitude = 0.0f, step = 0.0f;
};

// Over x[lo .. hi), with a zero before it and after it where asked.
NIMBRAL_VECTOR_CLONES
WindowMaxima windowMaxima(const float* x, int lo, int hi, bool zeroBefore, bool zeroAfter) {
    WindowMaxima m;
    if (hi <= lo) return m;
    float magnitude = std::fabs(x[lo]), step = 0.0f;
    for (int i = lo + 1; i < hi; ++i) {
        magnitude = std::max(magnitude, std::fabs(x[i]));
        step = std::max(step, std::fabs(x[i] - x[i - 1]));
    }
    if (zeroBefore) step = std::max(step, std::fabs(x[lo]));
    if (zeroAfter) step = std::max(step, std::fabs(x[hi - 1]));
    m.magnitude = magnitude;
    m.step = step;
    return m;
}

}  // namespace

void fineTruePeakEnvelope(const float* x, int count, int from, int length, float* envelope, float skipBelow) {
    const Interpolators& table = interpolators();
    std::array<float, kBlock + kTaps> padded{};
    for (int done = 0; done < length; done += kBlock) {
        const int base = from + done;
        const int len = std::min(kBlock, length - done);
        float* out = envelope + done;
        // The samples under the block's taps (zeros outside the channel), their largest
        // magnitude and their largest step.
        const int first = base - kBefore, span = len + kTaps - 1;
        const int lo = std::max(first, 0), hi = std::min(first + span, count);
        const WindowMaxima near = windowMaxima(x, lo, hi, lo > first, hi < first + span);
        if (std::min(near.magnitude * table.largestGain, near.magnitude + near.step * table.stepGain) < skipBelow) {
            for (int j = 0; j < len; ++j) out[j] = std::fabs(x[base + j]);
            continue;
        }
        if (first >= 0 && first + span <= count) {
            envelopeOfBlock(x + first, len, skipBelow, out);
            continue;
        }
        for (int j = 0; j < span; ++j) {
            const int at = first + j;
            padded[static_cast<std::size_t>(j)] = at >= 0 && at < count ? x[at] : 0.0f;
        }
        envelopeOfBlock(padded.data(), len, skipBelow, out);
    }
}

float measureFineTruePeak(const float* x, int count) {
    if (count < 1) return 0.0f;
    std::vector<float> envelope(static_cast<std::size_t>(count));
    fineTruePeakEnvelope(x, count, 0, count, envelope.data());
    return *std::max_element(envelope.begin(), envelope.end());
}

}  // namespace nimbral
