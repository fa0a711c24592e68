// Three-band compressor: Linkwitz-Riley split, look-ahead peak hold, soft knee, -3 dB recombination.
#include "modules/dynamics/CompressorModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/IirSections.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

struct BandSettings {
    float thresholdDb;
    float ratio;
    float attackMs;
    float releaseMs;
    float kneeDb;
};

// The largest d over a look-ahead window that ends on the next block boundary
// of h samples past i (h + 1 to 2h - 1 samples): each block is scanned once and
// the running maximum is carried backwards between boundaries.
std::vector<float> lookAheadHold(const std::vector<float>& d, int h, const CancelCheck& cancel) {
    const int n = static_cast<int>(d.size());
    std::vector<float> held(d.size());
    float t = 0.0f;
    for (int i = n - 1; i >= 0; --i) {
        cancel.pollAt(i);
        if (i == n - 1 || i % h == 0) {
            const int end = std::min(i + h, n);
            t = *std::max_element(d.begin() + i, d.begin() + end);
        } else {
            t = std::max(d[static_cast<std::size_t>(i)], t);
        }
        held[static_cast<std::size_t>(i)] = t;
    }
    return held;
}

float gainReductionDb(float level, const BandSettings& s) {
    const float lower = s.thresholdDb - s.kneeDb / 2.0f;
    const float upper = s.thresholdDb + s.kneeDb / 2.0f;
    if (level < lower) return 0.0f;
    if (level > upper) return (level - s.thresholdDb) - (level - s.thresholdDb) / s.ratio;
    if (s.kneeDb > 0.0f) {
        const float over = level - lower;
        return (1.0f - 1.0f / s.ratio) * over * ((0.5f / s.kneeDb) * over);
    }
    return 0.0f;
}

void compressBand(std::vector<float>& band, int sampleRate, const BandSettings& s, const CancelCheck& cancel) {
    const int n = static_cast<int>(band.size());
    const float sr = static_cast<float>(sampleRate);
    const float a = std::exp(-999.99994f / (sr * s.attackMs));
    const float r = std::exp(-999.99994f / (sr * s.releaseMs));

    std::vector<float> detector(band.size());
    for (int i = 0; i < n; ++i) detector[static_cast<std::size_t>(i)] = std::fabs(band[static_cast<std::size_t>(i)]);
    const int hold = std::min(static_cast<int>(sr * 0.003f), n);
    if (hold > 1) detector = lookAheadHold(detector, hold, cancel);

    std::vector<float>& gain = detector;  // each level is read before its gain replaces it
    float env = 0.0f;
    for (int i = 0; i < n; ++i) {
        cancel.pollAt(i);
        const float u = detector[static_cast<std::size_t>(i)];
        env = u > env ? (1.0f - a) * u + env * a : (1.0f - r) * u + env * r;
        const float level = env > 1e-10f ? 20.0f * std::log10(env) : -200.0f;
        gain[static_cast<std::size_t>(i)] = std::pow(10.0f, -0.05f * gainReductionDb(level, s));
    }

    const int w = static_cast<int>(sr * 0.002f);
    if (w > 1 && w < n) {
        // Forward mean of w gains; near the end fewer remain but the divisor stays w.
        double running = 0.0;
        for (int i = 0; i < w; ++i) running += gain[static_cast<std::size_t>(i)];
        const double inv = 1.0 / w;
        for (int i = 0; i < n; ++i) {
            cancel.pollAt(i);
            const float g = gain[static_cast<std::size_t>(i)];
            band[static_cast<std::size_t>(i)] *= static_cast<float>(running * inv);
            if (i + w < n) running += gain[static_cast<std::size_t>(i + w)];
            running -= g;
        }
    } else {
        for (int i = 0; i < n; ++i) band[static_cast<std::size_t>(i)] *= gain[static_cast<std::size_t>(i)];
    }
}

}  // namespace

SampleBuffer CompressorModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                       std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0 || input == nullptr || sampleRate <= 0) return emptyResult(sampleRate);

    const float rawThreshold = resolveParam("threshold_db", context, -30.0f, -6.0f, rng);
    const float rawRatio = resolveParam("ratio", context, 2.0f, 6.0f, rng);
    const float rawAttack = resolveParam("attack_ms", context, 5.0f, 100.0f, rng);
    const float rawRelease = resolveParam("release_ms", context, 50.0f, 500.0f, rng);
    const float rawMakeup = resolveParam("makeup_gain_db", context, 0.0f, 6.0f, rng);
    const float rawKnee = resolveParam("knee_db", context, 0.0f, 6.0f, rng);
    reportProgress(progress, 0.05f, "Compressor: splitting bands");

    // A ratio below 1 expands without bound and 0 divides by zero; negative
    // times make the smoothing coefficients explode; an unbounded threshold or
    // make-up overflows the level arithmetic.
    const float threshold = limitTo(rawThreshold, -200.0f, 50.0f);
    const float ratio = limitTo(rawRatio, 1.0f, 1.0e6f);
    const float attack = limitTo(rawAttack, 0.0f, 600000.0f);
    const float release = limitTo(rawRelease, 0.0f, 600000.0f);
    const float makeup = limitTo(rawMakeup, -100.0f, 60.0f);
    const float knee = limitTo(rawKnee, 0.0f, 100.0f);

    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<float> low(n), mid(n), high(n);
    {
        auto lp200 = fx::lowPassCoefficients(sampleRate, 200.0f);
        auto hp200 = fx::highPassCoefficients(sampleRate, 200.0f);
        auto lp3000 = fx::lowPassCoefficients(sampleRate, 3000.0f);
        auto hp3000 = fx::highPassCoefficients(sampleRate, 3000.0f);
        fx::Biquad low1(lp200), low2(lp200);
        fx::Biquad mid1(hp200), mid2(hp200), mid3(lp3000), mid4(lp3000);
        fx::Biquad high1(hp3000), high2(hp3000);
        for (std::size_t i = 0; i < n; ++i) {
            context.cancel.pollAt(static_cast<std::int64_t>(i));
            const float x = input[i];
            low[i] = low2.processSample(low1.processSample(x));
            mid[i] = mid4.processSample(mid3.processSample(mid2.processSample(mid1.processSample(x))));
            high[i] = high2.processSample(high1.processSample(x));
        }
    }

    reportProgress(progress, 0.2f, "Compressor: low band");
    compressBand(low, sampleRate, {threshold - 3.0f, ratio * 0.8f, attack * 1.5f, release * 1.2f, knee},
                 context.cancel);
    reportProgress(progress, 0.45f, "Compressor: mid band");
    compressBand(mid, sampleRate, {threshold, ratio, attack, release, knee}, context.cancel);
    reportProgress(progress, 0.7f, "Compressor: high band");
    compressBand(high, sampleRate, {threshold + 2.0f, ratio * 0.7f, attack * 0.7f, release * 0.8f, knee},
                 context.cancel);

    reportProgress(progress, 0.85f, "Compressor: recombining");
    const float makeupFactor = std::pow(10.0f, makeup * 0.05f);
    SampleBuffer out = newResult(count, sampleRate);
    for (std::size_t i = 0; i < n; ++i) out.data[i] = (low[i] + mid[i] + high[i]) * 0.707f * makeupFactor;

    reportProgress(progress, 1.0f, "Compressor: complete");
    return guardedResult(out, 0.95f, 0.92f);
}

}  // namespace nimbral
