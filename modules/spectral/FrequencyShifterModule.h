// The "frequency_shifter" module: moves every spectral component by the same number of hertz.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

class FrequencyShifterModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "frequency_shifter"; }
    const char* description() const override { return "Frequency shifter - decalage fixe des frequences"; }
};

}  // namespace nimbral
