// The "normalize" module: scales the channel's peak to a target level.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class NormalizeModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "normalize"; }
    const char* description() const override { return "Normalize - adjusts audio to target level"; }
};

}  // namespace nimbral
