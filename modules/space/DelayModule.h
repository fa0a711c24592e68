// The "delay" module: darkening echoes with LFO-modulated feedback; its output is longer.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class DelayModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "delay"; }
    const char* description() const override { return "Delay with LFO - echo with modulated feedback"; }
};

}  // namespace nimbral
