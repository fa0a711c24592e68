// The "fade" module: curved fade-in and fade-out of the channel.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class FadeModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "fade"; }
    const char* description() const override { return "Fade - smooth fade in/out transitions"; }
};

}  // namespace nimbral
