// The "reverb" module: two plate tanks (the second larger, darker, side-only) blended with the dry channel.
#include "modules/space/ReverbModule.h"

#include <algorithm>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulationCurve.h"
#include "core/RandomDraws.h"
#include "core/WorkerPool.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/PlateTank.h"
#include "modules/shared/WeightedSum.h"

namespace nimbral {

SampleBuffer ReverbModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                   std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;

    // Every key is resolved on every call so the engine is always consumed alike.
    float roomSize = resolveParam("room_size", context, 0.2f, 0.99f, rng);
    float damping = resolveParam("damping", context, 0.05f, 0.95f, rng);
    float wet = resolveParam("wet", context, 0.2f, 0.92f, rng);
    const int lfoEnabled = resolveIntParam("wet_lfo_enabled", context, 0.0f, 1.0f, rng);
    const float lfoRate = limitLfoRate(resolveParam("wet_lfo_rate", context, 0.01f, 0.3f, rng));
    const float lfoDepth = resolveParam("wet_lfo_depth", context, 0.1f, 0.6f, rng);
    const int lfoShape = std::clamp(resolveIntParam("wet_lfo_shape", context, 0.0f, 2.0f, rng), 0, 3);

    // Only where a tank could not run stably: its decay would reach unity (tank B is 8 % larger)
    // or its low-pass's feedback rise above it, and the sound grow to infinity. The wet share is a
    // weight, used as given: outside 0..1 it takes more of one side and subtracts the other.
    roomSize = std::clamp(roomSize, PlateTank::kSmallestSize / 1.08f, PlateTank::kLargestSize);
    damping = std::clamp(damping, 0.0f, 1.0f);
    wet = limitAmount(wet);

    reportProgress(progress, 0.05f, "Reverb: processing");

    const float preDelayMs = roomSize * 20.0f + 10.0f;
    PlateTank tankA;
    PlateTank tankB;
    tankA.prepare(sampleRate, roomSize, damping, preDelayMs);
    tankB.prepare(sampleRate, std::min(roomSize * 1.08f, 0.995f), damping * 0.85f, preDelayMs * 1.15f);

    // The two tanks run side by side, each on a core of its own, a block at a time; their
    // blend goes straight into the result, which then becomes the final mix in place.
    ScopedSampleBuffer out(makeSampleBuffer(nullptr, n));
    out.get().sampleRate = sampleRate;
    float* y = out.get().data;
    const float sideGain = 0.2f * roomSize + 0.3f;
    const int block = std::max(4096, sampleRate / 4);
    std::vector<float> wetA(static_cast<std::size_t>(block));
    std::vector<float> wetB(static_cast<std::size_t>(block));
    // Each tank's modulation sines for the block, found before its samples run.
    std::vector<float> sinesA(static_cast<std::size_t>(block) * PlateTank::kModulations);
    std::vector<float> sinesB(sinesA.size());
    for (int start = 0; start < n; start += block) {
        context.cancel.poll();
        const int end = std::min(n, start + block);
        parallelFor(2, [&](int tank) {
            float* sines = tank == 0 ? sinesA.data() : sinesB.data();
            (tank == 0 ? tankA : tankB).nextModulationSines(sines, end - start);
            for (int i = start; i < end; ++i, sines += PlateTank::kModulations) {
                if (tank == 0) {
                    const auto [aL, aR] = tankA.processModulated(input[i], sines);
                    wetA[static_cast<std::size_t>(i - start)] = (aL + aR) * 0.5f;
                } else {
                    const auto [bL, bR] = tankB.processModulated(0.7f * input[i], sines);
                    wetB[static_cast<std::size_t>(i - start)] = (bL - bR) * 0.5f;
                }
            }
        });
        weightedSum(wetA.data(), 1.0f, wetB.data(), sideGain, y + start, end - start);
        reportProgress(progress, 0.05f + 0.6f * static_cast<float>(end) / static_cast<float>(n),
                       "Reverb: processing");
    }

    reportProgress(progress, 0.7f, "Reverb: mixing");
    float* wetMix = y;
    const float wetPeak = computePeak(wetMix, n);
    if (wetPeak > 0.9f) scaleBuffer(wetMix, n, 0.85f / wetPeak);

    if (lfoEnabled != 0 && lfoDepth >= 0.01f) {
        // The level movement is read a block at a time; the whole curve never exists.
        ModulationCurveReader movement(n, sampleRate, lfoRate, lfoShape, 0.0f, 0, context.cancel);
        std::vector<float> curve(static_cast<std::size_t>(block));
        for (int start = 0; start < n; start += block) {
            context.cancel.poll();
            const int length = std::min(block, n - start);
            movement.read(curve.data(), length);
            for (int k = 0; k < length; ++k) {
                const int i = start + k;
                const float g = std::clamp(
                    (((2.0f * curve[static_cast<std::size_t>(k)] - 1.0f) * lfoDepth) + 1.0f) * wet, 0.0f, 1.0f);
                y[i] = (1.0f - g) * input[i] + g * wetMix[i];
            }
        }
    } else {
        weightedSum(input, 1.0f - wet, wetMix, wet, y, n);
    }

    reportProgress(progress, 1.0f, "Reverb: complete");
    return guardedResult(out.release(), 0.95f, 0.9f);
}

}  // namespace nimbral
