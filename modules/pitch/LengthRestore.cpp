// Phase-vocoder time scaling to an exact length: frames are centred on their hop
// positions so the first and last samples are fully covered by the window sum.
#include "modules/pitch/LengthRestore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "modules/pitch/VocoderFrames.h"

namespace nimbral {
namespace {

using vocoder::kBins;
using vocoder::kFrame;
constexpr int kHalfFrame = kFrame / 2;
constexpr int kSynthesisHop = 512;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sum of squared windows over every synthesis frame 0..lastFrame that covers t.
float windowPowerAt(long long t, int lastFrame, const std::array<float, kFrame>& w) {
    const long long newest = std::min<long long>(lastFrame, (t + kHalfFrame) / kSynthesisHop);
    float power = 0.0f;
    for (long long j = std::max<long long>(0, newest - kFrame / kSynthesisHop); j <= newest; ++j) {
        const long long n = t - j * kSynthesisHop + kHalfFrame;
        if (n >= 0 && n < kFrame) power += w[static_cast<std::size_t>(n)] * w[static_cast<std::size_t>(n)];
    }
    return power;
}

// Advances the synthesis phases by one hop with identity phase locking: each
// spectral peak moves at its measured frequency, and the bins around it keep
// their analysed phase offset to it. Without the locking, bins of one partial
// drift apart and its level sinks the further the length is stretched.
void lockPhasesToPeaks(const std::vector<float>& magnitude, const std::vector<double>& phase,
                       const std::vector<double>& previousPhase, long long hop, std::vector<double>& synthesisPhase,
                       std::vector<int>& peaks) {
    peaks.clear();
    for (int k = 1; k + 1 < kBins; ++k) {
        const float m = magnitude[static_cast<std::size_t>(k)];
        if (m > magnitude[static_cast<std::size_t>(k - 1)] && m >= magnitude[static_cast<std::size_t>(k + 1)])
            peaks.push_back(k);
    }
    auto advance = [&](int k) {
        const double binFrequency = kTwoPi * k / kFrame;  // radians per sample
        double frequency = binFrequency;
        if (hop > 0) {
            const double deviation = vocoder::wrapPhase(phase[static_cast<std::size_t>(k)] -
                                                    previousPhase[static_cast<std::size_t>(k)] - binFrequency * hop);
            frequency += deviation / static_cast<double>(hop);
        }
        // Kept wrapped: an unbounded sum loses its fraction over long signals.
        synthesisPhase[static_cast<std::size_t>(k)] =
            vocoder::wrapPhase(synthesisPhase[static_cast<std::size_t>(k)] + frequency * kSynthesisHop);
    };
    if (peaks.empty()) {
        for (int k = 0; k < kBins; ++k) advance(k);
        return;
    }
    for (const int p : peaks) advance(p);
    std::size_t nearest = 0;
    for (int k = 0; k < kBins; ++k) {
        while (nearest + 1 < peaks.size() && std::abs(peaks[nearest + 1] - k) < std::abs(peaks[nearest] - k))
            ++nearest;
        const int p = peaks[nearest];
        if (p == k) continue;
        synthesisPhase[static_cast<std::size_t>(k)] = vocoder::wrapPhase(
            synthesisPhase[static_cast<std::size_t>(p)] + phase[static_cast<std::size_t>(k)] -
            phase[static_cast<std::size_t>(p)]);
    }
}

}  // namespace

void restoreLength(const float* source, int sourceCount, float* target, int targetCount,
                   const CancelCheck& cancel) {
    if (targetCount <= 0) return;
    std::fill(target, target + targetCount, 0.0f);
    if (sourceCount <= 0 || source == nullptr) return;
    if (sourceCount == targetCount) {
        std::memcpy(target, source, static_cast<std::size_t>(targetCount) * sizeof(float));
        return;
    }

    const double analysisHop = kSynthesisHop * static_cast<double>(sourceCount) / static_cast<double>(targetCount);
    const int lastFrame = (targetCount - 1) / kSynthesisHop + 1;

    vocoder::VocoderFrame frame;
    std::vector<double> previousPhase(kBins, 0.0);
    std::vector<double> synthesisPhase(kBins, 0.0);
    std::vector<int> peaks;
    peaks.reserve(kBins);
    long long previousCentre = 0;

    for (int j = 0; j <= lastFrame; ++j) {
        cancel.poll();
        const long long centre = std::llround(j * analysisHop);
        frame.analyse(source, sourceCount, centre - kHalfFrame);
        if (j == 0) {
            synthesisPhase = frame.phase;
        } else {
            lockPhasesToPeaks(frame.magnitude, frame.phase, previousPhase, centre - previousCentre, synthesisPhase,
                              peaks);
        }
        previousPhase = frame.phase;
        frame.addInto(synthesisPhase, target, targetCount, static_cast<long long>(j) * kSynthesisHop - kHalfFrame);
        previousCentre = centre;
    }

    const auto& w = vocoder::hannWindow();
    for (int t = 0; t < targetCount; ++t) {
        cancel.pollAt(t);
        const float power = windowPowerAt(t, lastFrame, w);
        if (power > 1e-6f) target[t] /= power;
    }
}

}  // namespace nimbral
