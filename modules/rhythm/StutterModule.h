// The "stutter" module: random slice repetitions that lengthen the channel.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class StutterModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "stutter"; }
    const char* description() const override { return "Stutter - micro-repetitions et begaiements texturaux"; }
};

}  // namespace nimbral
