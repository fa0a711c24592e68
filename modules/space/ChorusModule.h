// The "chorus" module: modulated delayed copies that thicken the channel.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class ChorusModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "chorus"; }
    const char* description() const override { return "Chorus - thickens sound with modulated copies"; }
};

}  // namespace nimbral
