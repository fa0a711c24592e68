// The "fade" module: curved fade-in and fade-out, each limited to half of the channel.
#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/basic/FadeModule.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

#include <algorithm>
#include <cmath>


namespace nimbral {
namespace {

// A curve exponent of 0 or below would turn the silent first gain into 1 or infinity.
constexpr float kMinCurve = 0.01f;
constexpr float kMaxCurve = 100.0f;

// Fade length in samples for seconds at sampleRate, at most half the channel.
int fadeLength(float seconds, int sampleRate, int count) {
    const double samples = static_cast<double>(static_cast<float>(sampleRate) * seconds);
    return static_cast<int>(truncSaturated(samples, 0, count / 2));
}

}  // namespace

SampleBuffer FadeModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                 std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;
    const float fadeIn = resolveParam("fade_in", context, 0.0f, 3.0f, rng);
    const float fadeOut = resolveParam("fade_out", context, 0.0f, 5.0f, rng);
    const float curve = std::clamp(resolveParam("curve", context, 0.5f, 2.0f, rng), kMinCurve, kMaxCurve);

    SampleBuffer out = makeSampleBuffer(input, n);
    out.sampleRate = sampleRate;
    if (fadeIn > 0.0f) {
        const int m = fadeLength(fadeIn, sampleRate, n);
        const float step = 1.0f / static_cast<float>(m);
        for (int i = 0; i < m; ++i) out.data[i] *= std::pow(step * static_cast<float>(i), curve);
    }
    if (fadeOut > 0.0f) {
        const int m = fadeLength(fadeOut, sampleRate, n);
        const float step = 1.0f / static_cast<float>(m);
        for (int j = 0; j < m; ++j) out.data[n - m + j] *= std::pow(step * static_cast<float>(m - 1 - j), curve);
    }
    reportProgress(progress, 1.0f, "Fade: complete");
    return out;
}

}  // namespace nimbral
