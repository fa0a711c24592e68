// The "normalize" module: brings the peak to a target level, with at most +9.5 dB of gain.
#include "modules/basic/NormalizeModule.h"

#include <algorithm>
#include <cmath>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {

SampleBuffer NormalizeModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                      std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;
    const float targetDb = resolveParam("target_db", context, -6.0f, -1.0f, rng);
    const float target = std::pow(10.0f, targetDb * 0.05f);

    SampleBuffer out = makeSampleBuffer(input, n);
    out.sampleRate = sampleRate;
    const float peak = computePeak(input, n);
    // Capped so a very quiet input is lifted, not blown up with its noise.
    if (peak > 0.0f) scaleBuffer(out.data, n, std::min(target / peak, 3.0f));
    reportProgress(progress, 1.0f, "Normalize: complete");
    return out;
}

}  // namespace nimbral
