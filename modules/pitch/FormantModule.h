// The "formant" module: gives a channel the vocal colour of a chosen vowel.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class FormantModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "formant"; }
    const char* description() const override { return "Formant filter - couleur vocale (voyelles A-E-I-O-U)"; }
};

}  // namespace nimbral
