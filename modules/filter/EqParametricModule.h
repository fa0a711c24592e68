// The "eq_parametric" module: four-band parametric EQ (two shelves, two peaks).
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class EqParametricModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "eq_parametric"; }
    const char* description() const override { return "4-band parametric EQ - sculpt timbre with precision"; }
};

}  // namespace nimbral
