// The "micro_drift" module (not built yet: produces no output, so the chain keeps its input).
#pragma once

#include "engine/core/ModuleBase.h"

namespace nimbral {

class MicroDriftModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "micro_drift"; }
    const char* description() const override { return "Micro drift - micro-modulation organique sub-audible"; }
};

}  // namespace nimbral
