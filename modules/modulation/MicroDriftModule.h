// The "micro_drift" module: sub-audible pitch, level and timing wander that decorrelates channels.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class MicroDriftModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "micro_drift"; }
    const char* description() const override { return "Micro drift - micro-modulation organique sub-audible"; }

    // Works in place; also used by the chain runner's finaliser on a finished channel.
    void applyMicroDrift(float* samples, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) const;
};

}  // namespace nimbral
