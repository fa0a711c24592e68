// The "lowpass" module: resonant low-pass with an optional slow cutoff sweep.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class LowpassModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "lowpass"; }
    const char* description() const override { return "Lowpass filter with LFO - organic filter sweep"; }
};

}  // namespace nimbral
