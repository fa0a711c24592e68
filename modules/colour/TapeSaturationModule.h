// The "tape_saturation" module: oversampled two-band saturation, tape high cut, wow, flutter and hiss.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class TapeSaturationModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "tape_saturation"; }
    const char* description() const override { return "Tape Saturation - analog warmth and soft harmonics"; }
};

}  // namespace nimbral
