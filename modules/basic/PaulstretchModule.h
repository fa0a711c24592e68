// The "paulstretch" module: extreme time stretching with randomised, drifting phases.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/ModuleBase.h"
#include "modules/basic/StretchPieces.h"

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
    // Where the source was read from the input: empty when it is the whole input.
    StretchPieces pieces;
};

// What a caller of PaulstretchModule::stretchWatched learns while the stretch writes.
struct StretchWatch {
    // The number of samples the stretch will write, before it writes any.
    std::function<void(int count)> starting;
    // The output before finalUpTo will not change again: rising values, one call at a time,
    // from whichever thread finished the last of them.
    std::function<void(int finalUpTo)> final;
};

// The output of a watched stretch, with its peak taken as it was finished, before anything
// else could change it.
struct WatchedStretch {
    int count = 0;
    float peak = 0.0f;  // largest absolute sample
    bool finite = true;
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

    // stretchInto without its peak guard, telling watch how far the output is final as it goes.
    WatchedStretch stretchWatched(float* destination, int destinationCapacity, const float* source, int sourceCount,
                                  int sampleRate, ModuleContext& ctx, std::mt19937& rng, ModuleProgress progress,
                                  const StretchWatch& watch) const;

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
                              const CancelCheck& cancel, const StretchWatch* watch = nullptr,
                              WatchedStretch* watched = nullptr);
};

}  // namespace nimbral
