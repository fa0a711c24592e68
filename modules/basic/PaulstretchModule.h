// The "paulstretch" module (not built yet: produces no output, so the chain keeps its input).
#pragma once

#include "engine/core/ModuleBase.h"

namespace nimbral {

class PaulstretchModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "paulstretch"; }
    const char* description() const override { return "Dreamtime extreme - stretch 15-100x for abstract drones"; }
};

}  // namespace nimbral
