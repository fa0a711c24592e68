// The "temporal_evolution" module: a minutes-long low-pass sweep and amplitude swell.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class TemporalEvolutionModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "temporal_evolution"; }
    const char* description() const override { return "Temporal evolution - fait evoluer le caractere du son sur sa duree"; }
};

}  // namespace nimbral
