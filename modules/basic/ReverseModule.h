// The "reverse" module: reverses the channel, or one random run of it, for natural swells.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class ReverseModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "reverse"; }
    const char* description() const override { return "Reverse - inverts audio for natural swells"; }
};

}  // namespace nimbral
