// Breath-shaped gain: drifting raised-cosine inhales and curved exhales, optional tanh warmth.
#include "modules/modulation/BreathingModule.h"

#include <algorithm>
#include <cmath>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/PolarNormal.h"

namespace nimbral {
namespace {

constexpr std::int64_t kMinBreathSamples = 100;
// Far beyond any channel length, yet safe to add to a position without overflow.
constexpr std::int64_t kMaxBreathSamples = std::int64_t{1} << 40;

// A centred moving average over w ~ 2 ms, written over the values it reads: the originals of
// the last half window are kept aside for the running sum to drop them.
void smoothCentred(float* env, int n, int sampleRate, const CancelCheck& cancel) {
    int w = std::max(3, static_cast<int>(static_cast<float>(sampleRate) * 0.002f));
    if (w % 2 == 0) ++w;
    if (w >= n) return;
    const int half = w / 2;
    const int keptCount = half + 1;
    std::vector<float> kept(static_cast<std::size_t>(keptCount));
    double running = 0.0;
    for (int i = 0; i <= half; ++i) running += env[i];
    const double inv = 1.0 / w;
    for (int i = 0; i < n; ++i) {
        cancel.pollAt(i);
        kept[static_cast<std::size_t>(i % keptCount)] = env[i];
        env[i] = static_cast<float>(running * inv);
        if (i + half + 1 < n) running += env[i + half + 1];
        if (i - half >= 0) running -= kept[static_cast<std::size_t>((i - half) % keptCount)];
    }
}

}  // namespace

std::vector<float> generateBreathEnvelope(int count, int sampleRate, float rate, float asymmetry, float drift,
                                          float humanize, std::mt19937& rng, const CancelCheck& cancel) {
    std::vector<float> env(static_cast<std::size_t>(std::max(count, 0)), 0.0f);
    fillBreathEnvelope(env.data(), static_cast<int>(env.size()), sampleRate, rate, asymmetry, drift, humanize, rng,
                       cancel);
    return env;
}

void fillBreathEnvelope(float* env, int count, int sampleRate, float rate, float asymmetry, float drift,
                        float humanize, std::mt19937& rng, const CancelCheck& cancel) {
    const std::int64_t n = std::max(count, 0);
    const float h = humanize;
    const float nominal = static_cast<float>(sampleRate) / rate;
    fx::PolarNormal normal;
    auto jitter = [&](float e) {
        if (h > 0.0f) e = std::clamp(e + normal.next(rng) * h * 0.02f, 0.0f, 1.0f);
        return e;
    };

    std::int64_t p = 0;
    while (p < n) {
        const float lengthFactor = (2.0f * unitDraw(rng) - 1.0f) * drift + 1.0f;
        const std::int64_t length =
            std::max(kMinBreathSamples, truncSaturated(lengthFactor * nominal, 0, kMaxBreathSamples));
        const float share = std::clamp(asymmetry + h * (0.2f * unitDraw(rng) - 0.1f), 0.2f, 0.8f);
        const std::int64_t inhale = truncSaturated(static_cast<double>(share) * static_cast<double>(length), 0,
                                                       kMaxBreathSamples);
        const std::int64_t exhale = length - inhale;

        const float invInhale = inhale > 0 ? 1.0f / static_cast<float>(inhale) : 0.0f;
        for (std::int64_t i = 0; p + i < n && i < inhale; ++i) {
            cancel.pollAt(p + i);
            const float e = (1.0f - std::cos(static_cast<float>(i) * invInhale * 3.1415927f)) * 0.5f;
            env[p + i] = jitter(e);
        }
        const std::int64_t q = std::min(n, p + inhale);

        const float invExhale = exhale > 0 ? 1.0f / static_cast<float>(exhale) : 0.0f;
        const float curve = 1.5f - 0.3f * h;
        for (std::int64_t i = 0; q + i < n && i < exhale; ++i) {
            cancel.pollAt(q + i);
            const float e = 1.0f - std::pow(static_cast<float>(i) * invExhale, curve);
            env[q + i] = jitter(e);
        }
        p = exhale > 0 ? std::min(n, q + exhale) : q;

        if (h > 0.0f && p < n) {
            const float pauseLength =
                static_cast<float>(rng() >> 8) * (1.0f / 33554432.0f) * (static_cast<float>(sampleRate) * h);
            const std::int64_t pause = truncSaturated(pauseLength, 0, kMaxBreathSamples);
            const float hold = p > 0 ? env[p - 1] : 0.0f;
            const std::int64_t end = std::min(n, p + pause);
            std::fill(env + p, env + end, hold);
            p = end;
        }
    }

    smoothCentred(env, static_cast<int>(n), sampleRate, cancel);
}

SampleBuffer BreathingModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                      std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0 || input == nullptr || sampleRate <= 0) return emptyResult(sampleRate);

    const float rate = resolveParam("breath_rate", context, 0.05f, 0.3f, rng);
    const float rawDepth = resolveParam("depth", context, 0.2f, 0.6f, rng);
    const float asymmetry = resolveParam("asymmetry", context, 0.3f, 0.7f, rng);
    const float rawDrift = resolveParam("drift", context, 0.0f, 0.4f, rng);
    const float rawWarmth = resolveParam("warmth", context, 0.0f, 0.5f, rng);
    const float rawHumanize = resolveParam("humanize", context, 0.0f, 0.5f, rng);

    // Beyond these the gain would turn negative, the exhale curve would invert
    // or the saturation would meet infinity times zero.
    const float depth = limitTo(rawDepth, 0.0f, 1.0f);
    const float drift = limitTo(rawDrift, -1.0e6f, 1.0e6f);
    const float warmth = limitTo(rawWarmth, -1.0f, 100.0f);
    const float humanize = limitTo(rawHumanize, -1.0f, 1.0f);

    // The envelope is drawn straight into the result, which then becomes the output in place.
    reportProgress(progress, 0.0f, "Breathing: envelope");
    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;
    fillBreathEnvelope(y, count, sampleRate, rate, asymmetry, drift, humanize, rng, context.cancel);

    reportProgress(progress, 0.4f, "Breathing: modulation");
    for (int i = 0; i < count; ++i) y[i] = (1.0f - depth + depth * y[i]) * input[i];

    reportProgress(progress, 0.7f, "Breathing: warmth");
    if (warmth > 0.0f) {
        const float k = 2.0f * warmth + 1.0f;
        const float norm = 1.0f / std::tanh(k);
        for (int i = 0; i < count; ++i) {
            context.cancel.pollAt(i);
            y[i] = std::tanh(k * y[i]) * norm;
        }
    }

    reportProgress(progress, 1.0f, "Breathing: complete");
    return guardedResult(out.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
