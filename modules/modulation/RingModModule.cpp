// Ring modulation at twice the sample rate so that folded sidebands are filtered out before returning.
#include "modules/modulation/RingModModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "core/SpeculativeWalk.h"
#include "core/WorkerPool.h"
#include "modules/shared/IirSections.h"
#include "modules/shared/JuceBiquad.h"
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
    // Used as given: a carrier past the oversampled Nyquist aliases, as its formula says.
    const double frequency = limitLfoRate(rawFrequency);
    const float depth = limitAmount(rawDepth);
    const float wet = limitAmount(rawWet);
    const double lfoRate = limitLfoRate(rawLfoRate);
    const double lfoDepth = limitAmount(rawLfoDepth);

    // At twice the rate each input sample and a zero go through the up filter, the carrier and the
    // down filter in turn, so the doubled signal never exists whole.
    const double highRate = 2.0 * sampleRate;
    struct Filters {
        JuceBiquad up;
        JuceBiquad down;
    };
    const auto coefficients = fx::lowPassCoefficients(highRate, 0.45f * sr);
    const Filters fresh{JuceBiquad(coefficients), JuceBiquad(coefficients)};

    // The carrier phase is kept and wrapped in double precision: a float phase
    // (or a float sample index) loses whole radians after a few minutes, so the
    // carrier turns to noise and the wobble stalls.
    const float oneMinusDepth = 1.0f - depth;
    const bool wobble = lfoEnabled != 0 && lfoRate > 0.01 && lfoDepth > 0.01;
    const double step = frequency * (kTwoPi / highRate);
    const double lfoCyclesPerSample = lfoRate / highRate;
    const double cyclesPerSample = frequency / highRate;

    // A window at a time: the wobble's sines are worked out on every core, its phase walks in
    // order on this thread, the carrier's sines again on every core, and the two filters walk in
    // pieces on every core (they forget where they started within a few dozen samples).
    constexpr int kWindow = 1 << 18;
    constexpr int kPiece = 1 << 14;
    const std::size_t doubledWindow = 2 * static_cast<std::size_t>(std::min(count, kWindow));
    std::vector<double> phases(wobble ? doubledWindow : 0);
    std::vector<float> gains(doubledWindow);

    SampleBuffer out = newResult(count, sampleRate);
    const float dry = 1.0f - wet;
    double phase = 0.0;
    Filters filters = fresh;
    for (int from = 0; from < count; from += kWindow) {
        const int length = std::min(kWindow, count - from);
        const int pieces = (length + kPiece - 1) / kPiece;
        context.cancel.pollAcross(from, length);
        const std::size_t first = 2 * static_cast<std::size_t>(from);
        const std::size_t doubled = 2 * static_cast<std::size_t>(length);
        const auto eachPiece = [&](auto&& work) {
            parallelFor(pieces, [&](int piece) {
                const std::size_t begin = 2 * static_cast<std::size_t>(piece) * kPiece;
                work(begin, std::min(doubled, begin + 2 * static_cast<std::size_t>(kPiece)));
            });
        };
        if (wobble) {
            eachPiece([&](std::size_t begin, std::size_t end) {
                for (std::size_t j = begin; j < end; ++j) {
                    const auto k = static_cast<double>(first + j);
                    const double lfo = std::sin(kTwoPi * fraction(k * lfoCyclesPerSample));
                    phases[j] = (lfo * lfoDepth + 1.0) * step;
                }
            });
            for (std::size_t j = 0; j < doubled; ++j) {
                phase += phases[j];
                // Inside (0, 2 pi) the wrap below subtracts exactly zero.
                if (!(phase > 0.0 && phase < kTwoPi)) phase -= kTwoPi * std::floor(phase / kTwoPi);
                phases[j] = phase;
            }
        }
        eachPiece([&](std::size_t begin, std::size_t end) {
            for (std::size_t j = begin; j < end; ++j) {
                float carrier;
                if (wobble) {
                    carrier = waveform == 0 ? std::sin(static_cast<float>(phases[j]))
                                            : triangleOf(static_cast<float>(phases[j] / kTwoPi));
                } else {
                    const double cycles = fraction(static_cast<double>(first + j) * cyclesPerSample);
                    carrier = waveform == 0 ? std::sin(static_cast<float>(kTwoPi * cycles))
                                            : triangleOf(static_cast<float>(cycles));
                }
                gains[j] = carrier * depth + oneMinusDepth;
            }
        });
        const float* x = input + from;
        float* y = out.data + from;
        const auto walk = [&](Filters& f, int begin, int end, bool) {
            for (int i = begin; i < end; ++i) {
                const float even = f.up.process(2.0f * x[i]) * gains[2 * static_cast<std::size_t>(i)];
                const float odd = f.up.process(0.0f) * gains[2 * static_cast<std::size_t>(i) + 1];
                const float down = f.down.process(even);
                f.down.process(odd);
                y[i] = dry * x[i] + wet * down;
            }
        };
        // The filters forget their start within a few hundred samples: checks come often, only near
        // each piece's start, and the cores take the window's pieces in turn.
        filters = walkInSpeculativePieces(filters, 0, length, walk, [&](int) { return fresh; }, kPiece, 16, 1 << 20,
                                          SpeculativeWrites::Apart, 4096);
    }

    reportProgress(progress, 1.0f, "Ring Mod: complete");
    return guardedResult(out, 0.95f, 0.95f);
}

}  // namespace nimbral
