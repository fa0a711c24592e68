// The "reverb" module: a pair of plate tanks with an optional LFO on the wet mix.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class ReverbModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "reverb"; }
    const char* description() const override { return "Plate reverb - lush Dattorro spatial space"; }
};

}  // namespace nimbral
