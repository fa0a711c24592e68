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

// Both channels' latest progress while they render side by side.
struct SharedChannelProgress {
    float channel[2] = {0.0f, 0.0f};
};

// Maps one channel's 0..1 progress into the channels' share of the render's progress (below
// the master chain's first report). Rendered one after the other, each channel has its own
// part of the share; rendered side by side (shared set), the share follows the mean of both,
// so the bar starts at zero and moves with the work actually done.
// The channel chains share 0..0.92 of a render's progress, below the master's first report (0.93).
inline constexpr float kChannelsShare = 0.92f;

struct ChannelProgressAdapter {
    ProgressCallback callback = nullptr;
    void* user = nullptr;
    float base = 0.0f;
    float scale = 0.46f;
    std::mutex* lock = nullptr;
    SharedChannelProgress* shared = nullptr;
    int channel = 0;
};
void reportChannelProgress(float progress, const char* message, void* adapter);

// 0 done, otherwise the first failing channel's code (-1 or -3), or kEngineResultSilent when the
// mastered result is silent. A cancel is honoured in the channels' steps and between the master
// steps; a cancelled or silent render keeps no output.
int renderStereo(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
                 const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed, ProgressCallback callback,
                 void* user);

// Master steps without a module of their own. The low-cut returns each channel's loudness
// after it, measured on the way (empty where the rate does not allow measuring so).
std::vector<float> applyMasterLowCut(RenderEngine& engine);
// The loudness channel 0 would have after the master low-cut, measured without changing it (-100
// where nothing can be measured): what a stereo render's normalisation would find.
float measureLoudnessAboveMasterLowCut(const RenderEngine& engine);
// Trims a louder channel by at most 0.5 dB; the energies, where given, are the channels' sums of
// squares as they stand (see StereoSums).
void balanceChannels(RenderEngine& engine);
void balanceChannels(RenderEngine& engine, double leftEnergy, double rightEnergy);

}  // namespace nimbral
