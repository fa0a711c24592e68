// Phase-vocoder time scaling to an exact length: frames are centred on their hop
// positions so the first and last samples are fully covered by the window sum.
#include "modules/pitch/LengthRestore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/WorkerPool.h"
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

    const auto centreOf = [analysisHop](int j) { return std::llround(j * analysisHop); };

    // Analysis and resynthesis of a frame depend on that frame alone and run on every
    // core; the phase locking links each frame to the one before and runs in frame order,
    // as does the overlap-add. So the samples are the same whatever the number of cores.
    struct Frame {
        std::vector<float> magnitude = std::vector<float>(kBins);
        std::vector<double> phase = std::vector<double>(kBins);
        std::vector<double> synthesisPhase = std::vector<double>(kBins);
        std::vector<float> shaped = std::vector<float>(kFrame);
    };
    constexpr int kBatch = 64;
    std::vector<Frame> batch(kBatch);
    ScratchShelf<vocoder::FrameScratch> shelf([] { return std::make_unique<vocoder::FrameScratch>(); });
    std::vector<double> previousPhase(kBins, 0.0);
    std::vector<double> synthesisPhase(kBins, 0.0);
    std::vector<int> peaks;
    peaks.reserve(kBins);

    for (int first = 0; first <= lastFrame; first += kBatch) {
        cancel.poll();
        const int count = std::min(kBatch, lastFrame + 1 - first);
        parallelFor(count, [&](int i) {
            Frame& f = batch[static_cast<std::size_t>(i)];
            shelf.with([&](vocoder::FrameScratch& scratch) {
                vocoder::analyseFrame(scratch, source, sourceCount, centreOf(first + i) - kHalfFrame, f.magnitude.data(),
                                      f.phase.data());
            });
        });
        for (int i = 0; i < count; ++i) {
            const int j = first + i;
            Frame& f = batch[static_cast<std::size_t>(i)];
            if (j == 0) {
                synthesisPhase = f.phase;
            } else {
                lockPhasesToPeaks(f.magnitude, f.phase, previousPhase, centreOf(j) - centreOf(j - 1), synthesisPhase,
                                  peaks);
            }
            previousPhase = f.phase;
            f.synthesisPhase = synthesisPhase;
        }
        parallelFor(count, [&](int i) {
            Frame& f = batch[static_cast<std::size_t>(i)];
            shelf.with([&](vocoder::FrameScratch& scratch) {
                vocoder::resynthesiseFrame(scratch, f.magnitude.data(), f.synthesisPhase.data(), f.shaped.data());
            });
        });
        for (int i = 0; i < count; ++i)
            vocoder::overlapAdd(batch[static_cast<std::size_t>(i)].shaped.data(), target, targetCount,
                                static_cast<long long>(first + i) * kSynthesisHop - kHalfFrame);
    }

    // Each sample's window sum on its own: spread over the cores in blocks.
    const auto& w = vocoder::hannWindow();
    constexpr int kBlock = 1 << 16;
    const int blocks = (targetCount + kBlock - 1) / kBlock;
    cancel.poll();
    parallelFor(blocks, [&](int b) {
        const int end = std::min(targetCount, (b + 1) * kBlock);
        for (int t = b * kBlock; t < end; ++t) {
            const float power = windowPowerAt(t, lastFrame, w);
            if (power > 1e-6f) target[t] /= power;
        }
    });
}

}  // namespace nimbral
