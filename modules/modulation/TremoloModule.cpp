// Periodic gain around unity: sine, triangle or a tanh-rounded square.
#include "modules/modulation/TremoloModule.h"

#include <cmath>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {

SampleBuffer TremoloModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                    std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0 || input == nullptr || sampleRate <= 0) return emptyResult(sampleRate);

    const float rawRate = resolveParam("rate", context, 0.02f, 0.5f, rng);
    const float rawDepth = resolveParam("depth", context, 0.1f, 0.95f, rng);
    const int shape = resolveIntParam("shape", context, 0.0f, 2.0f, rng);

    // Both used as given: a rate past Nyquist aliases and a depth above 2 swings the gain below zero,
    // as the formula says.
    const float rate = limitLfoRate(rawRate);
    const float depth = limitAmount(rawDepth);

    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;
    const float invRate = 1.0f / static_cast<float>(sampleRate);
    const float omega = rate * 6.2831855f;
    const float base = 1.0f - 0.5f * depth;
    for (int i = 0; i < count; ++i) {
        context.cancel.pollAt(i);
        const float t = static_cast<float>(i) * invRate;
        float m;
        if (shape == 1) {
            // x - trunc(x) is fmod(x, 1) but for the sign of a zero, which the fold does not see.
            const float cycles = t * rate;
            const float e = cycles - std::trunc(cycles);
            m = std::fabs(2.0f * e - 1.0f) * 2.0f - 1.0f;
        } else {
            m = std::sin(t * omega);
            if (shape != 0) m = std::tanh(4.0f * m);
        }
        y[i] = ((m + 1.0f) * 0.5f * depth + base) * input[i];
    }

    reportProgress(progress, 1.0f, "Tremolo: complete");
    return out.release();
}

}  // namespace nimbral
