// The "bitcrush" module: quantisation with dither, sample-and-hold and an analog-style low-pass.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class BitcrushModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "bitcrush"; }
    const char* description() const override { return "Bitcrush - subtle lo-fi texture with analog filter"; }
};

}  // namespace nimbral
