// The "fade" module: curved fade-in and fade-out, each limited to half of the channel.
#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/basic/FadeModule.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace nimbral {
namespace {

// A negative curve exponent would make the fade's first gain, 0 raised to it, infinite. Any other
// exponent is used as given (0 makes every gain 1; a huge one makes the fade silent).
constexpr float kMinCurve = 0.0f;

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
    const float curve =
        limitTo(resolveParam("curve", context, 0.5f, 2.0f, rng), kMinCurve, std::numeric_limits<float>::max());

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
