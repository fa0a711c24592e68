// The "glitch" module: in-place grain repeats, micro-silences and reversals.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class GlitchModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "glitch"; }
    const char* description() const override { return "Glitch - stutters, micro-silences, inversions aleatoires"; }
};

}  // namespace nimbral
