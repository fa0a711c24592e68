// The "highpass" module: a resonant high-pass section whose cutoff can sweep under a slow LFO.
#include "modules/filter/HighpassModule.h"

#include <algorithm>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/SweptFilter.h"

namespace nimbral {

// Resolves the high-pass parameters into one settings object and leaves the filtering to
// renderSweptFilter, after returning an empty result for a count of zero or less. The LFO
// parameters are resolved even when the LFO is off, so the calls that take the shared rng keep the
// same number and order either way.
SampleBuffer HighpassModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                     std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;

    SweptFilterSettings settings;
    settings.highPass = true;
    settings.cutoff = resolveParam("cutoff", context, 50.0f, 4000.0f, rng);
    settings.q = std::clamp(resolveParam("resonance", context, 0.3f, 2.0f, rng), 0.1f, 5.0f);
    const int lfoEnabled = resolveIntParam("lfo_enabled", context, 0.0f, 1.0f, rng);
    settings.lfoRate = limitLfoRate(resolveParam("lfo_rate", context, 0.02f, 1.0f, rng));
    settings.lfoDepth = resolveParam("lfo_depth", context, 0.1f, 0.8f, rng);
    // The clamp reaches one past the range given to the resolver: a resolved 3 is kept, while 7
    // becomes 3.
    settings.lfoShape = std::clamp(resolveIntParam("lfo_shape", context, 0.0f, 2.0f, rng), 0, 3);
    settings.sections = 1;
    // Both conditions must hold: lfo_enabled 1 with a depth of 0.005 still leaves sweep false.
    settings.sweep = lfoEnabled != 0 && settings.lfoDepth >= 0.01f;
    settings.highestSweptRatio = 0.4f;
    settings.lowestSweptHz = 20.0f;
    settings.filteringText = "Highpass: filtering";

    settings.cancel = context.cancel;
    return renderSweptFilter(input, n, sampleRate, settings, progress, "Highpass: complete");
}

}  // namespace nimbral
