// The "ring_mod" module: partial ring modulation by a fixed or wobbling carrier, oversampled twice.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class RingModModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "ring_mod"; }
    const char* description() const override { return "Ring modulator - inharmonic metallic textures"; }
};

}  // namespace nimbral
