// Renders one channel of the source through a chain of module ids into the output buffer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ModuleBase.h"
#include "core/SampleBuffer.h"
#include "engine/RenderEngine.h"

namespace nimbral {

struct RenderEngine;

struct ParamRange {
    float min = 0.0f;
    float max = 0.0f;
};

// Module id -> parameter key -> range. Ordered maps: the draw order of a step is the
// key order, so the same seed draws the same values on every run.
using ParamRanges = std::map<std::string, ParamRange>;
using ParamRangeTable = std::map<std::string, ParamRanges>;

// True for keys of at least two characters ending in "@1" (right channel only).
bool isChannelOneKey(const std::string& key);

// Share of the chain's progress that a module's step takes.
float moduleProgressWeight(const std::string& id);

// Modules whose step seed carries the channel, so left and right differ.
bool isDecorrelatedModule(const std::string& id);

// The text hashed for a chain step's seed, and the seed it gives.
std::string stepSeedText(std::uint64_t seed, const std::string& id, int stepIndex, int channel);
std::uint32_t stepSeed(std::uint64_t seed, const std::string& id, int stepIndex, int channel);

// A cancelled or silent render keeps no output and no used-parameter log.
void discardRenderOutput(RenderEngine& engine);

// The peak and RMS the guard measured, and whether the samples are still as measured.
struct GuardedLevels {
    bool asMeasured = false;
    float peak = 0.0f, rms = 0.0f;
};

// The most samples of a step's result that the chain keeps at the given target (the early trim
// cuts anything longer): 1.5 x the target; -1 without a target, when everything is kept.
int earlyTrimLength(float durationMinutes, int rate);

// Guards a step's result: non-finite samples zeroed, a quiet result brought back up
// (unless the module is exempt), peaks above 0.95 brought down, and a result longer
// than 1.5 x the target cut with a fade of at most 2 s.
GuardedLevels guardStepResult(const std::string& id, SampleBuffer& working, float inRms, float durationMinutes,
                              int rate, const CancelCheck& cancel = {});

// One channel: 0 done, -1 the source has no samples, -3 cancelled. A standalone call
// renders the chain alone, without the master's steps: it empties the used-parameter log
// and the previous output first, returns kEngineResultSilent when its result is silent, and
// a cancelled or silent one leaves neither. The stereo and mono drivers pass false and do
// that themselves around their master steps.
int runChannelChain(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
                    const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed,
                    ProgressCallback callback, void* user, int channel, bool standalone = true);

}  // namespace nimbral
