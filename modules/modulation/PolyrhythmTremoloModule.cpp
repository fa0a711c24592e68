// Product of slow sine tremolos whose rates follow a polyrhythm pattern, so pulses interlock and drift.
#include "modules/modulation/PolyrhythmTremoloModule.h"

#include <cmath>

#include "core/BufferOps.h"
#include "core/ModulePresetTables.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {

// Resolves its four parameters, then builds the result in one pass: each sample's gain starts at
// 1, is multiplied by one factor per pattern entry, and scales the input. No oscillator state is
// carried between samples, because every phase is computed from the sample index. Parameters come
// before the empty-input check, so a call with no samples still takes the same steps through the
// shared rng.
SampleBuffer PolyrhythmTremoloModule::process(const float* input, int count, int sampleRate,
                                              ModuleContext& context, std::mt19937& rng, ModuleProgress progress) {
    const float presetValue = resolveParam("preset_index", context, 0.0f, 11.0f, rng);
    const float rawBaseRate = resolveParam("base_rate", context, 0.03f, 0.2f, rng);
    const float rawDepth = resolveParam("depth", context, 0.2f, 0.7f, rng);
    const float rawDrift = resolveParam("drift", context, 0.0f, 0.1f, rng);
    reportProgress(progress, 0.0f, "polyrhythm_tremolo");
    // Negative indices wrap into the table like positive ones.
    const auto& pattern = polyrhythmPatterns[presetIndexFor(presetValue, polyrhythmPatterns.size())].values;

    if (count <= 0 || input == nullptr || sampleRate <= 0) {
        reportProgress(progress, 1.0f, "polyrhythm_tremolo");
        return emptyResult(sampleRate);
    }

    const float sr = static_cast<float>(sampleRate);
    // Used as given: a depth beyond 0..1 lets a voice's gain leave 0..1, as the formula says.
    const float baseRate = limitLfoRate(rawBaseRate);
    const float depth = limitAmount(rawDepth);
    const float drift = limitAmount(rawDrift);

    // Owns the buffer until release() hands it to the caller.
    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;
    const float invRate = 1.0f / sr;
    const float floor = 1.0f - depth;
    const std::size_t voices = pattern.size();
    for (int i = 0; i < count; ++i) {
        context.cancel.pollAt(i);
        const float t = static_cast<float>(i) * invRate;
        const float cycle = t * 6.2831855f;
        // Swings at 0.7 Hz (4.398 is 2 pi x 0.7) and is shared by all voices; drift 0.1 gives 0.9
        // to 1.1.
        const float w = drift > 0.0f ? 1.0f + drift * std::sin(t * 4.3982296f) : 1.0f;
        float gain = 1.0f;
        for (std::size_t j = 0; j < voices; ++j) {
            // Radians: voices start at 0, 2.3, 4.6 and so on, so they don't peak together at the
            // first sample.
            const float voiceOffset = static_cast<float>(j) * 2.3f;
            const float phase = drift > 0.0f ? (w * pattern[j]) * (cycle * baseRate) + voiceOffset
                                             : (baseRate * pattern[j]) * cycle + voiceOffset;
            // The sine is mapped to 0..1, then to 1 - depth..1. At depth 0.6 a voice stays within
            // 0.4..1, and two voices together can dip to 0.16.
            gain *= (0.5f * std::sin(phase) + 0.5f) * depth + floor;
        }
        y[i] = input[i] * gain;
    }

    reportProgress(progress, 1.0f, "polyrhythm_tremolo");
    return out.release();
}

}  // namespace nimbral
