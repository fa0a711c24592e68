// The "spectral_morph" module: a resynthesis that glides from an early to a late spectral capture of the input.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class SpectralMorphModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "spectral_morph"; }
    const char* description() const override { return "Spectral morph - morphing entre deux captures spectrales"; }
};

}  // namespace nimbral
