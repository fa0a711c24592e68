// The "spectral_blur" module: smears the short-time magnitude spectrum across frequency and time, keeping the phases.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class SpectralBlurModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "spectral_blur"; }
    const char* description() const override { return "Spectral blur - flou spectral pour textures etherees"; }
};

}  // namespace nimbral
