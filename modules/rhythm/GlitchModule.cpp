// In-place glitches: repeated grains, micro-silences and reversed regions, mixed back with the dry signal.
#include "modules/rhythm/GlitchModule.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

// An event count from a rate, limited to one event per region length: more
// only rewrites the same samples again and, at huge rates, never finishes.
std::int64_t eventCount(float seconds, float rate, std::int64_t n, std::int64_t regionLength) {
    // At 44100 Hz, ten seconds hold 100 regions of 4410 samples: a rate of 2 gives 20 events, a
    // rate of 50 is held at 100. A region longer than the channel still has a cap of one.
    const std::int64_t cap = regionLength > 0 ? std::max<std::int64_t>(1, n / regionLength) : 0;
    return truncSaturated(seconds * rate, 0, cap);
}

// A length in samples from milliseconds; anything past the channel behaves alike.
std::int64_t samplesFor(float sr, float ms, std::int64_t n) {
    // The limit n + 1 is one more than can fit, so the bounds checks in process skip the events of
    // an oversized length.
    return truncSaturated(sr * ms * 0.001f, 0, n + 1);
}

// A start in [0, max(1, n - span) - 1]. A negative copy count makes the span negative and the range
// longer than the channel; past the largest int (where the range no longer fits the draw) it is
// held there.
int drawStart(std::mt19937& rng, std::int64_t n, std::int64_t span) {
    // With n = 1000 and a span of 300 the start runs from 0 to 699. A span as long as the channel
    // or longer leaves only 0, which keeps the draw's range valid.
    const std::int64_t top = std::max<std::int64_t>(1, n - span) - 1;
    return uniformIntDraw(rng, 0, static_cast<int>(std::min<std::int64_t>(top, std::numeric_limits<int>::max())));
}

}  // namespace

SampleBuffer GlitchModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                   std::mt19937& rng, ModuleProgress progress) {
    // These calls share one generator, so changing their order would change which draw each
    // parameter receives.
    const float stutterRate = resolveParam("stutter_rate", context, 0.5f, 3.0f, rng);
    const float stutterLengthMs = resolveParam("stutter_length_ms", context, 20.0f, 150.0f, rng);
    const int rawRepeats = truncParam(resolveParam("stutter_repeats", context, 2.0f, 6.0f, rng));
    const float silenceRate = resolveParam("micro_silence_rate", context, 0.2f, 1.5f, rng);
    const float silenceMs = resolveParam("micro_silence_ms", context, 5.0f, 50.0f, rng);
    const float reverseRate = resolveParam("reverse_rate", context, 0.1f, 0.5f, rng);
    const float reverseLengthMs = resolveParam("reverse_length_ms", context, 50.0f, 300.0f, rng);
    const float rawWet = resolveParam("wet", context, 0.3f, 0.7f, rng);
    reportProgress(progress, 0.0f, "glitch");

    if (count <= 0 || input == nullptr || sampleRate <= 0) {
        reportProgress(progress, 0.33f, "glitch");
        reportProgress(progress, 0.66f, "glitch");
        reportProgress(progress, 1.0f, "glitch");
        return emptyResult(sampleRate);
    }

    // Copies stop at the end of the channel, so any count is used as given.
    const int repeats = rawRepeats;
    const float wet = limitAmount(rawWet);
    const std::int64_t n = count;
    const float sr = static_cast<float>(sampleRate);
    const std::int64_t grain = samplesFor(sr, stutterLengthMs, n);
    const std::int64_t silence = samplesFor(sr, silenceMs, n);
    const std::int64_t region = samplesFor(sr, reverseLengthMs, n);
    const float seconds = static_cast<float>(count) / sr;

    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;
    // The three passes edit this copy in place, so later events work on samples already glitched,
    // while the input stays untouched for the dry mix.
    std::memcpy(y, input, static_cast<std::size_t>(count) * sizeof(float));

    const std::int64_t stutters = eventCount(seconds, stutterRate, n, grain);
    if (stutters > 0 && grain > 0) {
        std::vector<float> copy(static_cast<std::size_t>(grain));
        // A grain under four samples gets g = 0; both tests in the envelope then fail and its gain
        // is 1, with no division by zero.
        const std::int64_t g = std::min<std::int64_t>(grain / 4, 50);
        auto envelope = [&](std::int64_t i) {
            // For a grain of 882 samples g is 50: the gain climbs from 0 in steps of 0.02, then
            // falls from 0.98 at sample 832 to 0 at the last, so neighbouring copies meet at
            // silence.
            if (i >= grain - g) return static_cast<float>(grain - 1 - i) / static_cast<float>(g);
            if (i < g) return static_cast<float>(i) / static_cast<float>(g);
            return 1.0f;
        };
        for (std::int64_t e = 0; e < stutters; ++e) {
            context.cancel.poll();
            // The span covers the source grain and its copies. If it exceeds the channel the start
            // is 0, and the copy loop stops at the first copy that would not fit.
            const std::int64_t start = drawStart(rng, n, grain * repeats);
            if (start + grain > n) continue;
            std::copy(y + start, y + start + grain, copy.begin());
            for (int k = 1; k < repeats; ++k) {
                const std::int64_t at = start + k * grain;
                if (at + grain > n) break;
                for (std::int64_t i = 0; i < grain; ++i) y[at + i] = copy[static_cast<std::size_t>(i)] * envelope(i);
            }
        }
    }
    reportProgress(progress, 0.33f, "glitch");

    const std::int64_t silences = eventCount(seconds, silenceRate, n, silence);
    if (silences > 0 && silence > 0) {
        const std::int64_t h = std::min<std::int64_t>(silence / 4, 20);
        for (std::int64_t e = 0; e < silences; ++e) {
            context.cancel.poll();
            const std::int64_t start = drawStart(rng, n, silence);
            if (start + silence > n) continue;
            for (std::int64_t i = 0; i < silence; ++i) {
                float gain;
                // For 220 samples h is 20: the gain falls from 1 to 0.05, is 0 from sample 20 to
                // 199, then climbs from 0 to 0.95. With h = 0 only the middle branch runs.
                if (i < h) {
                    gain = 1.0f - static_cast<float>(i) / static_cast<float>(h);
                } else if (i < silence - h) {
                    gain = 0.0f;
                } else {
                    gain = static_cast<float>(h + i - silence) / static_cast<float>(h);
                }
                y[start + i] *= gain;
            }
        }
    }
    reportProgress(progress, 0.66f, "glitch");

    const std::int64_t reversals = eventCount(seconds, reverseRate, n, region);
    if (reversals > 0 && region > 0) {
        // The minimum of 1 keeps the reciprocal of q finite for tiny regions; the quarter limit
        // keeps the two edge fades apart in longer ones.
        const std::int64_t q = std::max<std::int64_t>(1, std::min<std::int64_t>(region / 4, static_cast<int>(sr * 0.003f)));
        std::vector<float> head(static_cast<std::size_t>(q)), tail(static_cast<std::size_t>(q));
        for (std::int64_t e = 0; e < reversals; ++e) {
            context.cancel.poll();
            const std::int64_t start = drawStart(rng, n, region);
            if (start + region > n) continue;
            float* r = y + start;
            // Both edges are saved before the reversal moves them, because the crossfades need
            // them in their original order.
            std::copy(r, r + q, head.begin());
            std::copy(r + region - q, r + region, tail.begin());
            std::reverse(r, r + region);
            const float invQ = 1.0f / static_cast<float>(q);
            for (std::int64_t i = 0; i < q; ++i) {
                const float t = static_cast<float>(i) * invQ;
                // At i = 0 this is the original sample, and the reversed sound then takes over.
                // The tail fades the other way: with q = 132 its last sample is 131/132 original,
                // so both borders join their surroundings.
                r[i] = (1.0f - t) * head[static_cast<std::size_t>(i)] + t * r[i];
                r[region - q + i] = t * tail[static_cast<std::size_t>(i)] + (1.0f - t) * r[region - q + i];
            }
        }
    }

    const float dry = 1.0f - wet;
    // Where no event landed y still equals the input and the two weights sum to 1, so the mix
    // leaves those samples at their own level.
    for (int i = 0; i < count; ++i) y[i] = dry * input[i] + wet * y[i];

    reportProgress(progress, 1.0f, "glitch");
    return guardedResult(out.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
