// Renders a two-channel source: both channel chains, trim to length, then the master chain.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/ChainRunner.h"
#include "engine/RenderEngine.h"

namespace nimbral {

struct RenderEngine;

// Maps one channel's 0..1 progress into its half of the render's progress.
struct ChannelProgressAdapter {
    ProgressCallback callback = nullptr;
    void* user = nullptr;
    float base = 0.0f;
    float scale = 0.5f;
    std::mutex* lock = nullptr;
};
void reportChannelProgress(float progress, const char* message, void* adapter);

// 0 done, otherwise the first failing channel's code (-1 or -3). A cancel is honoured
// in the channels' steps and between the master steps; a cancelled render keeps no output.
int renderStereo(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
                 const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed, ProgressCallback callback,
                 void* user);

// Master steps without a module of their own.
void applyMasterLowCut(RenderEngine& engine);
void balanceChannels(RenderEngine& engine);

}  // namespace nimbral
