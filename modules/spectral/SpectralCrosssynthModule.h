// The "spectral_crosssynth" module: imposes spectral envelopes taken from two stretches of the input on the input.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class SpectralCrosssynthModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "spectral_crosssynth"; }
    const char* description() const override { return "Cross-synthese spectrale - impose un spectre sur un autre"; }
};

}  // namespace nimbral
