// Chain output conditioning, applied per channel before a channel is stored.
#include "engine/ChainConditioning.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/WorkerPool.h"
#include "engine/DoubleBiquad.h"
#include "engine/FilterLimits.h"
#include "modules/shared/JuceBiquad.h"
#include "engine/RenderEngineState.h"

namespace nimbral {

void conditionChainOutput(const RenderEngine& engine, float* samples, int count) {
    conditionChainOutput(samples, count, engine.sampleRate, renderCancelCheck(engine));
}

void conditionChainOutput(float* samples, int count, int sampleRate, const CancelCheck& cancel) {
    if (count < 1 || samples == nullptr) return;
    applySubsonicHighPass(samples, count, sampleRate, cancel);
    dipDominantBands(samples, count, sampleRate, 3.0f, cancel);
    const float peak = softClipMeasuringPeak(samples, count, cancel);
    if (count >= 4 && peak > kCeilingGain) scaleBuffer(samples, count, kCeilingGain / peak);
}

void applySubsonicHighPass(float* samples, int count, int sampleRate, const CancelCheck& cancel) {
    if (count < 1 || sampleRate < 1) return;
    DoubleBiquad highPass = butterworthHighPass(25.0, sampleRate);
    for (int i = 0; i < count; ++i) {
        cancel.pollAt(i);
        samples[i] = static_cast<float>(highPass.process(samples[i]));
    }
}

void dipDominantBands(float* samples, int count, int sampleRate, float threshold, const CancelCheck& cancel) {
    if (count < 1 || sampleRate < 1 || samples == nullptr) return;
    const long long window = std::min(30LL * sampleRate, static_cast<long long>(count));
    const float* start = samples + (count - window) / 2;

    std::vector<float> centres;
    for (float centre : kResonanceBandCentres)
        if (bandFitsSampleRate(centre, sampleRate)) centres.push_back(centre);
    // Each band is measured on a core of its own.
    std::vector<float> levels(centres.size());
    parallelFor(static_cast<int>(centres.size()), [&](int b) {
        JuceBiquad filter(
            juce::dsp::IIR::Coefficients<float>::makeBandPass(sampleRate, centres[static_cast<std::size_t>(b)], 2.0f));
        double sum = 0.0;
        for (long long i = 0; i < window; ++i) {
            const float y = filter.process(start[i]);
            sum += static_cast<double>(y) * y;
        }
        levels[static_cast<std::size_t>(b)] = static_cast<float>(std::sqrt(sum / static_cast<double>(window)));
    });
    if (levels.empty()) return;
    float total = 0.0f;
    for (float l : levels) total += l;
    const float avg = total * (1.0f / static_cast<float>(levels.size()));
    if (avg <= 1e-8f) return;

    for (std::size_t b = 0; b < levels.size(); ++b) {
        const float rms = levels[b];
        if (!(rms > avg * threshold)) continue;
        const float g = std::max(2.0f * avg / rms, 0.5f);
        JuceBiquad filter(juce::dsp::IIR::Coefficients<float>::makeBandPass(sampleRate, centres[b], 4.0f));
        for (int i = 0; i < count; ++i) {
            cancel.pollAt(i);
            const float v = samples[i];
            samples[i] = v - (1.0f - g) * filter.process(v);
        }
    }
}

float softClipSample(float x) {
    const float a = std::fabs(x);
    if (!(a > 0.9f)) return x;
    const float s = x >= 0.0f ? 1.0f : -1.0f;
    const float c = 0.95f + 0.050000012f * std::tanh((a - 0.95f) * 19.999996f);
    if (a > 1.0f) return s * c;
    const float w = (a - 0.9f) * 10.0f;
    return s * ((1.0f - w) * a + w * c);
}

namespace {

// NaN in b is skipped, as computePeak skips it.
inline float larger(float a, float b) {
    return b > a ? b : a;
}

// Largest |value| of the three Catmull-Rom points between x[j] and x[j + 1].
inline float interpolatedPeak(const float* x, int j) {
    const float xm = x[j - 1], x0 = x[j], x1 = x[j + 1], x2 = x[j + 2];
    const float q1 = (-9.0f * xm + 111.0f * x0 + 29.0f * x1 - 3.0f * x2) / 128.0f;
    const float q2 = (-xm + 9.0f * x0 + 9.0f * x1 - x2) / 16.0f;
    const float q3 = (-3.0f * xm + 29.0f * x0 + 111.0f * x1 - 9.0f * x2) / 128.0f;
    return larger(std::fabs(q1), larger(std::fabs(q2), std::fabs(q3)));
}

// The largest interpolated peak between x[j] and x[j + 1] for j in [from, to); reads
// x[from - 1] to x[to + 1]. Eight running maxima so the pass vectorises.
float interpolatedPeakOver(const float* x, int from, int to) {
    float peak = 0.0f;
    float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = from;
    for (; i + 8 <= to; i += 8)
        for (int k = 0; k < 8; ++k) lanes[k] = larger(lanes[k], interpolatedPeak(x, i + k));
    for (; i < to; ++i) peak = larger(peak, interpolatedPeak(x, i));
    for (float lane : lanes) peak = larger(peak, lane);
    return peak;
}

}  // namespace

// A maximum does not depend on the order it is taken in, so the two measures can go
// block by block.
float estimateTruePeak(const float* x, int count) {
    return larger(computePeak(x, count), interpolatedPeakOver(x, 1, count - 2));
}

// Clipping works sample by sample and a maximum does not depend on the order it is taken
// in, so pieces of the channel are clipped on every core, then measured on every core
// (each interpolation point reads its neighbours once all are clipped).
float softClipMeasuringPeak(float* x, int count, const CancelCheck& cancel) {
    if (count < 1) return 0.0f;
    constexpr int kPiece = 1 << 18;
    const int pieces = (count + kPiece - 1) / kPiece;
    parallelFor(pieces, [&](int p) {
        cancel.poll();
        const int from = p * kPiece;
        const int to = std::min(count, from + kPiece);
        for (int i = from; i < to; ++i) x[i] = softClipSample(x[i]);
    });
    std::vector<float> peaks(static_cast<std::size_t>(pieces), 0.0f);
    parallelFor(pieces, [&](int p) {
        const int from = p * kPiece;
        const int to = std::min(count, from + kPiece);
        float peak = computePeak(x + from, to - from);
        const int first = std::max(from, 1);
        const int last = std::min(to, count - 2);  // points between x[j] and x[j + 1] for j below count - 2
        if (last > first) peak = larger(peak, interpolatedPeakOver(x, first, last));
        peaks[static_cast<std::size_t>(p)] = peak;
    });
    float peak = 0.0f;
    for (const float p : peaks) peak = larger(peak, p);
    return peak;
}

}  // namespace nimbral
