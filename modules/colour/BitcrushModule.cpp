// Lo-fi texture: optional dither, amplitude quantisation, sample-and-hold and an analog-style low-pass.
#include "modules/colour/BitcrushModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/IirSections.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {

// Crushes a copy of the input in place, stage by stage, then blends it with the untouched input
// sample by sample. The order matters: the first low-pass must limit the band before the hold
// drops samples, and the dither must be in before the rounding it is meant to blur. The parameters
// share one rng, as does the dither noise after them, so reordering these calls can change the
// output for a given seed.
SampleBuffer BitcrushModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                     std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0 || input == nullptr || sampleRate <= 0) return emptyResult(sampleRate);

    const int rawBits = resolveIntParam("bits", context, 6.0f, 16.0f, rng);
    const int rawHold = resolveIntParam("sample_hold", context, 1.0f, 4.0f, rng);
    const float rawWet = resolveParam("wet", context, 0.1f, 0.7f, rng);
    const float analogFilter = resolveParam("analog_filter", context, 0.1f, 0.95f, rng);
    const float rawDither = resolveParam("dither", context, 0.0f, 0.5f, rng);

    // The scale is 1 shifted left by the bits taken modulo 32 (32 bits wrap round to a single step).
    // The hold, the mix share and the dither are used as given: a hold of 1 or less holds nothing.
    const int hold = rawHold;
    const float wet = limitAmount(rawWet);
    const float dither = limitAmount(rawDither);
    const float scale = static_cast<float>(1u << (static_cast<unsigned>(rawBits) & 31u));
    const float sr = static_cast<float>(sampleRate);

    // The crushed signal is built in the result, which then becomes the blend in place.
    ScopedSampleBuffer result(makeSampleBuffer(input, count));
    result.get().sampleRate = sampleRate;
    float* const work = result.get().data;
    const std::size_t n = static_cast<std::size_t>(count);

    if (hold > 1) {
        // This is half the rate left after holding: a hold of 4 at 48000 Hz gives 6000 Hz. Content
        // above it would fold back as aliases.
        const float fc = std::min(0.5f / static_cast<float>(hold) * sr, 0.475f * sr);
        if (fc > 20.0f) {
            auto coefficients = fx::lowPassCoefficients(sampleRate, fc, 0.707f);
            // Two sections in series double the slope, and each needs its own state.
            fx::Biquad first(coefficients), second(coefficients);
            for (std::size_t i = 0; i < n; ++i) {
                context.cancel.pollAt(static_cast<std::int64_t>(i));
                work[i] = second.processSample(first.processSample(work[i]));
            }
        }
    }

    if (dither > 0.01f) {
        const float amount = dither / scale;
        for (std::size_t i = 0; i < n; ++i) {
            context.cancel.pollAt(static_cast<std::int64_t>(i));
            float& v = work[i];
            // Two 24-bit draws sum without overflowing 32 bits, giving triangular noise from -1 up
            // to just under 1. At dither 0.5 it spans about one quantiser step either way.
            const std::uint32_t u1 = rng() >> 8;
            const std::uint32_t u2 = rng() >> 8;
            v += 2.0f * amount * (static_cast<float>(u1 + u2) / 16777216.0f - 1.0f);
        }
    }

    // At 8 bits the scale is 256, so 0.3 becomes 76.8, rounds to 77 and comes out as about 0.3008.
    for (std::size_t i = 0; i < n; ++i) work[i] = std::round(work[i] * scale) / scale;

    if (hold >= 2) {
        for (std::int64_t start = 0; start < count; start += hold) {
            // The last group may be short: with 10 samples and a hold of 4, only sample 9 is
            // filled from sample 8.
            const std::int64_t end = std::min<std::int64_t>(start + hold, count);
            std::fill(work + start + 1, work + end, work[start]);
        }
        const float fc = std::min(0.4f / static_cast<float>(hold) * sr, 0.475f * sr);
        if (fc > 20.0f) {
            fx::Biquad smoothing = fx::lowPassSection(sampleRate, fc, 0.707f);
            fx::runSection(smoothing, work, n, context.cancel);
        }
    }

    if (analogFilter > 0.1f) {
        // Higher settings sound darker: 0.5 gives 5500 Hz. At a sample rate of 8000 Hz the cap
        // lowers that to 3800 Hz, below Nyquist.
        const float fc = std::min(8000.0f - 5000.0f * analogFilter, 0.475f * sr);
        if (fc > 20.0f) {
            fx::Biquad analog = fx::lowPassSection(sampleRate, fc);
            fx::runSection(analog, work, n, context.cancel);
        }
    }

    const float dry = 1.0f - wet;
    for (std::size_t i = 0; i < n; ++i) work[i] = dry * input[i] + wet * work[i];

    reportProgress(progress, 1.0f, "Bitcrush: complete");
    return guardedResult(result.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
