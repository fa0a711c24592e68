// The "ring_mod" module (not built yet: produces no output, so the chain keeps its input).
#pragma once

#include "engine/core/ModuleBase.h"

namespace nimbral {

class RingModModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "ring_mod"; }
    const char* description() const override { return "Ring modulator - inharmonic metallic textures"; }
};

}  // namespace nimbral
