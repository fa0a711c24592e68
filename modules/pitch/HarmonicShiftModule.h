// The "harmonic_shift" module: moves a channel to a degree of a musical scale, length kept.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

// Semitones for a scale row (index modulo 14), an octave offset and a scale
// degree; degrees past the scale's end wrap into the next octave up, negative
// ones into the octaves below.
long long harmonicShiftSemitones(int scaleIndex, int octaveShift, int intervalIndex);

// Anti-alias smoothing in place before a shift up; nothing for count <= 0 or a
// cutoff at or above 0.49 x rate; the cutoff is raised to at least 200 Hz.
void lowPassBeforeShift(float* samples, int count, int sampleRate, float cutoff, const CancelCheck& cancel = {});

class HarmonicShiftModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "harmonic_shift"; }
    const char* description() const override { return "Harmonic shift - pitch shift quantisé à une gamme musicale"; }
};

}  // namespace nimbral
