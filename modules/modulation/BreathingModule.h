// The "breathing" module: a gain that follows drifting inhale/exhale cycles, then optional soft saturation.
#pragma once

#include <random>
#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

class BreathingModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "breathing"; }
    const char* description() const override { return "Breathing - organic living amplitude modulation"; }
};

// count values in 0..1: raised-cosine inhales and curved exhales of drifting
// length, jittered and paused when humanize > 0, then smoothed over ~2 ms.
std::vector<float> generateBreathEnvelope(int count, int sampleRate, float rate, float asymmetry, float drift,
                                          float humanize, std::mt19937& rng, const CancelCheck& cancel = {});
// The same envelope written into env[0 .. count - 1], smoothed in place.
void fillBreathEnvelope(float* env, int count, int sampleRate, float rate, float asymmetry, float drift,
                        float humanize, std::mt19937& rng, const CancelCheck& cancel = {});

}  // namespace nimbral
