// The "stretch" module: lengthens a channel by a moderate factor without changing its pitch.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class StretchModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "stretch"; }
    const char* description() const override { return "Time stretch - étire la durée sans changer le pitch"; }
};

}  // namespace nimbral
