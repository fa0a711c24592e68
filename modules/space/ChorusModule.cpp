// The "chorus" module: evenly phased voices read through slowly swept delays, blended with the dry channel.
#include "modules/space/ChorusModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/DelayLine.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/PiecesPollingCancel.h"

namespace nimbral {
namespace {

// Each voice is one full pass over the channel: the count bounds the time a chorus takes (a count
// in the millions would run for hours). No count the catalogue offers comes near it.
constexpr int kMaxVoices = 16;
constexpr double kTwoPi = 6.283185307179586;

}  // namespace

SampleBuffer ChorusModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                   std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;

    const float rate = limitLfoRate(resolveParam("rate", context, 0.02f, 0.3f, rng));
    const float depth = resolveParam("depth", context, 0.001f, 0.03f, rng);
    const int voices = std::clamp(resolveIntParam("voices", context, 2.0f, 6.0f, rng), 0, kMaxVoices);
    const float wet = limitAmount(resolveParam("wet", context, 0.2f, 0.85f, rng));

    // The voices sum into the result (fresh pages read zero), which then becomes the blend in place.
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, n));
    float* const voiceSum = result.get().data;
    reportProgress(progress, 0.0f, "Chorus: processing");

    // Phases, delays and read positions in double precision: a single-precision
    // sample index loses its fraction (and then whole samples) on long renders.
    const double rate64 = std::max(sampleRate, 1);
    const double omega = static_cast<double>(rate) * kTwoPi / rate64;
    const double sweep = rate64 * static_cast<double>(depth);
    const double maxDelay = static_cast<double>(n - 1);
    const auto at = [&](long long i) { return input[std::clamp<long long>(i, 0, n - 1)]; };
    const float share = voices > 0 ? 1.0f / static_cast<float>(voices) : 0.0f;
    // No sample depends on another's voices, so pieces of the channel run on every core;
    // within a piece each sample still gathers its voices in their order.
    forPiecesPollingCancel(
        n, context.cancel,
        [&](int from, int to) {
            for (int v = 0; v < voices; ++v) {
                const double voicePhase = kTwoPi * v / voices;
                for (int l = from; l < to; ++l) {
                    const double s = std::sin(l * omega + voicePhase);
                    const double delay = std::max(std::min((s + 1.0) * sweep, maxDelay), 0.0);
                    const double p = l - delay;
                    const double h = std::floor(p);
                    const float f = static_cast<float>(p - h);
                    const auto i0 = static_cast<long long>(h);
                    const float value = catmullRom(at(i0 - 1), at(i0), at(std::clamp<long long>(i0, 0, n - 1) + 1),
                                                   at(std::clamp<long long>(i0, 0, n - 1) + 2), f);
                    voiceSum[l] += share * value;
                }
            }
        },
        [&](int done) {
            reportProgress(progress, 0.8f * static_cast<float>(done) / static_cast<float>(n), "Chorus: processing");
        });

    for (int l = 0; l < n; ++l) voiceSum[l] = (1.0f - wet) * input[l] + wet * voiceSum[l];
    result.get().sampleRate = sampleRate;
    reportProgress(progress, 1.0f, "Chorus: complete");
    return guardedResult(result.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
