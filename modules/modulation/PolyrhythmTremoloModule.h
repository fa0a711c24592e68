// The "polyrhythm_tremolo" module: a product of tremolos whose rates follow a rhythm pattern.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class PolyrhythmTremoloModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "polyrhythm_tremolo"; }
    const char* description() const override { return "Polyrhythm tremolo - modulation polyrythmique"; }
};

}  // namespace nimbral
