// Fits a finished chain to the requested length and decorrelates it with the micro-drift finaliser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ModuleBase.h"
#include "core/SampleBuffer.h"
#include "engine/RenderEngine.h"

namespace nimbral {

struct RenderEngine;

// durationMinutes x 60 x rate in single precision, truncated; 0 for non-finite or
// non-positive durations, saturated far below the int limit.
int targetSampleCount(float durationMinutes, int rate);

// Cut to targetSamples with a linear fade-out of at most 3.5 s.
void truncateToTarget(SampleBuffer& working, int targetSamples, int rate, float durationMinutes);

// The cleaning steps that run before a short result is stretched.
void trimQuietTail(SampleBuffer& working, int rate);
void levelQuietIntro(float* samples, int count, int rate);
void smoothLoudSwells(float* samples, int count, int rate);
// Repeats the buffer end to end, crossfading each seam, to exactly loopLen samples.
void preLoop(SampleBuffer& working, int loopLen, int rate);

// Multiplies the first and last min(count / 4, 3.5 s) samples by a logistic fade.
void applySigmoidEdges(float* samples, int count, int rate);

enum class CorrectionOutcome { Continue, Finished, Cancelled };

// Stretches a short result to targetSamples. Finished: the channel is complete in the
// output buffer; Cancelled: the render was cancelled; Continue: the working buffer goes on.
struct CorrectionRequest {
    int targetSamples = 0;
    int rate = 0;
    float durationMinutes = 0.0f;
    std::uint64_t seed = 0;
    int channel = 0;
    ProgressCallback callback = nullptr;
    void* user = nullptr;
    const std::vector<std::string>* moduleIds = nullptr;
    CancelCheck cancel;
};
CorrectionOutcome correctDuration(RenderEngine& engine, SampleBuffer& working, const CorrectionRequest& request);

// True when the chain has its own micro_drift step (then no finaliser runs).
bool chainHasMicroDrift(const std::vector<std::string>& moduleIds);

// The finaliser at chain position 99, seeded per channel, applied in place to the
// working buffer or to an output channel.
void applyFinaliser(SampleBuffer& working, int rate, std::uint64_t seed, int channel,
                    const std::vector<std::string>& moduleIds, const CancelCheck& cancel = {});
void applyFinaliserInPlace(float* samples, int count, int rate, std::uint64_t seed, int channel,
                           const std::vector<std::string>& moduleIds, const CancelCheck& cancel = {});

// The finaliser, the sigmoid edges when asked, then the output conditioning, giving the samples of
// those steps one after another: the conditioning's walks follow the finaliser's pieces on every
// core.
void finishChannel(float* samples, int count, int rate, std::uint64_t seed, int channel,
                   const std::vector<std::string>& moduleIds, bool sigmoidEdges, const CancelCheck& cancel = {});

}  // namespace nimbral
