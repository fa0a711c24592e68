// Ring modulation at twice the sample rate so that folded sidebands are filtered out before returning.
#include "modules/modulation/RingModModule.h"

#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/IirSections.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr double kTwoPi = 6.283185307179586;

float triangleOf(float t) {
    if (t < 0.0f) t += 1.0f;
    return std::fabs(2.0f * t - 1.0f) * 2.0f - 1.0f;
}

double fraction(double cycles) { return cycles - std::floor(cycles); }

}  // namespace

SampleBuffer RingModModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                    std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0 || input == nullptr || sampleRate <= 0) return emptyResult(sampleRate);

    const float rawFrequency = resolveParam("frequency", context, 20.0f, 500.0f, rng);
    const float rawDepth = resolveParam("depth", context, 0.2f, 0.5f, rng);
    const float rawWet = resolveParam("wet", context, 0.2f, 0.5f, rng);
    const int waveform = resolveIntParam("waveform", context, 0.0f, 1.0f, rng);
    const int lfoEnabled = resolveIntParam("lfo_enabled", context, 0.0f, 1.0f, rng);
    const float rawLfoRate = resolveParam("lfo_rate", context, 0.05f, 0.5f, rng);
    const float rawLfoDepth = resolveParam("lfo_depth", context, 0.1f, 0.3f, rng);

    const float sr = static_cast<float>(sampleRate);
    // A carrier past the oversampled Nyquist only aliases; depth and wet are shares.
    const double frequency = limitTo(rawFrequency, -sr, sr);
    const float depth = limitTo(rawDepth, 0.0f, 1.0f);
    const float wet = limitTo(rawWet, 0.0f, 1.0f);
    const double lfoRate = limitTo(rawLfoRate, 0.0f, sr);
    const double lfoDepth = limitTo(rawLfoDepth, 0.0f, 10.0f);

    // At twice the rate each input sample and a zero go through the up filter, the carrier and the
    // down filter in turn, so the doubled signal never exists whole.
    const double highRate = 2.0 * sampleRate;
    auto coefficients = fx::lowPassCoefficients(highRate, 0.45f * sr);
    fx::Biquad upFilter(coefficients);
    fx::Biquad downFilter(coefficients);
    upFilter.reset();
    downFilter.reset();

    // The carrier phase is kept and wrapped in double precision: a float phase
    // (or a float sample index) loses whole radians after a few minutes, so the
    // carrier turns to noise and the wobble stalls.
    const float oneMinusDepth = 1.0f - depth;
    const bool wobble = lfoEnabled != 0 && lfoRate > 0.01 && lfoDepth > 0.01;
    const double step = frequency * (kTwoPi / highRate);
    const double lfoCyclesPerSample = lfoRate / highRate;
    const double cyclesPerSample = frequency / highRate;
    double phase = 0.0;
    auto carrier = [&](std::size_t k) {
        if (wobble) {
            const double lfo = std::sin(kTwoPi * fraction(static_cast<double>(k) * lfoCyclesPerSample));
            phase += (lfo * lfoDepth + 1.0) * step;
            phase -= kTwoPi * std::floor(phase / kTwoPi);
            return waveform == 0 ? std::sin(static_cast<float>(phase)) : triangleOf(static_cast<float>(phase / kTwoPi));
        }
        const double cycles = fraction(static_cast<double>(k) * cyclesPerSample);
        return waveform == 0 ? std::sin(static_cast<float>(kTwoPi * cycles)) : triangleOf(static_cast<float>(cycles));
    };

    SampleBuffer out = newResult(count, sampleRate);
    const float dry = 1.0f - wet;
    for (int i = 0; i < count; ++i) {
        context.cancel.pollAt(i);
        const std::size_t k = 2 * static_cast<std::size_t>(i);
        float even = upFilter.processSample(2.0f * input[i]);
        even *= carrier(k) * depth + oneMinusDepth;
        float odd = upFilter.processSample(0.0f);
        odd *= carrier(k + 1) * depth + oneMinusDepth;
        const float down = downFilter.processSample(even);
        downFilter.processSample(odd);
        out.data[i] = dry * input[i] + wet * down;
    }

    reportProgress(progress, 1.0f, "Ring Mod: complete");
    return guardedResult(out, 0.95f, 0.95f);
}

}  // namespace nimbral
