/*
 * Turns 2048-sample stretches of a signal into magnitudes and phases, and back into samples summed
 * into a target. Analysis windows the samples and transforms them in the scratch frame;
 * resynthesis reuses that frame for the inverse and windows again. Nothing here divides by the
 * summed squared windows, so the caller must.
 */
#include "modules/pitch/VocoderFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nimbral::vocoder {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

const std::array<float, kFrame>& hannWindow() {
    static const std::array<float, kFrame> window = [] {
        std::array<float, kFrame> w{};
        // Dividing by kFrame rather than kFrame - 1 makes the window periodic: its squares at a
        // hop of 512 sum to a constant 1.5.
        for (int n = 0; n < kFrame; ++n)
            w[static_cast<std::size_t>(n)] =
                static_cast<float>(0.5 * (1.0 - std::cos(kTwoPi * n / static_cast<double>(kFrame))));
        return w;
    }();
    return window;
}

double wrapPhase(double angle) {
    // For 1.5 pi the floor gives 1 and the result is -0.5 pi; pi itself becomes -pi.
    return angle - kTwoPi * std::floor((angle + std::numbers::pi) / kTwoPi);
}

void analyseFrame(FrameScratch& scratch, const float* signal, long long count, long long start, float* magnitude,
                  double* phase) {
    const auto& w = hannWindow();
    float* frame = scratch.frame.data();
    for (int n = 0; n < kFrame; ++n) {
        const long long at = start + n;
        frame[n] = (at >= 0 && at < count) ? signal[at] * w[static_cast<std::size_t>(n)] : 0.0f;
    }
    scratch.fft.forward(frame);
    for (int k = 0; k < kBins; ++k) {
        const float re = frame[2 * k];
        const float im = frame[2 * k + 1];
        magnitude[k] = std::sqrt(re * re + im * im);
        phase[k] = std::atan2(im, re);
    }
}

void resynthesiseFrame(FrameScratch& scratch, const float* magnitude, const double* phases, float* shaped) {
    float* frame = scratch.frame.data();
    for (int k = 0; k < kBins; ++k) {
        const double a = phases[k];
        const float m = magnitude[k];
        frame[2 * k] = m * static_cast<float>(std::cos(a));
        frame[2 * k + 1] = m * static_cast<float>(std::sin(a));
    }
    scratch.fft.inverse(frame);
    const auto& w = hannWindow();
    for (int n = 0; n < kFrame; ++n) shaped[n] = frame[n] * w[static_cast<std::size_t>(n)];
}

void overlapAdd(const float* shaped, float* target, long long count, long long start) {
    // A start of -100 skips the frame's first 100 samples. A frame wholly outside the target
    // leaves last at or below first, so nothing is added.
    const int first = static_cast<int>(std::max<long long>(0, -start));
    const int last = static_cast<int>(std::min<long long>(kFrame, count - start));
    for (int n = first; n < last; ++n) target[start + n] += shaped[n];
}

}  // namespace nimbral::vocoder
