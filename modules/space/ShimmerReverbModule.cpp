// The "shimmer_reverb" module and the band-limiting round trip its upper layers are built from.
#include "modules/space/ShimmerReverbModule.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/DelayLine.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/PlateTank.h"
#include "modules/shared/WeightedSum.h"

namespace nimbral {
namespace {

constexpr const char* kProgressText = "shimmer_reverb";
constexpr float kTankPreDelayMs = 10.0f;

// Shifts a layer later by delay samples in place; what passes the end is dropped.
void delayInPlace(std::vector<float>& layer, int delay) {
    const int n = static_cast<int>(layer.size());
    if (delay <= 0 || delay >= n) return;
    std::copy_backward(layer.begin(), layer.end() - delay, layer.end());
    std::fill(layer.begin(), layer.begin() + delay, 0.0f);
}

}  // namespace

std::vector<float> resampleRoundTrip(const float* input, int count, int sampleRate, int factor,
                                     const CancelCheck& cancel) {
    const int n = std::max(count, 0);
    std::vector<float> filtered(input, input + n);
    if (n < 4) return filtered;
    factor = std::max(factor, 1);
    const float rate = static_cast<float>(std::max(sampleRate, 1));
    const float cutoff = std::max(std::min(0.45f / static_cast<float>(factor) * rate, 0.49f * rate), 200.0f);

    juce::dsp::IIR::Coefficients<float>::Ptr coefficients =
        juce::dsp::IIR::Coefficients<float>::makeLowPass(static_cast<double>(rate), cutoff);
    juce::dsp::IIR::Filter<float> first(coefficients);
    juce::dsp::IIR::Filter<float> second(coefficients);
    first.reset();
    second.reset();
    for (std::size_t i = 0; i < filtered.size(); ++i) {
        cancel.pollAt(static_cast<std::int64_t>(i));
        filtered[i] = second.processSample(first.processSample(filtered[i]));
    }

    const int m = n / factor;
    std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
    if (m < 2) return out;
    std::vector<float> kept(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) kept[static_cast<std::size_t>(i)] = filtered[static_cast<std::size_t>(i) * factor];

    // Positions in double: in single precision a long render's read positions
    // lose their fraction and the interpolation degrades into steps.
    const double step = static_cast<double>(m - 1) / static_cast<double>(n - 1);
    const auto at = [&](int i) { return kept[static_cast<std::size_t>(std::clamp(i, 0, m - 1))]; };
    for (int j = 0; j < n; ++j) {
        cancel.pollAt(j);
        const double p = static_cast<double>(j) * step;
        const int t = static_cast<int>(p);
        const float f = static_cast<float>(p - t);
        const int i0 = std::clamp(t, 0, m - 1);
        out[static_cast<std::size_t>(j)] = catmullRom(at(t - 1), at(i0), at(i0 + 1), at(i0 + 2), f);
    }
    return out;
}

SampleBuffer ShimmerReverbModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                          std::mt19937& rng, ModuleProgress progress) {
    const int n = std::max(count, 0);
    const float decay = resolveParam("decay", context, 0.7f, 0.92f, rng);
    float amount = resolveParam("shimmer_amount", context, 0.3f, 0.7f, rng);
    const float damping = resolveParam("damping", context, 0.3f, 0.7f, rng);
    float wet = resolveParam("wet", context, 0.5f, 0.9f, rng);
    const float preDelayMs = resolveParam("pre_delay_ms", context, 20.0f, 80.0f, rng);
    const float modRate = limitLfoRate(resolveParam("modulation_rate", context, 0.05f, 0.3f, rng));
    float modDepth = resolveParam("modulation_depth", context, 0.0f, 0.15f, rng);
    reportProgress(progress, 0.0f, kProgressText);

    // Shares and depths outside 0..1 are no longer blends; the tank itself
    // limits the damping to what it runs stably.
    amount = std::clamp(amount, 0.0f, 1.0f);
    wet = std::clamp(wet, 0.0f, 1.0f);
    modDepth = std::clamp(modDepth, 0.0f, 1.0f);
    const float size1 = std::clamp((decay - 0.7f) * 1.8181815f + 0.55f, 0.4f, 0.95f);
    const float size2 = std::min(size1 + 0.03f, 0.95f);
    const float size3 = std::clamp(size1 * 0.85f, 0.4f, 0.9f);
    const float damping3 = std::min(damping + 0.15f, 0.95f);

    // A negative pre-delay means none.
    const int preDelay =
        static_cast<int>(truncSaturated(static_cast<double>(static_cast<float>(sampleRate) * preDelayMs * 0.001f), 0, n));
    std::vector<float> pre(static_cast<std::size_t>(n), 0.0f);
    if (preDelay < n) std::copy(input, input + (n - preDelay), pre.begin() + preDelay);

    std::vector<float> wet1(static_cast<std::size_t>(n));
    runPlateMono(pre.data(), n, wet1.data(), sampleRate, size1, damping, kTankPreDelayMs, context.cancel);
    reportProgress(progress, 0.1f, kProgressText);

    const std::vector<float> copy2 = resampleRoundTrip(pre.data(), n, sampleRate, 2, context.cancel);
    reportProgress(progress, 0.3f, kProgressText);
    std::vector<float> wet2(static_cast<std::size_t>(n));
    runPlateMono(copy2.data(), n, wet2.data(), sampleRate, size2, damping, kTankPreDelayMs, context.cancel);
    reportProgress(progress, 0.45f, kProgressText);

    if (modDepth > 0.001f) {
        // Double-precision time keeps the slow sine smooth on long renders.
        const double omega = static_cast<double>(modRate) * 6.283185307179586 / std::max(sampleRate, 1);
        for (int k = 0; k < n; ++k) {
            context.cancel.pollAt(k);
            wet2[static_cast<std::size_t>(k)] *= 1.0f + modDepth * static_cast<float>(std::sin(k * omega));
        }
    }
    reportProgress(progress, 0.5f, kProgressText);

    const std::vector<float> copy3 = resampleRoundTrip(pre.data(), n, sampleRate, 4, context.cancel);
    reportProgress(progress, 0.7f, kProgressText);
    std::vector<float> wet3(static_cast<std::size_t>(n));
    runPlateMono(copy3.data(), n, wet3.data(), sampleRate, size3, damping3, kTankPreDelayMs, context.cancel);
    reportProgress(progress, 0.85f, kProgressText);

    delayInPlace(wet2, static_cast<int>(static_cast<float>(sampleRate) * 0.02f));
    delayInPlace(wet3, static_cast<int>(static_cast<float>(sampleRate) * 0.03f));

    std::vector<float>& mix = wet1;
    const float w1 = 1.0f - 0.7f * amount;
    const float w2 = 0.5f * amount;
    const float w3 = 0.2f * amount;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        mix[k] = w1 * wet1[k] + w2 * wet2[k] + w3 * wet3[k];
    }
    const float mixPeak = computePeak(mix.data(), n);
    if (mixPeak > 0.95f) scaleBuffer(mix.data(), n, 0.9f / mixPeak);

    SampleBuffer out = makeSampleBuffer(nullptr, n);
    out.sampleRate = sampleRate;
    weightedSum(input, 1.0f - wet, mix.data(), wet, out.data, n);
    reportProgress(progress, 1.0f, kProgressText);
    return out;
}

}  // namespace nimbral
