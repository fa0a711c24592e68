// The "lowpass" module: resonant low-pass sections whose cutoff can sweep under a slow LFO.
#include "modules/filter/LowpassModule.h"

#include <algorithm>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/SweptFilter.h"

namespace nimbral {
namespace {

// Sixteenth order is already a wall; more sections only cost time.
constexpr int kMaxSections = 8;

}  // namespace

SampleBuffer LowpassModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                    std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;

    // highPass is not assigned here, so this module relies on the default that SweptFilterSettings
    // gives it.
    SweptFilterSettings settings;
    settings.cutoff = resolveParam("cutoff", context, 200.0f, 4000.0f, rng);
    settings.q = std::clamp(resolveParam("resonance", context, 0.5f, 2.0f, rng), 0.1f, 5.0f);
    // Both ends of the range are 2, which the division below turns into a single section.
    const int order = resolveIntParam("order", context, 2.0f, 2.0f, rng);
    const int lfoEnabled = resolveIntParam("lfo_enabled", context, 0.0f, 1.0f, rng);
    settings.lfoRate = limitLfoRate(resolveParam("lfo_rate", context, 0.02f, 0.3f, rng));
    settings.lfoDepth = resolveParam("lfo_depth", context, 0.1f, 0.6f, rng);
    settings.lfoShape = std::clamp(resolveIntParam("lfo_shape", context, 0.0f, 2.0f, rng), 0, 3);
    // Integer division gives one section per two orders, so an odd order rounds down: 5 gives 2
    // sections, 1 or a negative order is raised to 1, and 40 is held at 8.
    settings.sections = std::clamp(order / 2, 1, kMaxSections);
    // A depth below 0.01 turns the sweep off even when the LFO is enabled.
    settings.sweep = lfoEnabled != 0 && settings.lfoDepth >= 0.01f;
    settings.highestSweptRatio = 0.475f;
    settings.lowestSweptHz = 50.0f;
    settings.filteringText = "Lowpass: filtering";

    // The renderer is not given the context, so the cancel check travels in the settings.
    settings.cancel = context.cancel;
    return renderSweptFilter(input, n, sampleRate, settings, progress, "Lowpass: complete");
}

}  // namespace nimbral
