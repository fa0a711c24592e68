// The "highpass" module: resonant high-pass with an optional slow cutoff sweep.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class HighpassModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "highpass"; }
    const char* description() const override { return "Highpass filter with LFO - airy filter sweep"; }
};

}  // namespace nimbral
