// The "compressor" module: three-band look-ahead compression with a soft knee.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class CompressorModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "compressor"; }
    const char* description() const override { return "Compressor - controls dynamics, adds sustain"; }
};

}  // namespace nimbral
