// The "harmonic_shift" module (not built yet: produces no output, so the chain keeps its input).
#pragma once

#include "engine/core/ModuleBase.h"

namespace nimbral {

class HarmonicShiftModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "harmonic_shift"; }
    const char* description() const override { return "Harmonic shift - pitch shift quantisé à une gamme musicale"; }
};

}  // namespace nimbral
