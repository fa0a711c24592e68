// The "stereo_width" module: a blend with a four-allpass phase-scrambled copy and a slow level movement.
#include "modules/space/StereoWidthModule.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulationCurve.h"
#include "core/RandomDraws.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

// One stage of the scrambling chain: a plain delay-line allpass.
class ScrambleAllpass {
public:
    ScrambleAllpass(std::int64_t length, float gain)
        : samples_(static_cast<std::size_t>(std::max<std::int64_t>(length, 1)), 0.0f), gain_(gain) {}

    float step(float input) {
        const float d = samples_[index_];
        const float v = input + gain_ * d;
        samples_[index_] = v;
        if (++index_ == samples_.size()) index_ = 0;
        return d - gain_ * v;
    }

private:
    std::vector<float> samples_;
    std::size_t index_ = 0;
    float gain_;
};

}  // namespace

SampleBuffer StereoWidthModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                        std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0) return emptyResult(sampleRate);
    const int n = count;

    const float haasMs = resolveParam("haas_delay_ms", context, 3.0f, 40.0f, rng);
    // Twice the copy's share (0..2 spans dry to fully scrambled) and the depth of the level movement,
    // both used as given: a movement past 6.7 swings the level through zero, as its formula says.
    const float amount = limitAmount(resolveParam("haas_amount", context, 0.0f, 0.6f, rng));
    const float movement = limitAmount(resolveParam("movement", context, 0.0f, 0.5f, rng));
    const float movementRate = limitLfoRate(resolveParam("movement_rate", context, 0.02f, 0.4f, rng));

    const std::int64_t hd =
        truncSaturated(static_cast<double>(static_cast<float>(sampleRate) * haasMs * 0.001f), 0, n - 1);
    reportProgress(progress, 0.1f, "Stereo Width: M/S processing");

    std::array<ScrambleAllpass, 4> stages = {ScrambleAllpass(hd * 3 / 7, 0.6f), ScrambleAllpass(hd * 5 / 7, 0.6f),
                                             ScrambleAllpass(hd * 11 / 13, 0.55f), ScrambleAllpass(hd, 0.55f)};
    ScopedSampleBuffer out(makeSampleBuffer(nullptr, n));
    out.get().sampleRate = sampleRate;
    float* y = out.get().data;
    const float mix = amount * 0.5f;
    const bool moving = movement > 0.05f;
    // Scramble, blend and level movement in one walk, a block at a time: the movement
    // curve never exists at full length.
    constexpr int kBlock = 1 << 14;
    std::vector<float> curve(moving ? kBlock : 0);
    for (int from = 0; from < n; from += kBlock) {
        context.cancel.poll();
        const int count = std::min(kBlock, n - from);
        if (moving) fillSineCurve(curve.data(), from, count, sampleRate, movementRate, 0.0f);
        for (int k = 0; k < count; ++k) {
            const int i = from + k;
            float w = input[i];
            for (ScrambleAllpass& stage : stages) w = stage.step(w);
            y[i] = (1.0f - mix) * input[i] + mix * w;
            if (moving) y[i] *= (curve[static_cast<std::size_t>(k)] - 0.5f) * movement * 0.3f + 1.0f;
        }
        if (from <= n / 2 && n / 2 < from + count) reportProgress(progress, 0.5f, "Stereo Width: mixing");
    }

    reportProgress(progress, 1.0f, "Stereo Width: complete");
    return guardedResult(out.release(), 0.98f, 0.95f);
}

}  // namespace nimbral
