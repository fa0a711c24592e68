// A bank of band-passes on the partials of a chord or harmonic series above a root
// note rings with the input; the normalised resonance is mixed with the dry signal.
#include "modules/pitch/ResonatorModule.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulePresetTables.h"
#include "core/RandomDraws.h"
#include "core/WorkerPool.h"
#include "modules/shared/JuceBiquad.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr const char* kText = "resonator";
constexpr float kLowestOctave = -50.0f;
constexpr float kSmallestNegativeBrightness = 0.05f;

}  // namespace

std::vector<float> resonatorPartialFrequencies(float presetValue, float rootValue, int octave, int sampleRate) {
    const FloatPreset& tuning = resonatorTunings[presetIndexFor(presetValue, resonatorTunings.size())];
    const float root = resonatorRootFrequencies[presetIndexFor(rootValue, resonatorRootFrequencies.size())] *
                       std::exp2(static_cast<float>(octave - 1));
    const float nyquist = 0.5f * static_cast<float>(sampleRate);
    std::vector<float> partials;
    for (const float ratio : tuning.values) {
        const float f = root * ratio;
        partials.push_back(f < nyquist && f > 0.0f ? f : 0.0f);
    }
    return partials;
}

SampleBuffer ResonatorModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                      std::mt19937& rng, ModuleProgress progress) {
    const float presetValue = resolveParam("preset_index", context, 0.0f, 11.0f, rng);
    const float rootValue = resolveParam("root_index", context, 0.0f, 11.0f, rng);
    // Below octave -50 a partial lies so close to 0 Hz (until it reaches 0 and is skipped) that its
    // band-pass's coefficients overflow to NaN. High octaves need no limit: their partials pass Nyquist
    // and are skipped.
    const float octaveValue =
        limitParam(context, id(), "octave", resolveParam("octave", context, 1.0f, 5.0f, rng), kLowestOctave,
                   std::numeric_limits<float>::max());
    // Above 1.001 the Q formula turns negative and the band-passes ring without end; up to there 1
    // gives the same, largest Q. Far below 0 the Q becomes so small that the coefficients overflow.
    const float resonance = limitParam(context, id(), "resonance",
                                       resolveParam("resonance", context, 0.7f, 0.95f, rng), -kLargestAmount, 1.0f);
    const float mix = limitParam(context, id(), "mix", resolveParam("mix", context, 0.1f, 0.8f, rng), -kLargestAmount,
                                 kLargestAmount);
    // A negative brightness makes later partials louder, by (i + 1)^(1 / |brightness|); nearer 0 than
    // -0.05 the fifth partial's gain would leave float range. Positive values, however small, only
    // quieten them. The test goes by the exponent the gains take: a render thread flushes denormals
    // to zero, so a tiny negative brightness compares as 0 while its reciprocal is -infinity.
    float brightness = resolveParam("brightness", context, 0.3f, 2.0f, rng);
    if (1.0f / brightness < -1.0f / kSmallestNegativeBrightness)
        brightness = limitParam(context, id(), "brightness", brightness, -kSmallestNegativeBrightness,
                                -kSmallestNegativeBrightness);
    reportProgress(progress, 0.0f, kText);

    SampleBuffer out;
    out.sampleRate = sampleRate;
    if (count <= 0 || input == nullptr) {
        reportProgress(progress, 1.0f, kText);
        return out;
    }

    const std::vector<float> partials =
        resonatorPartialFrequencies(presetValue, rootValue, truncParam(octaveValue), sampleRate);
    const float q = std::min(1.0f / (1.0f - resonance + 0.001f), 12.0f);

    // The ringing gathers in the result itself, then becomes the mix in place: no second
    // channel-length buffer.
    out = makeSampleBuffer(nullptr, count);
    out.sampleRate = sampleRate;
    float* ringing = out.data;
    struct Band {
        float gain;
        JuceBiquad filter;
    };
    std::vector<Band> bands;
    for (std::size_t i = 0; i < partials.size(); ++i) {
        const float f = partials[i];
        if (f == 0.0f) continue;
        const float gain = std::pow(1.0f / static_cast<float>(i + 1), 1.0f / brightness) / std::sqrt(q * 0.25f);
        bands.push_back({gain, JuceBiquad(juce::dsp::IIR::Coefficients<float>::makeBandPass(
                                   static_cast<double>(sampleRate), f, q))});
    }
    // Each band rings through a block on a core of its own; the bands are then added in
    // their order, so every sample sums exactly as one band after another would.
    constexpr int kBlock = 1 << 14;
    std::vector<float> banded(bands.size() * kBlock);
    for (int start = 0; start < count; start += kBlock) {
        context.cancel.poll();
        const int length = std::min(kBlock, count - start);
        parallelFor(static_cast<int>(bands.size()), [&](int b) {
            // A local copy: the bands' states lie side by side and must not share a cache
            // line between cores while every sample writes them.
            JuceBiquad filter = bands[static_cast<std::size_t>(b)].filter;
            float* y = banded.data() + static_cast<std::size_t>(b) * kBlock;
            for (int n = 0; n < length; ++n) y[n] = filter.process(input[start + n]);
            bands[static_cast<std::size_t>(b)].filter = filter;
        });
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const float gain = bands[b].gain;
            const float* y = banded.data() + b * kBlock;
            for (int n = 0; n < length; ++n) ringing[start + n] += gain * y[n];
        }
    }

    const float resonancePeak = computePeak(ringing, count);
    const bool normalise = resonancePeak > 0.01f;
    for (int n = 0; n < count; ++n) {
        const float ring = normalise ? ringing[n] / resonancePeak : ringing[n];
        out.data[n] = (1.0f - mix) * input[n] + mix * ring;
    }
    reportProgress(progress, 1.0f, kText);
    return guardedResult(out, 0.95f, 0.95f);
}

}  // namespace nimbral
