// The "phaser" module: a chain of first-order allpasses with a slowly swept, smoothed corner and optional feedback.
#include "modules/modulation/PhaserModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulationCurve.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr const char* kProgressText = "phaser";
// Each stage is one more update per sample: the count bounds the time a phaser takes (a count in the
// millions would run for hours). No count the catalogue offers comes near it.
constexpr int kMaxStages = 24;
// The allpass chain has unit gain, so a feedback of 1 or more never settles: its output grows
// without end. Anything below 1 is used as given.
const float kMaxFeedback = std::nextafter(1.0f, 0.0f);

}  // namespace

SampleBuffer PhaserModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                   std::mt19937& rng, ModuleProgress progress) {
    const int n = std::max(count, 0);
    const float rate = limitLfoRate(resolveParam("rate", context, 0.01f, 0.3f, rng));
    const float depth = resolveParam("depth", context, 0.2f, 0.9f, rng);
    // Truncated, not rounded; a negative count means no stage.
    const int stages =
        static_cast<int>(truncSaturated(resolveParam("stages", context, 2.0f, 8.0f, rng), 0, kMaxStages));
    const float feedback = std::min(resolveParam("feedback", context, 0.0f, 0.7f, rng), kMaxFeedback);
    const float wet = limitAmount(resolveParam("wet", context, 0.15f, 0.7f, rng));
    const float centre = resolveParam("center_freq", context, 200.0f, 2500.0f, rng);
    reportProgress(progress, 0.0f, kProgressText);

    const float sr = static_cast<float>(std::max(sampleRate, 1));
    const float highest = sr * 0.25f;
    const float fmin = std::max(centre * 0.33333334f, 100.0f);
    const float fmax = std::min(centre * 3.0f, highest);
    const float range = fmax - fmin;
    const float smoothing = std::exp((1.0f / sr) * -999.99994f);

    // The sweep is read a block at a time and the all-pass chain runs straight into the result,
    // which then becomes the blend in place.
    ModulationCurveReader sweep(n, sampleRate, rate, 0, 0.0f, 0);
    constexpr int kBlock = 4096;
    std::vector<float> curve(static_cast<std::size_t>(kBlock));
    std::vector<float> memory(static_cast<std::size_t>(stages), 0.0f);
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, n));
    float* const chain = result.get().data;
    float coefficient = 0.0f;
    float previous = 0.0f;
    for (int i = 0; i < n; ++i) {
        context.cancel.pollAt(i);
        if (i % kBlock == 0) sweep.read(curve.data(), std::min(kBlock, n - i));
        float corner = fmin + range * curve[static_cast<std::size_t>(i % kBlock)] * depth;
        // Written so that a NaN corner (from absurd finite values) lands on the floor too.
        corner = corner > highest ? highest : (corner >= 100.0f ? corner : 100.0f);
        const float t = std::tan((1.0f / sr) * corner * 3.1415927f);
        const float a = (1.0f - t) / (1.0f + t);
        coefficient = i == 0 ? a : (1.0f - smoothing) * a + smoothing * coefficient;

        float u = input[i];
        if (feedback > 0.0f && i > 0) u += feedback * previous;
        for (float& z : memory) {
            const float out = z - coefficient * u;
            z = u + coefficient * out;
            u = out;
        }
        chain[i] = u;
        previous = u;
        if (i % 10000 == 0) reportProgress(progress, static_cast<float>(i) / static_cast<float>(n), kProgressText);
    }

    for (int i = 0; i < n; ++i) chain[i] = (1.0f - wet) * input[i] + wet * chain[i];
    result.get().sampleRate = sampleRate;
    reportProgress(progress, 1.0f, kProgressText);
    return guardedResult(result.release(), 1.0f, 0.95f);
}

}  // namespace nimbral
