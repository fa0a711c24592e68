// The "spectral_freeze" source module: a capture of the input resynthesised as an endless, slowly breathing drone.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class SpectralFreezeModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "spectral_freeze"; }
    const char* description() const override { return "Spectral freeze - capture et drone infini"; }
};

}  // namespace nimbral
