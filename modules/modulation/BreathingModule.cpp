// Breath-shaped gain: drifting raised-cosine inhales and curved exhales, optional tanh warmth.
#include "modules/modulation/BreathingModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/PolarNormals.h"
#include "core/WorkerPool.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/PiecesPollingCancel.h"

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
    // Slot i % keptCount takes sample i; sample i - half is in the slot after it.
    int slot = 0;
    for (int i = 0; i < n; ++i) {
        cancel.pollAt(i);
        kept[static_cast<std::size_t>(slot)] = env[i];
        env[i] = static_cast<float>(running * inv);
        if (++slot == keptCount) slot = 0;
        if (i + half + 1 < n) running += env[i + half + 1];
        if (i - half >= 0) running -= kept[static_cast<std::size_t>(slot)];
    }
}

// One inhale, exhale or pause of the envelope: samples first .. end - 1.
struct BreathStretch {
    enum Kind { Inhale, Exhale, Hold };
    std::int64_t first, end;
    Kind kind;
    float value;  // 1 / length for a breath, the held value for a pause
    float curve;  // the exhale's power

    // The final value at position i, given the jitter normal drawn for it (when humanised).
    float valueAt(std::int64_t i, float jitterNormal, float h) const {
        if (kind == Hold) return value;
        const float t = static_cast<float>(i - first) * value;
        float e = kind == Inhale ? (1.0f - std::cos(t * 3.1415927f)) * 0.5f : 1.0f - std::pow(t, curve);
        if (h > 0.0f) e = std::clamp(e + jitterNormal * h * 0.02f, 0.0f, 1.0f);
        return e;
    }
};

// Writes every stretch's values over env (which holds the jitter normals when humanised), in
// pieces on every core.
void shapeBreaths(const std::vector<BreathStretch>& stretches, float* env, float h) {
    if (stretches.empty()) return;
    const std::int64_t n = stretches.back().end;
    constexpr std::int64_t kPiece = 1 << 16;
    const int pieces = static_cast<int>((n + kPiece - 1) / kPiece);
    parallelFor(pieces, [&](int piece) {
        const std::int64_t from = piece * kPiece, to = std::min(n, from + kPiece);
        auto s = std::upper_bound(stretches.begin(), stretches.end(), from,
                                  [](std::int64_t i, const BreathStretch& b) { return i < b.end; });
        for (std::int64_t i = from; i < to; ++s) {
            for (const std::int64_t stop = std::min(to, s->end); i < stop; ++i) env[i] = s->valueAt(i, env[i], h);
        }
    });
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
    BulkPolarNormals<std::mt19937> normals;

    // The draws must come in order, so one walk lays out the breaths and, when humanised, keeps
    // each sample's jitter normal where its value will go; the shapes, which cost the most, are
    // then worked out on every core.
    std::vector<BreathStretch> stretches;
    const auto drawJitter = [&](std::int64_t from, std::int64_t to) {
        cancel.pollAcross(from, to - from);
        if (h > 0.0f) normals.fill(rng, env + from, static_cast<int>(to - from));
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

        const std::int64_t q = std::min(n, p + inhale);
        stretches.push_back({p, q, BreathStretch::Inhale, inhale > 0 ? 1.0f / static_cast<float>(inhale) : 0.0f, 0.0f});
        drawJitter(p, q);
        const std::int64_t r = exhale > 0 ? std::min(n, q + exhale) : q;
        stretches.push_back({q, r, BreathStretch::Exhale, exhale > 0 ? 1.0f / static_cast<float>(exhale) : 0.0f,
                             1.5f - 0.3f * h});
        drawJitter(q, r);
        p = r;

        if (h > 0.0f && p < n) {
            const float pauseLength =
                static_cast<float>(rng() >> 8) * (1.0f / 33554432.0f) * (static_cast<float>(sampleRate) * h);
            const std::int64_t pause = truncSaturated(pauseLength, 0, kMaxBreathSamples);
            float hold = 0.0f;
            if (p > 0) {
                // The pause holds the breath's last value, so that one is shaped now.
                const BreathStretch& last = stretches[stretches.size() - (r > q ? 1 : 2)];
                hold = last.valueAt(p - 1, env[p - 1], h);
            }
            const std::int64_t end = std::min(n, p + pause);
            stretches.push_back({p, end, BreathStretch::Hold, hold, 0.0f});
            p = end;
        }
    }
    shapeBreaths(stretches, env, h);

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

    // Used as given: a depth past 1 swings the gain below zero, and a humanize past 5 turns the
    // exhale's power negative, whose values the jitter's clamp then holds within 0..1. Only a warmth
    // of about 1.7e38 would make its saturation meet infinity times zero.
    const float depth = limitAmount(rawDepth);
    const float drift = limitAmount(rawDrift);
    const float warmth = limitAmount(rawWarmth);
    const float humanize = limitAmount(rawHumanize);

    // The envelope is drawn straight into the result, which then becomes the output in place.
    reportProgress(progress, 0.0f, "Breathing: envelope");
    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;
    fillBreathEnvelope(y, count, sampleRate, rate, asymmetry, drift, humanize, rng, context.cancel);

    reportProgress(progress, 0.4f, "Breathing: modulation");
    // Each sample's gain and warmth depend on it alone, so pieces of the channel run on every core.
    const float k = 2.0f * warmth + 1.0f;
    const float norm = warmth > 0.0f ? 1.0f / std::tanh(k) : 1.0f;
    forPiecesPollingCancel(
        count, context.cancel,
        [&](int from, int to) {
            for (int i = from; i < to; ++i) y[i] = (1.0f - depth + depth * y[i]) * input[i];
            if (warmth > 0.0f)
                for (int i = from; i < to; ++i) y[i] = std::tanh(k * y[i]) * norm;
        },
        [&](int done) {
            reportProgress(progress, 0.4f + 0.6f * static_cast<float>(done) / static_cast<float>(count),
                           warmth > 0.0f ? "Breathing: warmth" : "Breathing: modulation");
        });

    reportProgress(progress, 1.0f, "Breathing: complete");
    return guardedResult(out.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
