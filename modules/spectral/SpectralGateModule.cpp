// Spectral gate: per-bin soft-knee gate with attack and release smoothing across frames, an optional
// crossfade to the inverted gate, on a mirror-extended input so the edges are gated like the middle.
#include "modules/spectral/SpectralGateModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/RealFft.h"
#include "modules/shared/ParamLimits.h"
#include "modules/spectral/SpectralFrames.h"

namespace nimbral {

namespace {

using namespace spectral;

constexpr const char* kId = "spectral_gate";
constexpr int kFrame = 2048;
constexpr int kHop = 512;
constexpr int kBins = kFrame / 2 + 1;

// The input with 2048 mirrored samples on each side (edge sample repeated).
PageArray mirrorExtend(const float* input, int count) {
    PageArray padded(static_cast<std::size_t>(count) + 2 * kFrame);
    for (int j = 0; j < kFrame; ++j) {
        padded[kFrame - 1 - j] = input[std::min(j, count - 1)];
        padded[static_cast<std::size_t>(kFrame) + count + j] = input[std::max(count - 1 - j, 0)];
    }
    std::copy(input, input + count, padded.data() + kFrame);
    return padded;
}

// Coefficient of a one-pole follower whose time constant is given in hops (at least one).
float hopCoefficient(int sampleRate, float milliseconds) {
    const float hops = static_cast<float>(sampleRate) * milliseconds / 512000.0f;
    return std::exp(-1.0f / std::max(hops, 1.0f));
}

}  // namespace

SampleBuffer SpectralGateModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                         std::mt19937& rng, ModuleProgress progress) {
    // The mirrored extension reads the first and last samples: nothing to gate without one.
    if (input == nullptr || count <= 0) return emptyResult(sampleRate);

    // Used as given: knee edges past float range make the gate shut or open for good, times are taken
    // as at least one hop, targets are clamped after smoothing, and the blends are held only within a
    // million.
    const float thresholdDb = readParam("threshold_db", context, -60.0f, -20.0f, rng, -FLT_MAX, FLT_MAX);
    const float attackMs = readParam("attack_ms", context, 1.0f, 50.0f, rng, -FLT_MAX, FLT_MAX);
    const float releaseMs = readParam("release_ms", context, 50.0f, 500.0f, rng, -FLT_MAX, FLT_MAX);
    const float frequencySmoothing = readParam("frequency_smoothing", context, 0.0f, 5.0f, rng, -FLT_MAX, FLT_MAX);
    const float wet = readParam("wet", context, 0.5f, 1.0f, rng, -kLargestAmount, kLargestAmount);
    const float kneeDb = readParam("knee_db", context, 3.0f, 12.0f, rng, -FLT_MAX, FLT_MAX);
    const float inverse = readParam("inverse", context, 0.0f, 1.0f, rng, -kLargestAmount, kLargestAmount);
    reportProgress(progress, 0.0f, kId);

    const float low = std::pow(10.0f, (thresholdDb - kneeDb) / 20.0f);
    const float high = std::pow(10.0f, (thresholdDb + kneeDb) / 20.0f);
    const float attack = hopCoefficient(sampleRate, attackMs);
    const float release = hopCoefficient(sampleRate, releaseMs);

    const WindowPair windows = makeHannWindowPair(kFrame);
    RealFft fft(kFrame);
    std::vector<float> frame(2 * kFrame);
    std::vector<float> target(kBins);
    std::vector<float> state(kBins, 0.0f);  // starts closed: the first frames open with the attack time

    PageArray padded = mirrorExtend(input, count);
    const std::size_t span = padded.size();
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, static_cast<int>(span)));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    PageArray weight(span);
    const int frames = (count + kFrame) / kHop + 1;

    for (int h = 0; h < frames; ++h) {
        context.cancel.poll();
        const std::size_t start = static_cast<std::size_t>(h) * kHop;
        std::fill(frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < kFrame; ++i) frame[i] = padded[start + i] * windows.analysis[i];
        fft.forward(frame.data());

        for (int k = 0; k < kBins; ++k) {
            const float m = std::hypot(frame[2 * k], frame[2 * k + 1]);
            if (m <= low) {
                target[k] = 0.0f;
            } else if (m >= high) {
                target[k] = 1.0f;
            } else {
                const float u = (m - low) / (high - low);
                target[k] = u * u * (3.0f - 2.0f * u);
            }
        }
        if (frequencySmoothing > 0.1f) {
            smoothAcrossBins(target.data(), kBins, frequencySmoothing);
            for (float& g : target) g = std::clamp(g, 0.0f, 1.0f);
        }
        for (int k = 0; k < kBins; ++k) {
            const float c = target[k] > state[k] ? attack : release;
            state[k] = c * state[k] + (1.0f - c) * target[k];
            const float gain = (1.0f - state[k]) * inverse + state[k] * (1.0f - inverse);
            frame[2 * k] *= gain;
            frame[2 * k + 1] *= gain;
        }

        fft.inverse(frame.data());
        const int stop = static_cast<int>(std::min<std::size_t>(kFrame, span - start));
        for (int i = 0; i < stop; ++i) {
            out.data[start + i] += frame[i] * windows.synthesis[i];
            weight[start + i] += windows.analysis[i] * windows.synthesis[i];
        }
        if (h % 100 == 0) reportProgress(progress, static_cast<float>(h) / static_cast<float>(frames), kId);
    }
    padded.reset();

    // The result overwrites the accumulator in place: each write lands 2048 samples behind the read.
    for (int i = 0; i < count; ++i) {
        const std::size_t at = static_cast<std::size_t>(kFrame) + i;
        const float gated = weight[at] > 1e-8f ? out.data[at] / weight[at] : 0.0f;
        out.data[i] = (1.0f - wet) * input[i] + wet * gated;
    }
    weight.reset();
    std::fill(out.data + count, out.data + span, 0.0f);
    out.sampleCount = count;

    reportProgress(progress, 1.0f, kId);
    progress = nullptr;
    return guardedResult(result.release(), 1.0f, 0.95f);
}

}  // namespace nimbral
