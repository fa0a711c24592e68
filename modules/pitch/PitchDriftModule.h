// The "pitch_drift" module: a slow analogue-style pitch wander that keeps the length.
#pragma once

#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

// One to four layered modulation curves (fixed seeds), normalised to 0..1.
std::vector<float> buildDriftCurve(int count, int sampleRate, float rate, int shape, int complexity,
                                   const CancelCheck& cancel = {});

// The input read at the per-sample speed 2^((curve - 0.5) * cents / 600), rescaled
// so the mean speed is 1: exactly n samples, first and last on the input's.
SampleBuffer readAtVariableRate(const float* input, int n, const std::vector<float>& curve, float cents,
                                const CancelCheck& cancel = {});

class PitchDriftModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "pitch_drift"; }
    const char* description() const override { return "Pitch Drift - dérive lente et organique comme un synthé analogique"; }
};

}  // namespace nimbral
