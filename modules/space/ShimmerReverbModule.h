// The "shimmer_reverb" module: three plate layers over a pre-delayed, progressively band-limited copy.
#pragma once

#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

class ShimmerReverbModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "shimmer_reverb"; }
    const char* description() const override {
        return "Shimmer reverb - textures celestes avec octave dans le feedback";
    }
};

// The input low-passed (fourth order at 0.45 / factor of the rate), decimated by
// factor and spread back over count samples: same length and pitch, coarser grid.
std::vector<float> resampleRoundTrip(const float* input, int count, int sampleRate, int factor,
                                     const CancelCheck& cancel = {});

}  // namespace nimbral
