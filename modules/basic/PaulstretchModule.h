// The "paulstretch" module: extreme time stretching with randomised, drifting phases.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

// Frame layout of one stretch, computed once per call.
struct StretchPlan {
    int fftSize = 0;
    int inputHop = 1;
    int outputHop = 0;
    int frameCount = 1;
    int outputCount = 0;
    std::vector<float> window;
    float stretchFactor = 1.0f;
};

class PaulstretchModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "paulstretch"; }
    const char* description() const override { return "Dreamtime extreme - stretch 15-100x for abstract drones"; }

    // Stretches source straight into destination (which must hold zeros); returns
    // the samples produced, never more than destinationCapacity.
    int stretchInto(float* destination, int destinationCapacity, const float* source, int sourceCount, int sampleRate,
                    ModuleContext& ctx, std::mt19937& rng, ModuleProgress progress) const;

    // Chooses the part of the source to stretch and the frame layout. source and
    // count may be redirected to segmentStore or padStore. False for empty input.
    static bool prepareSource(const float*& source, int& count, int sampleRate, const ModuleContext& ctx,
                              std::mt19937& rng, std::vector<float>& segmentStore, std::vector<float>& padStore,
                              StretchPlan& plan);

    // Adds the stretched frames into output; frames ending past outputLimit are dropped.
    // phaseSeed seeds the read-position wander, the jitter and the phases.
    static void stretchFrames(const float* source, int count, int fftSize, int inputHop, int outputHop,
                              int frameCount, int outputLimit, const std::vector<float>& window,
                              std::uint32_t phaseSeed, float* output, ModuleProgress progress,
                              const CancelCheck& cancel);
};

}  // namespace nimbral
