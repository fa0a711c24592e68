// The interpolators are windowed sincs over 32 samples (15 before the point, 17 from it on),
// Kaiser window with beta 9, each scaled to unity gain at DC.
#include "engine/mastering/FineTruePeak.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/VectorClones.h"

namespace nimbral {
namespace {

constexpr int kTaps = 32;
constexpr int kBefore = 15;  // taps before the sample the point follows
constexpr int kPoints = 15;  // 1/16 .. 15/16 between samples
constexpr int kBlock = 256;
constexpr double kBeta = 9.0;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

struct Interpolators {
    // taps[p][k] weighs x[i - kBefore + k] for the point (p + 1) / 16 after sample i.
    std::array<std::array<float, kTaps>, kPoints> taps{};
    // The largest sum of |taps| of any point: no interpolated value exceeds the largest |x|
    // under its taps by more than this factor.
    float largestGain = 0.0f;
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
            // A little over the exact sum covers the rounding of the float sums.
            t.largestGain = std::max(t.largestGain, static_cast<float>(gain * 1.001));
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

}  // namespace

void fineTruePeakEnvelope(const float* x, int count, int from, int length, float* envelope, float skipBelow) {
    const Interpolators& table = interpolators();
    std::array<float, kBlock + kTaps> padded{};
    for (int done = 0; done < length; done += kBlock) {
        const int base = from + done;
        const int len = std::min(kBlock, length - done);
        float* out = envelope + done;
        // The samples under the block's taps.
        const int first = base - kBefore, span = len + kTaps - 1;
        const int lo = std::max(first, 0), hi = std::min(first + span, count);
        float near = 0.0f;
        for (int i = lo; i < hi; ++i) near = std::max(near, std::fabs(x[i]));
        if (near * table.largestGain < skipBelow) {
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
    std::array<float, kBlock> envelope{};
    float peak = 0.0f;
    for (int from = 0; from < count; from += kBlock) {
        const int len = std::min(kBlock, count - from);
        fineTruePeakEnvelope(x, count, from, len, envelope.data());
        for (int i = 0; i < len; ++i) peak = std::max(peak, envelope[static_cast<std::size_t>(i)]);
    }
    return peak;
}

}  // namespace nimbral
