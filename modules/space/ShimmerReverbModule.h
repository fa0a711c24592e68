// The "shimmer_reverb" module (not built yet: produces no output, so the chain keeps its input).
#pragma once

#include "engine/core/ModuleBase.h"

namespace nimbral {

class ShimmerReverbModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "shimmer_reverb"; }
    const char* description() const override { return "Shimmer reverb - textures celestes avec octave dans le feedback"; }
};

}  // namespace nimbral
