// The "resonator" module: sympathetic resonance at the partials of a chord or harmonic series.
#pragma once

#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

// Partial frequencies in table order for a preset, root and (truncated) octave;
// a partial at or above Nyquist is listed as 0 (skipped, but it keeps its gain slot).
std::vector<float> resonatorPartialFrequencies(float presetValue, float rootValue, int octave, int sampleRate);

class ResonatorModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "resonator"; }
    const char* description() const override { return "Resonator - resonance sympathique a des frequences harmoniques"; }
};

}  // namespace nimbral
