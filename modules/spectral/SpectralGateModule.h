// The "spectral_gate" module: opens and closes every bin of the short-time spectrum on its own level.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class SpectralGateModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "spectral_gate"; }
    const char* description() const override { return "Gate spectral - filtre par seuil les composantes frequentielles"; }
};

}  // namespace nimbral
