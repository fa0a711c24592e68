// Character that changes over minutes: a slowly swept low-pass, stepped per 100 ms block, and a slow swell.
#include "modules/modulation/TemporalEvolutionModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/IirSections.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {

// Applies two slow sine modulations to a copy of the input, one after the other: a low-pass whose
// cutoff is recomputed per block, then a gain computed per sample. Both run in place on the same
// output buffer, so the gain acts on the filtered signal, and a stage with a depth of 0.05 or less
// is skipped. The four parameters are resolved before the input is checked, so rng is passed
// through the same calls even for an empty channel.
SampleBuffer TemporalEvolutionModule::process(const float* input, int count, int sampleRate,
                                              ModuleContext& context, std::mt19937& rng, ModuleProgress progress) {
    const float rawFilterDepth = resolveParam("filter_depth", context, 0.2f, 0.5f, rng);
    const float rawAmplitudeDepth = resolveParam("amplitude_depth", context, 0.1f, 0.3f, rng);
    const float filterPeriod = resolveParam("filter_period_sec", context, 60.0f, 300.0f, rng);
    const float amplitudePeriod = resolveParam("amplitude_period_sec", context, 30.0f, 120.0f, rng);
    reportProgress(progress, 0.0f, "temporal_evolution");

    if (count <= 0 || input == nullptr || sampleRate <= 0) {
        reportProgress(progress, 1.0f, "temporal_evolution");
        return emptyResult(sampleRate);
    }

    const float sr = static_cast<float>(sampleRate);
    // Used as given: a deep sweep rests against its clamps longer, a depth past 1 swings the gain
    // below zero and a period shorter than two samples aliases, as the formulas say. Only a period
    // so short that its rate passes the LFO limit (about a microsecond) is held there.
    const float filterDepth = limitAmount(rawFilterDepth);
    const float amplitudeDepth = limitAmount(rawAmplitudeDepth);
    // A zero, negative or NaN period falls back to 0.01 Hz, one cycle in 100 s.
    auto sweepRate = [](float period) { return period > 0.0f ? limitLfoRate(1.0f / period) : 0.01f; };

    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;
    std::memcpy(y, input, static_cast<std::size_t>(count) * sizeof(float));

    if (filterDepth > 0.05f) {
        const float top = static_cast<float>(sampleRate / 2 - 100);
        const float lowest = (1.0f - filterDepth) * 6000.0f;
        const float highest = std::min((1.0f + filterDepth) * 6000.0f, top);
        // At least one sample, since a rate under 10 Hz would give 0 and the next line divides by
        // it. At 48000 Hz a block is 4800 samples, and 10000 samples round up to 3 blocks.
        const int block = std::max(1, static_cast<int>(sr * 0.1f));
        const int blocks = static_cast<int>((static_cast<std::int64_t>(count) + block - 1) / block);
        const float f = sweepRate(filterPeriod);
        const float invRate = 1.0f / sr;
        auto coefficients = fx::lowPassCoefficients(sampleRate, 1000.0f);
        // One filter serves the whole channel, so its state carries over block edges. The 1000 Hz
        // design is replaced before the first sample is filtered.
        fx::Biquad filter(coefficients);
        for (int k = 0; k < blocks; ++k) {
            context.cancel.poll();
            const float startTime = static_cast<float>(static_cast<std::int64_t>(k) * block) * invRate;
            // A depth of 0.5 sweeps 3000 to 9000 Hz, starting midway at 6000 Hz.
            float cutoff =
                (std::sin(startTime * (f * 6.2831855f)) + 1.0f) * 0.5f * (highest - lowest) + lowest;
            // The inner max keeps the upper bound from dropping below 50 at very low sample rates,
            // where std::clamp would be undefined.
            cutoff = std::clamp(cutoff, 50.0f, std::max(top, 50.0f));
            *filter.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass(
                sampleRate, fx::designableFrequency(sampleRate, cutoff));
            const std::int64_t begin = static_cast<std::int64_t>(k) * block;
            // The last block may be shorter.
            const std::int64_t end = std::min<std::int64_t>(begin + block, count);
            fx::runSection(filter, y + begin, static_cast<std::size_t>(end - begin));
            // Filtering takes the first half of the progress range.
            if (k % 50 == 0) {
                reportProgress(progress, static_cast<float>(k) / static_cast<float>(blocks) * 0.5f,
                           "temporal_evolution");
            }
        }
    }

    if (amplitudeDepth > 0.05f) {
        const float g = sweepRate(amplitudePeriod);
        const float omega = g * 6.2831855f;
        const float invRate = 1.0f / sr;
        const float floor = 1.0f - amplitudeDepth;
        for (int i = 0; i < count; ++i) {
            context.cancel.pollAt(i);
            const float s = std::sin(static_cast<float>(i) * invRate * omega);
            // A depth of 0.3 moves the gain between 0.7 and 1, starting at 0.85.
            y[i] *= (s + 1.0f) * 0.5f * amplitudeDepth + floor;
        }
    }

    reportProgress(progress, 1.0f, "temporal_evolution");
    return guardedResult(out.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
