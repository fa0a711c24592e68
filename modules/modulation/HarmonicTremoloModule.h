// The "harmonic_tremolo" module: low and high bands pulsing with a phase offset.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class HarmonicTremoloModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "harmonic_tremolo"; }
    const char* description() const override { return "Harmonic tremolo - modulation differenciee basses/aigus"; }
};

}  // namespace nimbral
