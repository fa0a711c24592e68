// Three band-passes on a vowel's formants, weighted, summed and mixed with the dry signal.
#include "modules/pitch/FormantModule.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulePresetTables.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr const char* kText = "formant";

struct VowelFormants {
    const char* name;
    std::array<float, 3> frequency;
    std::array<float, 3> bandwidth;
};

constexpr std::array<VowelFormants, 8> kVowelTable = {{
    {"A", {800, 1200, 2500}, {100, 120, 150}},
    {"E", {400, 2000, 2550}, {80, 100, 120}},
    {"I", {280, 2250, 2900}, {60, 90, 100}},
    {"O", {450, 800, 2500}, {80, 100, 120}},
    {"U", {325, 700, 2530}, {60, 80, 100}},
    {"AE", {660, 1700, 2400}, {90, 110, 130}},
    {"OE", {500, 1500, 2450}, {85, 100, 120}},
    {"OU", {400, 1000, 2200}, {70, 90, 110}},
}};

constexpr std::array<float, 3> kFormantWeights = {0.5f, 0.33f, 0.17f};
constexpr float kLowestFormantHz = 1.0e-3f;

}  // namespace

SampleBuffer FormantModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                    std::mt19937& rng, ModuleProgress progress) {
    const float vowelValue = resolveParam("vowel_index", context, 0.0f, 7.0f, rng);
    // Used as given: the formant frequencies are held within 100 Hz and the limit whatever the shift.
    const float intensity = limitParam(context, id(), "intensity", resolveParam("intensity", context, 0.3f, 0.8f, rng),
                                       -kLargestAmount, kLargestAmount);
    const float shift = resolveParam("formant_shift", context, -200.0f, 200.0f, rng);
    const float wet = limitParam(context, id(), "wet", resolveParam("wet", context, 0.4f, 0.9f, rng), -kLargestAmount,
                                 kLargestAmount);
    const float maxFormant = resolveParam("max_formant_freq", context, 3000.0f, 3000.0f, rng);
    reportProgress(progress, 0.0f, kText);

    SampleBuffer out;
    out.sampleRate = sampleRate;
    if (count <= 0 || input == nullptr) {
        reportProgress(progress, 1.0f, kText);
        return out;
    }

    const VowelFormants& vowel = kVowelTable[presetIndexFor(vowelValue, kVowelTable.size())];
    const float nyquist = 0.5f * static_cast<float>(sampleRate);
    const float limit = std::min(nyquist - 100.0f, maxFormant);
    // The filter bank sums into the result (fresh pages read zero), which then becomes the blend in place.
    out = makeSampleBuffer(nullptr, count);
    out.sampleRate = sampleRate;
    float* bank = out.data;

    for (std::size_t k = 0; k < 3; ++k) {
        float f = vowel.frequency[k] + shift;
        if (f > limit) f = limit;
        else if (f < 100.0f) f = 100.0f;
        // A limit under 100 Hz (from a small maximum formant frequency, or a sample rate under about
        // 400 Hz) can leave a formant at or below 0 Hz or at Nyquist, where a band-pass has no valid
        // coefficients, or within a millihertz of 0 Hz, where they overflow: such a formant is left out.
        if (!(f >= kLowestFormantHz && f < nyquist)) continue;
        const float q = std::clamp(f / vowel.bandwidth[k], 1.0f, 10.0f);
        juce::dsp::IIR::Filter<float> filter(
            juce::dsp::IIR::Coefficients<float>::makeBandPass(static_cast<double>(sampleRate), f, q));
        filter.reset();
        const float gain = kFormantWeights[k] * intensity;
        for (int n = 0; n < count; ++n) {
            context.cancel.pollAt(n);
            bank[n] += filter.processSample(input[n]) * gain;
        }
    }

    for (int n = 0; n < count; ++n) out.data[n] = (1.0f - wet) * input[n] + wet * bank[n];
    reportProgress(progress, 1.0f, kText);
    return guardedResult(out, 1.0f, 0.95f);
}

}  // namespace nimbral
