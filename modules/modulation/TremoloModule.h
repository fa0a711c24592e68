// The "tremolo" module: a sine, triangle or rounded-square gain swing around unity.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class TremoloModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "tremolo"; }
    const char* description() const override { return "Tremolo - amplitude modulation for pulsation effect"; }
};

}  // namespace nimbral
