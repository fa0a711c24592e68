// The "pitch" module: moves a channel by whole semitones and keeps its length.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class PitchModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "pitch"; }
    const char* description() const override { return "Pitch shift - change la hauteur sans modifier la durée"; }
};

}  // namespace nimbral
