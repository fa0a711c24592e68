// Lows and highs pulse alternately: a crossover split with phase-offset tremolos per band.
#include "modules/modulation/HarmonicTremoloModule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/IirSections.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

constexpr float kLowestCrossoverRatio = 1.0e-4f;

}  // namespace

SampleBuffer HarmonicTremoloModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                            std::mt19937& rng, ModuleProgress progress) {
    const float rawRate = resolveParam("rate", context, 0.05f, 0.4f, rng);
    const float rawDepth = resolveParam("depth", context, 0.3f, 0.8f, rng);
    const float crossover = resolveParam("crossover_freq", context, 500.0f, 2000.0f, rng);
    const float rawPhaseOffset = resolveParam("phase_offset", context, 90.0f, 180.0f, rng);
    const int waveform = truncParam(resolveParam("waveform", context, 0.0f, 2.0f, rng));
    const float rawLowDepth = resolveParam("low_depth", context, 0.8f, 1.2f, rng);
    const float rawHighDepth = resolveParam("high_depth", context, 0.8f, 1.2f, rng);
    reportProgress(progress, 0.0f, "harmonic_tremolo");

    if (count <= 0 || input == nullptr || sampleRate <= 0) {
        reportProgress(progress, 0.3f, "harmonic_tremolo");
        reportProgress(progress, 1.0f, "harmonic_tremolo");
        return emptyResult(sampleRate);
    }

    const float sr = static_cast<float>(sampleRate);
    // Used as given: a rate past Nyquist aliases and a depth past 1 swings a band's gain below zero,
    // as the formula says. The phase offset needs no limit (an infinite one, which no chain code
    // carries, is taken as the largest float).
    const float rate = limitLfoRate(rawRate);
    const float depth = limitAmount(rawDepth);
    const float lowDepth = limitAmount(rawLowDepth);
    const float highDepth = limitAmount(rawHighDepth);
    const float phaseOffset =
        limitTo(rawPhaseOffset, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());

    // Below a ten-thousandth of the sample rate (4.4 Hz at 44.1 kHz) the split's float coefficients
    // round its poles onto or past the unit circle (from about 0.73 ten-thousandths down): the bands
    // would ring without end and grow to infinity. Such a crossover is held there.
    const float lowestCrossover = kLowestCrossoverRatio * sr;
    const float usedCrossover = crossover < lowestCrossover
        ? limitParam(context, "harmonic_tremolo", "crossover_freq", crossover, lowestCrossover, lowestCrossover)
        : crossover;
    const float halfRate = 0.5f * sr;
    const float fc = std::min(usedCrossover / halfRate, 0.95f) * halfRate;
    auto lowCoefficients = fx::lowPassCoefficients(sampleRate, fc);
    auto highCoefficients = fx::highPassCoefficients(sampleRate, fc);
    fx::Biquad low1(lowCoefficients), low2(lowCoefficients), high1(highCoefficients), high2(highCoefficients);
    // The bands are split as the tremolo walks the signal: neither exists whole.
    struct Bands {
        float low, high;
    };
    auto split = [&](int i) {
        return Bands{low2.processSample(low1.processSample(input[i])),
                     high2.processSample(high1.processSample(input[i]))};
    };
    reportProgress(progress, 0.3f, "harmonic_tremolo");

    const float lowD = lowDepth * depth;
    const float highD = highDepth * depth;
    const float invRate = 1.0f / sr;
    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;
    if (waveform == 1) {
        const float offsetCycles = phaseOffset * 0.0027777778f;
        auto tri = [](float p) { return 1.0f - std::fabs(2.0f * p - 1.0f); };
        for (int i = 0; i < count; ++i) {
            context.cancel.pollAt(i);
            const float u = static_cast<float>(i) * invRate * rate;
            // x - trunc(x) is fmod(x, 1) but for the sign of a zero, which the fold does not see.
            const float h = offsetCycles + u;
            const float pL = u - std::trunc(u);
            const float pH = h - std::trunc(h);
            const Bands b = split(i);
            y[i] = (1.0f - tri(pH) * highD) * b.high + (1.0f - tri(pL) * lowD) * b.low;
        }
    } else {
        const float omega = rate * 6.2831855f;
        const float offsetRadians = phaseOffset * 0.017453294f;
        for (int i = 0; i < count; ++i) {
            context.cancel.pollAt(i);
            const float angle = static_cast<float>(i) * invRate * omega;
            float sL = std::sin(angle);
            float sH = std::sin(angle + offsetRadians);
            if (waveform != 0) {
                sL = std::tanh(3.0f * sL);
                sH = std::tanh(3.0f * sH);
            }
            const Bands b = split(i);
            y[i] = (1.0f - (0.5f - 0.5f * sH) * highD) * b.high + (1.0f - (0.5f - 0.5f * sL) * lowD) * b.low;
        }
    }

    reportProgress(progress, 1.0f, "harmonic_tremolo");
    return guardedResult(out.release(), 0.95f, 0.95f);
}

}  // namespace nimbral
